#pragma once

#include <QString>
#include <optional>

namespace quillon {

// The desktop's keyring (the freedesktop Secret Service on the session bus,
// as GNOME Keyring and KWallet provide it), reached through libsecret, which
// is loaded on first use. Items are kept per account under the schema
// "org.quillon.Password" in the default collection.
//
// The calls wait for the service; one that has to unlock the keyring waits
// for the user's answer to its prompt. Without a session bus, libsecret or a
// service, every call fails at once and the caller keeps its fallback.
namespace SecretStore {

// Whether a keyring can be asked at all (a session bus and libsecret).
bool Reachable();

// The stored password; nothing when none is stored or the keyring fails.
std::optional<QString> Lookup(const QString& account);
bool Store(const QString& account, const QString& password);
// True when no item is left for the account.
bool Clear(const QString& account);

}  // namespace SecretStore

}  // namespace quillon
