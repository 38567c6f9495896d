#pragma once

#include <QString>

namespace quillon {

// The file name a sender offers is a stranger's text. These helpers turn it
// into one plain file name inside the receive folder and number it when that
// name is taken.

// One path component that stays recognisable: folders and drive letters are
// dropped ("../../etc/passwd" gives "passwd", "C:\x\a.txt" gives "a.txt"),
// control and text-direction characters are removed, surrounding blanks are
// trimmed, and the name is shortened to fit a file system's name limit with
// room for a "[99]" number. A name with nothing usable left (empty, "." or
// "..") becomes "file"; one that would pass for an unfinished receive's file
// loses its leading dots, so that clearing those never takes a received file.
QString SafeReceivedName(const QString& offered);

// A name split for numbering: at its last dot unless that dot is the first
// character ("a.tar.gz" is "a.tar" + ".gz", ".profile" and "README" have no
// extension).
struct ReceivedNameParts {
    QString base;
    QString extension;  // with its dot, or empty
};
ReceivedNameParts SplitReceivedName(const QString& name);

// Attempt 0 is the name itself; attempt i puts "[i]" between base and extension.
QString NumberedName(const ReceivedNameParts& parts, int attempt);

// The hidden name a file is received under until it is complete:
// ".name.quillon-part", with the name cut where that would be too long.
QString PartFileName(const QString& finalName);
// Whether `name` has that form, and so is a receive's unfinished file.
bool IsPartFileName(const QString& name);

}  // namespace quillon
