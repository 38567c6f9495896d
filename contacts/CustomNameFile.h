#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

#include "contacts/ContactRecord.h"

namespace quillon {

// The file that keeps the names the user gave to contacts, one per signed-in
// account: "account=name" lines in UTF-16LE after the byte-order mark FF FE.
// Reading also takes files without the mark in the 8-bit ANSI encoding, and
// lines with the account and the name in double quotes.

// Adds the entries of a file's bytes to `names`; a later line for the same
// account wins; lines with an empty account or name are skipped.
void ParseCustomNames(const QByteArray& bytes, CustomNameMap& names);

// Leaves out accounts with "=", a quote or a line break: read back they would
// name another account.
QByteArray SerializeCustomNames(const CustomNameMap& names);

// "<dir>/<account>.txt", or empty when the account could name a file outside
// `dir` (separators, "..", control characters) or is empty: the account comes
// from the network or the sign-in form.
QString CustomNameFilePath(const QString& dir, const QString& account);

// False when the file cannot be opened; `names` is then unchanged. Removes
// first what an interrupted write left beside the file.
bool ReadCustomNameFile(const QString& path, CustomNameMap& names);

// Replaces the file as a whole, so that a failure midway (a full disk) leaves
// the old one; traces the path when it cannot be written.
bool WriteCustomNameFile(const QString& path, const CustomNameMap& names);

// Hears (the file and why) of the first write that fails, and of the first
// again after one has succeeded, so that the user is told once rather than
// at every name; an empty function for none. GUI thread only.
using CustomNameWriteFailureHandler = std::function<void(const QString& path, const QString& why)>;
void SetCustomNameWriteFailureHandler(CustomNameWriteFailureHandler handler);

}  // namespace quillon
