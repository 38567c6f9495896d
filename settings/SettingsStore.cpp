/*
 * Keeps the program's settings in one of two places and picks between them at each read and write.
 * UseIni chooses the INI file when it can be read and written, and the per-user JSON store
 * otherwise. A read looks first at values still pending from a failed write, then at the chosen
 * place, then falls back to the caller's default. Every write goes through Store, which merges the
 * new value with what is pending and writes them all together. Settings() and InstallSettings
 * share one process-wide slot, and ProfileTextToInt turns INI text into numbers.
 */
#include "settings/SettingsStore.h"

#include "platform/AppPaths.h"
#include "platform/AtomicFile.h"
#include "platform/DebugTrace.h"
#include "settings/IniDocument.h"

#include <unistd.h>
#include <QFile>
#include <QFileInfo>
#include <limits>

namespace quillon {

namespace {

// The one slot behind Settings() and InstallSettings. The function-local static is created on the
// first call, and it stays null until one of those two fills it.
std::unique_ptr<SettingsStore>& InstalledStore() {
    static std::unique_ptr<SettingsStore> store;
    return store;
}

// Renders a pending value as INI text: ints as decimal (10000 gives "10000") and strings as they
// are. Store uses the same text to ask IniDocument::CanStore, and WriteIni uses it to write the
// line, so the check and the write always agree.
QString IniText(const std::variant<int, QString>& value) {
    const int* number = std::get_if<int>(&value);
    return number ? QString::number(*number) : std::get<QString>(value);
}

}  // namespace

// Builds both paths from kStoreName, as the directory functions' result plus
// "quillon_unicode.ini", and the user folder plus "quillon_unicode/settings.json", then delegates
// to the two-path constructor.
SettingsStore::SettingsStore()
    : SettingsStore(
          SettingsDir() + QLatin1String(kStoreName) + QStringLiteral(".ini"),
          UserConfigDir() + QLatin1String(kStoreName) + QStringLiteral("/settings.json")) {}

SettingsStore::SettingsStore(QString iniPath, QString userStorePath)
    : m_iniPath(std::move(iniPath)), m_userStore(std::move(userStorePath)) {
    // Runs before the first read, so whatever an interrupted atomic write left beside the INI file
    // is dealt with before the file is used.
    RemoveInterruptedWrites(m_iniPath);
    // The trace only reports the choice made at construction; each later access calls UseIni again
    // and may choose otherwise.
    if (UseIni())
        DebugTrace(QStringLiteral("use ini config : %1\n").arg(m_iniPath));
}

// access() with R_OK | W_OK means the file must exist and be both readable and writable by this
// process. A read-only INI file therefore sends every read and write to the per-user store
// instead.
bool SettingsStore::UseIni() const {
    return ::access(QFile::encodeName(m_iniPath).constData(), R_OK | W_OK) == 0;
}

// Parses the file only when its stamp differs from the one cached; otherwise it answers from
// m_iniCache. A file whose stamp cannot be taken (nullopt) is read again at every call. A file
// that cannot be opened gives nullopt, so the caller's default is used.
std::optional<QString> SettingsStore::ReadIni(const QString& section, const QString& key) const {
    const std::optional<FileStamp> stamp = FileStamp::Of(m_iniPath);
    if (!stamp || stamp != m_iniStamp) {
        QFile file(m_iniPath);
        // On failure the cache and stamp are left as they were, so the next call tries the file
        // again.
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        m_iniCache = IniDocument(file.readAll());
        // Taken before the read: a write racing with it changes the stamp
        // again, so the next access reads once more.
        m_iniStamp = stamp;
    }
    return m_iniCache.Value(section, key);
}

// Linear search, with both names compared without regard to case. There is at most one entry per
// section and key, because Store removes an earlier one before adding. The pointer points into
// m_pending and is only good until m_pending changes.
const SettingsStore::Pending* SettingsStore::FindPending(const QString& section,
                                                         const QString& key) const {
    for (const Pending& pending : m_pending) {
        if (pending.section.compare(section, Qt::CaseInsensitive) == 0 &&
            pending.key.compare(key, Qt::CaseInsensitive) == 0)
            return &pending;
    }
    return nullptr;
}

// Rewrites the whole file: it reads the current text, applies every value over it and writes the
// result atomically. If the file cannot be opened for reading, the write fails and the values stay
// pending.
bool SettingsStore::WriteIni(const std::vector<Pending>& values) {
    QFile current(m_iniPath);
    if (!current.open(QIODevice::ReadOnly))
        return false;
    IniDocument document(current.readAll());
    current.close();
    // Values are applied in order, so a later entry for the same key wins; Store always puts the
    // new value last.
    for (const Pending& pending : values) {
        const QString text = IniText(pending.value);
        // Held while the per-user store was in use; no INI line can hold it.
        if (!IniDocument::CanStore(pending.section, pending.key, text))
            continue;
        document.SetValue(pending.section, pending.key, text);
    }

    // The file may hold the remembered password: the user's alone, as the
    // per-user store is, whatever the old file allowed.
    const AtomicWriteResult written = WriteFileAtomically(m_iniPath, document.Content(), 0600);
    if (!written)
        DebugTrace(
            QStringLiteral("SettingsStore: cannot write %1: %2\n").arg(m_iniPath, written.error));
    return written.ok;
}

// Turns each variant into a QJsonValue of the same kind (a number stays a number, text stays
// text). GetString and GetInt depend on this to tell the two types apart in the per-user store.
// All values go out in one Write call.
bool SettingsStore::WriteUserStore(const std::vector<Pending>& values) {
    std::vector<UserStore::Value> converted;
    converted.reserve(values.size());
    for (const Pending& pending : values) {
        converted.push_back({pending.section, pending.key,
                             std::holds_alternative<int>(pending.value)
                                 ? QJsonValue(std::get<int>(pending.value))
                                 : QJsonValue(std::get<QString>(pending.value))});
    }
    return m_userStore.Write(converted);
}

// Needs a non-empty section and key. The CanStore check comes before the merge, so a value the INI
// file cannot hold never becomes pending. For example, pending {[CONFIG] AWAY=0, [WINDOW]
// MAIN_X=5} plus a new MAIN_X=7 gives {AWAY=0, MAIN_X=7}. That set is written in one go, and a
// success clears both values.
bool SettingsStore::Store(Pending value) {
    if (value.section.isEmpty() || value.key.isEmpty())
        return false;
    const bool ini = UseIni();
    if (ini && !IniDocument::CanStore(value.section, value.key, IniText(value.value))) {
        DebugTrace(QStringLiteral("SettingsStore: [%1] %2 cannot be written to the INI file\n")
                       .arg(value.section, value.key));
        return false;
    }
    // Works on a copy so that m_pending stays as it was until the write's outcome is known. The
    // copy has the same order, so the index of `held` in m_pending also finds the entry in the
    // copy.
    std::vector<Pending> values = m_pending;
    if (const Pending* held = FindPending(value.section, value.key))
        values.erase(values.begin() + (held - m_pending.data()));
    values.push_back(std::move(value));

    if (ini ? WriteIni(values) : WriteUserStore(values)) {
        m_pending.clear();
        m_lastWriteFailed = false;
        return true;
    }
    // The merged set becomes the pending set, so later reads return these values instead of the
    // file's.
    m_pending = std::move(values);
    // The handler fires only when a success is followed by a failure; m_lastWriteFailed is reset
    // by the next write that succeeds.
    if (!m_lastWriteFailed) {
        m_lastWriteFailed = true;
        if (m_onWriteFailure)
            m_onWriteFailure();
    }
    return false;
}

// A pending value wins over the file. For example, a pending SetInt("WINDOW", "LOG_X", 100) reads
// back as "100" while the INI file is in use, but as defaultValue from the per-user store.
QString SettingsStore::GetString(const QString& section, const QString& key,
                                 const QString& defaultValue) const {
    const bool ini = UseIni();
    if (const Pending* pending = FindPending(section, key)) {
        if (const int* number = std::get_if<int>(&pending->value))
            // The per-user store keeps the two types apart; the INI file has only text.
            return ini ? QString::number(*number) : defaultValue;
        return std::get<QString>(pending->value);
    }
    const std::optional<QString> value =
        ini ? ReadIni(section, key) : m_userStore.ReadString(section, key);
    return value.value_or(defaultValue);
}

// A pending string is parsed only in INI mode (" 42abc" gives 42); in the per-user store it gives
// the default. INI text that is present but not numeric gives 0, not the default. Only a missing
// line gives the default.
int SettingsStore::GetInt(const QString& section, const QString& key, int defaultValue) const {
    const bool ini = UseIni();
    if (const Pending* pending = FindPending(section, key)) {
        if (const int* number = std::get_if<int>(&pending->value))
            return *number;
        return ini ? ProfileTextToInt(std::get<QString>(pending->value)) : defaultValue;
    }
    if (ini) {
        const std::optional<QString> text = ReadIni(section, key);
        return text ? ProfileTextToInt(*text) : defaultValue;
    }
    return m_userStore.ReadInt(section, key).value_or(defaultValue);
}

bool SettingsStore::SetString(const QString& section, const QString& key, const QString& value) {
    return Store({section, key, value});
}

bool SettingsStore::SetInt(const QString& section, const QString& key, int value) {
    return Store({section, key, value});
}

// Same as Get(IntKey) but with the caller's fallback in place of the key's, for defaults only the
// caller can work out.
int SettingsStore::GetOr(const IntKey& key, int fallback) const {
    return GetInt(QLatin1String(key.section), QLatin1String(key.name), fallback);
}

// Section and name are read as Latin-1, the fallback as UTF-8.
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

// The new state is worked out from the current reading, and the return value is the state asked
// for, not the result of Set.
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

// Makes the folder first through MakePrivateDir, then a new owner-only file. It returns UseIni(),
// so success means later accesses will use the file. An existing file that cannot be both read and
// written gives false.
bool SettingsStore::CreateIniFile() {
    if (!MakePrivateDir(QFileInfo(m_iniPath).absolutePath()))
        return false;
    QFile file(m_iniPath);
    // NewOnly: a file that is there already (perhaps one we may not read)
    // must not be emptied.
    if (!file.exists() &&
        !file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner))
        return false;
    file.close();
    return UseIni();
}

// Writes an empty set only when the store does not exist yet, so existing values are never
// replaced.
bool SettingsStore::CreateUserStore() {
    return m_userStore.Exists() || m_userStore.Write({});
}

// Only spaces and tabs are skipped. Some traces: " -12x" gives -12 and "abc" gives 0. "2147483648"
// reaches kLimit and is cut to 2147483647. "-2147483648" and "-99999999999" both give -2147483648,
// because the negative side keeps kLimit itself.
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

// Makes the default store on first use unless one was installed. The reference is to the store
// installed at the call; after InstallSettings that store belongs to whoever received it.
SettingsStore& Settings() {
    std::unique_ptr<SettingsStore>& store = InstalledStore();
    if (!store)
        store = std::make_unique<SettingsStore>();
    return *store;
}

// The swap hands the old store, possibly null, back to the caller, who now owns it. Installing
// null empties the slot, so the next Settings() call makes a default store.
std::unique_ptr<SettingsStore> InstallSettings(std::unique_ptr<SettingsStore> store) {
    std::swap(InstalledStore(), store);
    return store;
}

}  // namespace quillon
