#include "settings/SettingsStore.h"

#include "platform/AppPaths.h"
#include "platform/DebugTrace.h"
#include "settings/IniDocument.h"

#include <unistd.h>
#include <QFile>
#include <QSaveFile>
#include <limits>

namespace quillon {

namespace {

std::unique_ptr<SettingsStore>& InstalledStore() {
    static std::unique_ptr<SettingsStore> store;
    return store;
}

}  // namespace

SettingsStore::SettingsStore()
    : SettingsStore(
          ExecutableDir() + QLatin1String(kStoreName) + QStringLiteral(".ini"),
          UserConfigDir() + QLatin1String(kStoreName) + QStringLiteral("/settings.json")) {}

SettingsStore::SettingsStore(QString iniPath, QString userStorePath)
    : m_iniPath(std::move(iniPath)), m_userStore(std::move(userStorePath)) {
    if (UseIni())
        DebugTrace(QStringLiteral("use ini config : %1\n").arg(m_iniPath));
}

bool SettingsStore::UseIni() const {
    return ::access(QFile::encodeName(m_iniPath).constData(), R_OK | W_OK) == 0;
}

std::optional<QString> SettingsStore::ReadIni(const QString& section, const QString& key) const {
    const std::optional<FileStamp> stamp = FileStamp::Of(m_iniPath);
    if (!stamp || stamp != m_iniStamp) {
        QFile file(m_iniPath);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        m_iniCache = IniDocument(file.readAll());
        // Taken before the read: a write racing with it changes the stamp
        // again, so the next access reads once more.
        m_iniStamp = stamp;
    }
    return m_iniCache.Value(section, key);
}

bool SettingsStore::WriteIni(const QString& section, const QString& key, const QString& value) {
    if (!IniDocument::CanStore(section, key, value)) {
        DebugTrace(QStringLiteral("SettingsStore: [%1] %2 cannot be written to the INI file\n")
                       .arg(section, key));
        return false;
    }
    QFile current(m_iniPath);
    if (!current.open(QIODevice::ReadOnly))
        return false;
    IniDocument document(current.readAll());
    current.close();
    document.SetValue(section, key, value);

    // The whole file goes to a temporary beside it and is renamed over the
    // old one, so an interrupted write leaves the old file intact.
    QSaveFile file(m_iniPath);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The file may hold the remembered password: the user's alone, as the
    // per-user store is, whatever the old file allowed.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    file.write(document.Content());
    if (!file.commit()) {
        DebugTrace(QStringLiteral("SettingsStore: cannot write %1\n").arg(m_iniPath));
        return false;
    }
    return true;
}

QString SettingsStore::GetString(const QString& section, const QString& key,
                                 const QString& defaultValue) const {
    const std::optional<QString> value =
        UseIni() ? ReadIni(section, key) : m_userStore.ReadString(section, key);
    return value.value_or(defaultValue);
}

int SettingsStore::GetInt(const QString& section, const QString& key, int defaultValue) const {
    if (UseIni()) {
        const std::optional<QString> text = ReadIni(section, key);
        return text ? ProfileTextToInt(*text) : defaultValue;
    }
    return m_userStore.ReadInt(section, key).value_or(defaultValue);
}

bool SettingsStore::SetString(const QString& section, const QString& key, const QString& value) {
    return UseIni() ? WriteIni(section, key, value) : m_userStore.WriteString(section, key, value);
}

bool SettingsStore::SetInt(const QString& section, const QString& key, int value) {
    return UseIni() ? WriteIni(section, key, QString::number(value))
                    : m_userStore.WriteInt(section, key, value);
}

int SettingsStore::GetOr(const IntKey& key, int fallback) const {
    return GetInt(QLatin1String(key.section), QLatin1String(key.name), fallback);
}

QString SettingsStore::Get(const StringKey& key) const {
    return GetString(QLatin1String(key.section), QLatin1String(key.name),
                     QString::fromUtf8(key.fallback));
}

bool SettingsStore::Set(const IntKey& key, int value) {
    return SetInt(QLatin1String(key.section), QLatin1String(key.name), value);
}

bool SettingsStore::Set(const StringKey& key, const QString& value) {
    return SetString(QLatin1String(key.section), QLatin1String(key.name), value);
}

bool SettingsStore::Toggle(const IntKey& key) {
    const bool on = !IsOn(key);
    Set(key, on ? 1 : 0);
    return on;
}

int SettingsStore::CheckStore() const {
    if (UseIni())
        return 1;
    return m_userStore.Exists() ? 0 : -1;
}

bool SettingsStore::CreateIniFile() {
    QFile file(m_iniPath);
    // NewOnly: a file that is there already (perhaps one we may not read)
    // must not be emptied.
    if (!file.exists() &&
        !file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner))
        return false;
    file.close();
    return UseIni();
}

int ProfileTextToInt(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && (text[i] == QLatin1Char(' ') || text[i] == QLatin1Char('\t')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    // Past 2^31 every further digit changes nothing: the result is clamped.
    constexpr qint64 kLimit = qint64(std::numeric_limits<qint32>::max()) + 1;
    qint64 value = 0;
    for (; i < text.size() && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'); ++i)
        value = std::min(value * 10 + (text[i].unicode() - '0'), kLimit);
    return static_cast<int>(negative ? -value : std::min(value, kLimit - 1));
}

SettingsStore& Settings() {
    std::unique_ptr<SettingsStore>& store = InstalledStore();
    if (!store)
        store = std::make_unique<SettingsStore>();
    return *store;
}

std::unique_ptr<SettingsStore> InstallSettings(std::unique_ptr<SettingsStore> store) {
    std::swap(InstalledStore(), store);
    return store;
}

}  // namespace quillon
