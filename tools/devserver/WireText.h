#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace quillon::devserver {

// Human text on the messenger wire is UTF-8 with blanks written as %20. We also
// escape '%' and control bytes so that a name can never break the line framing.
QByteArray EncodeWireName(const QString& name);

// Decodes %XX escapes (two hex digits); a '%' not followed by two hex digits is
// kept as it is.
QByteArray PercentDecode(const QByteArray& text);

// The words of a command line, split at blanks; runs of blanks count as one.
QList<QByteArray> SplitWords(const QByteArray& line);

// True for a transaction id: 1 to 10 decimal digits.
bool IsTransactionId(const QByteArray& word);

// The line made safe for a terminal: control bytes shown as \xNN.
QByteArray Printable(const QByteArray& line);

}  // namespace quillon::devserver
