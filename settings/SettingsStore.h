#pragma once

#include "platform/FileStamp.h"
#include "platform/UserStore.h"
#include "settings/IniDocument.h"
#include "settings/SettingsKeys.h"

#include <QString>
#include <functional>
#include <memory>
#include <variant>
#include <vector>

namespace quillon {

// The program's settings: named integer and string values in sections
// ("CONFIG", "WINDOW", "LOGIN"). They live in the INI file of the settings
// folder (see AppPaths) when that file exists and may be read and written,
// otherwise in the per-user store. The choice is made again at every access, so a user makes
// the program portable just by creating the file, even while it runs.
//
// Nothing is cached: every read goes to the file, every write goes to disk at
// once. A missing value yields the caller's default. Section and key names are
// matched without regard to case in both places.
//
// A write that fails (a full disk) leaves the file as it was. The value is
// then kept here, read back in place of the file's, and written with the next
// write that succeeds; the failure handler hears of the first failure of each
// run of them, so the user is told once, not at every window move.
class SettingsStore final {
  public:
    static constexpr const char* kStoreName = "quillon_unicode";

    // The program's own store: "quillon_unicode.ini" in the settings folder
    // (beside the executable when the user owns that folder, else under the
    // user's configuration folder), or the per-user store there.
    SettingsStore();
    // A store kept in the given files; tests and demos use it so that they
    // never touch the user's settings. Either constructor removes what an
    // interrupted write left beside the files.
    SettingsStore(QString iniPath, QString userStorePath);

    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    QString GetString(const QString& section, const QString& key,
                      const QString& defaultValue = {}) const;
    int GetInt(const QString& section, const QString& key, int defaultValue) const;

    // False when the value was not stored: the file could not be written, or,
    // in the INI file, the value holds a line break (which no INI line can).
    bool SetString(const QString& section, const QString& key, const QString& value);
    bool SetInt(const QString& section, const QString& key, int value);

    // The typed accessors over the keys of SettingsKeys.h. A key whose
    // default only the caller knows (a place on the screen) is read with
    // GetOr.
    int Get(const IntKey& key) const { return GetOr(key, key.fallback); }
    int GetOr(const IntKey& key, int fallback) const;
    QString Get(const StringKey& key) const;
    // An int key used as a switch: anything but 0 is on.
    bool IsOn(const IntKey& key) const { return Get(key) != 0; }
    bool Set(const IntKey& key, int value);
    bool Set(const StringKey& key, const QString& value);
    // Turns a switch over; returns the new state.
    bool Toggle(const IntKey& key);

    // 1: the INI file is in use; 0: the per-user store holds something;
    // -1: nothing has ever been stored.
    int CheckStore() const;

    // Makes an empty INI file (an existing one is left as it is, a missing
    // folder is made), so that every later access uses it.
    bool CreateIniFile();
    // Makes the per-user store exist though nothing is in it yet, so that the
    // choice of store is remembered from the first start on.
    bool CreateUserStore();

    // Whether the last write failed, its value held until a later one succeeds.
    bool LastWriteFailed() const { return m_lastWriteFailed; }
    using WriteFailureHandler = std::function<void()>;
    void SetWriteFailureHandler(WriteFailureHandler handler) {
        m_onWriteFailure = std::move(handler);
    }

    const QString& IniPath() const { return m_iniPath; }
    const QString& UserStorePath() const { return m_userStore.FilePath(); }

  private:
    // A value that could not be written yet: an int or a string, as given.
    struct Pending {
        QString section;
        QString key;
        std::variant<int, QString> value;
    };

    bool UseIni() const;
    std::optional<QString> ReadIni(const QString& section, const QString& key) const;
    const Pending* FindPending(const QString& section, const QString& key) const;
    // Writes `value` together with everything still pending.
    bool Store(Pending value);
    bool WriteIni(const std::vector<Pending>& values);
    bool WriteUserStore(const std::vector<Pending>& values);

    QString m_iniPath;
    UserStore m_userStore;
    // The INI file as last read, reused while the file on disk is unchanged.
    mutable std::optional<FileStamp> m_iniStamp;
    mutable IniDocument m_iniCache;
    std::vector<Pending> m_pending;
    bool m_lastWriteFailed = false;
    WriteFailureHandler m_onWriteFailure;
};

// The profile functions' reading of a number: optional leading blanks and
// sign, then the digits up to the first non-digit; no digits give 0. A number
// beyond the 32-bit range gives the nearest end of it.
int ProfileTextToInt(const QString& text);

// The one store of the program. main() or a test may install its own before
// (or instead of) the default one, which is made on first use.
SettingsStore& Settings();
// Installs `store` and hands back the one it replaces (possibly null).
std::unique_ptr<SettingsStore> InstallSettings(std::unique_ptr<SettingsStore> store);

}  // namespace quillon
