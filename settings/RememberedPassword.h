#pragma once

#include <QString>

namespace quillon {

// LOGIN_PWD's value while the password is in the desktop's keyring; "*" is
// outside the scrambled form's alphabet, so no scrambled value reads as it.
inline constexpr char kPasswordInKeyring[] = "*keyring*";

// The remembered sign-in password for `account`: from the keyring when
// LOGIN_PWD says it is there, else LOGIN_PWD unscrambled. Empty when nothing
// is remembered, the keyring does not answer, or the scrambled text was made
// on another machine (it no longer starts with the account).
QString RememberedPassword(const QString& account);

// Remembers `password` for `account` (empty: forgets it): in the keyring when
// one takes it and CONFIG/KEYRING is not 0, else scrambled in LOGIN_PWD as
// before. Either way LOGIN_PWD is not empty while a password is remembered.
void RememberPassword(const QString& account, const QString& password);

}  // namespace quillon
