#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

namespace quillon {

// The default CHAT_FILE: one file per own account and month.
inline constexpr char16_t kDefaultLogTemplate[] = u"{UID}_%Y%m.txt";

// An account as it may appear in a file name: path separators, control
// characters, ".." and a leading "." are replaced by "_", so a name taken from
// a stranger can never climb out of the log folder or hide the file; an empty
// account is "_".
QString SafeAccountName(const QString& account);

// Whether a template (as the user typed it) has a ".." folder component, i.e.
// could climb out of the log folder. "/" and "\" both separate folders.
bool TemplateClimbsOut(const QString& nameTemplate);

// The file name a template gives, as folder components and the file's own
// name last (empty components skipped): {UID} and {FID} become the safe forms
// of the accounts, strftime fields (%Y, %m, %d ...) the local time `now`.
// Nothing when the template climbs out or gives no file name at all (empty,
// or "." last).
std::optional<QStringList> ExpandLogName(const QString& nameTemplate, const QString& ownAccount,
                                         const QString& partnerAccount, const QDateTime& now);

}  // namespace quillon
