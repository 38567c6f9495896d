/*
 * Reaches the Secret Service through libsecret, which is opened with dlopen on first use so that
 * the program runs without it installed. Usable() first checks that a session bus is named and
 * only then returns the lazily loaded function table. Each public call fails at once when either
 * is missing. Items are keyed by a single "account" string attribute, and every GError is traced
 * and freed through Failed.
 */
#include "platform/SecretStore.h"

#include <dlfcn.h>
#include <QFileInfo>

// GLib's headers use "signals" as a name, which Qt's headers define away.
#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")

#include "platform/DebugTrace.h"

namespace quillon::SecretStore {

namespace {

// Declares one string attribute, "account"; the null-named entry ends the attribute list and the
// trailing zeros fill the remaining fields.
const SecretSchema kSchema = {
    "org.quillon.Password",
    SECRET_SCHEMA_NONE,
    {{"account", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
    0,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr};

// The few libsecret calls, looked up when the keyring is first asked.
struct Library {
    using Lookup = gchar* (*)(const SecretSchema*, GCancellable*, GError**, ...);
    using Store = gboolean (*)(const SecretSchema*, const gchar*, const gchar*, const gchar*,
                               GCancellable*, GError**, ...);
    using Clear = gboolean (*)(const SecretSchema*, GCancellable*, GError**, ...);
    using Free = void (*)(gchar*);
    using ErrorFree = void (*)(GError*);

    Lookup lookup = nullptr;
    Store store = nullptr;
    Clear clear = nullptr;
    Free free = nullptr;
    ErrorFree errorFree = nullptr;

    // The static local loads the table once, even when several threads call this. A table with any
    // function missing yields nullptr on every call.
    static const Library* Get() {
        static const Library library = Load();
        return library.lookup ? &library : nullptr;
    }

  private:
    static Library Load() {
        Library l;
        // The handle is never closed, so the resolved pointers stay valid for the whole run.
        void* handle = ::dlopen("libsecret-1.so.0", RTLD_LAZY | RTLD_LOCAL);
        if (!handle) {
            DebugTrace(QStringLiteral("SecretStore: no libsecret\n"));
            return l;
        }
        l.store = reinterpret_cast<Store>(::dlsym(handle, "secret_password_store_sync"));
        l.clear = reinterpret_cast<Clear>(::dlsym(handle, "secret_password_clear_sync"));
        l.free = reinterpret_cast<Free>(::dlsym(handle, "secret_password_free"));
        // Resolved through libsecret's handle, whose dependencies, GLib among them, dlsym also
        // searches.
        l.errorFree = reinterpret_cast<ErrorFree>(::dlsym(handle, "g_error_free"));
        l.lookup = reinterpret_cast<Lookup>(::dlsym(handle, "secret_password_lookup_sync"));
        // Clearing lookup marks the whole table unusable when any other symbol is missing.
        if (!l.store || !l.clear || !l.free || !l.errorFree)
            l.lookup = nullptr;
        return l;
    }
};

// A bus named in the environment or at its usual place: otherwise the bus
// library would try to launch one.
bool SessionBusNamed() {
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // The bus socket at $XDG_RUNTIME_DIR/bus also counts as a named bus.
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

const Library* Usable() {
    return SessionBusNamed() ? Library::Get() : nullptr;
}

// When an error was set, it is traced and freed before true is returned, so the caller must not
// touch it afterwards.
bool Failed(const Library& library, GError* error, const char* what) {
    if (!error)
        return false;
    DebugTrace(QStringLiteral("SecretStore: %1: %2\n")
                   .arg(QLatin1String(what), QString::fromUtf8(error->message)));
    library.errorFree(error);
    return true;
}

}  // namespace

bool Reachable() {
    return Usable() != nullptr;
}

std::optional<QString> Lookup(const QString& account) {
    const Library* library = Usable();
    if (!library)
        return std::nullopt;
    GError* error = nullptr;
    // The attributes are name and value pairs ended by nullptr. A null result without an error
    // means no item is stored.
    gchar* secret = library->lookup(&kSchema, nullptr, &error, "account",
                                    account.toUtf8().constData(), nullptr);
    if (Failed(*library, error, "lookup") || !secret)
        return std::nullopt;
    const QString password = QString::fromUtf8(secret);
    library->free(secret);
    return password;
}

bool Store(const QString& account, const QString& password) {
    const Library* library = Usable();
    if (!library)
        return false;
    GError* error = nullptr;
    // The label shown in keyring programs, "quillon: " followed by the account.
    const QByteArray label = QStringLiteral("quillon: %1").arg(account).toUtf8();
    // The temporary UTF-8 arrays live until the end of the full expression, which covers this
    // synchronous call.
    const gboolean stored = library->store(&kSchema, SECRET_COLLECTION_DEFAULT, label.constData(),
                                           password.toUtf8().constData(), nullptr, &error,
                                           "account", account.toUtf8().constData(), nullptr);
    return !Failed(*library, error, "store") && stored;
}

bool Clear(const QString& account) {
    const Library* library = Usable();
    if (!library)
        return false;
    GError* error = nullptr;
    // The boolean result only says whether anything was removed, so it is ignored: an absent item
    // counts as cleared, and only an error makes Clear fail.
    library->clear(&kSchema, nullptr, &error, "account", account.toUtf8().constData(), nullptr);
    return !Failed(*library, error, "clear");
}

}  // namespace quillon::SecretStore
