#include "settings/RememberedPassword.h"

#include "platform/SecretStore.h"
#include "settings/PasswordScramble.h"
#include "settings/SettingsStore.h"

namespace quillon {

QString RememberedPassword(const QString& account) {
    const QString stored = Settings().Get(Key::kPassword);
    if (account.isEmpty() || stored.isEmpty())
        return {};
    if (stored == QLatin1String(kPasswordInKeyring))
        return SecretStore::Lookup(account).value_or(QString());
    // Scrambled on another machine, the text no longer starts with the
    // account: no password then, rather than signing in with garbage.
    const QString plain = UnscramblePassword(stored);
    return plain.startsWith(account) ? plain.mid(account.size()) : QString();
}

void RememberPassword(const QString& account, const QString& password) {
    SettingsStore& settings = Settings();
    const bool reachable = SecretStore::Reachable();
    if (!account.isEmpty() && !password.isEmpty() && reachable && settings.IsOn(Key::kKeyring) &&
        SecretStore::Store(account, password)) {
        settings.Set(Key::kPassword, QString::fromLatin1(kPasswordInKeyring));
        return;
    }
    // Nothing of the account is left in the keyring once it is not used.
    if (reachable && !account.isEmpty())
        SecretStore::Clear(account);
    settings.Set(Key::kPassword, ScramblePassword(account + password));
}

}  // namespace quillon
