/*
 * Keeps per-user string and integer values, grouped in sections, in one JSON file that is read
 * through a cache and rewritten whole on each change. Reads go through Load, which returns the
 * cached root while the file's stamp is unchanged and otherwise parses the file; Find then looks
 * up section and key without regard to case. Write checks every name, loads the current root,
 * merges the new values under their stored spellings and writes the whole document atomically.
 */
#include "platform/UserStore.h"

#include "platform/AppPaths.h"
#include "platform/AtomicFile.h"
#include "platform/DebugTrace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <cmath>
#include <limits>

namespace quillon {

namespace {

// The name under which `name` is already stored, matched without regard to
// case, or `name` itself when there is none yet.
QString StoredName(const QJsonObject& object, const QString& name) {
    // A linear scan in the object's key order; if a hand-edited file holds two keys that differ
    // only in case, the first one met is the one read and written.
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return it.key();
    }
    return name;
}

std::optional<QJsonValue> Find(const QJsonObject& object, const QString& name) {
    const QString stored = StoredName(object, name);
    // StoredName returns `name` itself when nothing matches, so this check is what tells a missing
    // value from a present one.
    if (!object.contains(stored))
        return std::nullopt;
    return object.value(stored);
}

}  // namespace

UserStore::UserStore(QString filePath) : m_filePath(std::move(filePath)) {
    RemoveInterruptedWrites(m_filePath);
}

bool UserStore::Exists() const {
    return QFileInfo::exists(m_filePath);
}

UserStore::LoadResult UserStore::Load(QJsonObject& root, QByteArray* damaged) const {
    const std::optional<FileStamp> stamp = FileStamp::Of(m_filePath);
    // A missing file gives no stamp, so it never matches here and falls through to the Missing
    // result below.
    if (stamp && stamp == m_stamp) {
        root = m_cache;
        return LoadResult::Loaded;
    }
    QFile file(m_filePath);
    if (!file.exists())
        return LoadResult::Missing;
    if (!file.open(QIODevice::ReadOnly))
        return LoadResult::Unreadable;
    QJsonParseError error{};
    const QByteArray bytes = file.readAll();
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // Valid JSON whose top level is an array or a scalar counts as damaged, like unparsable bytes;
    // the cache and stamp are left as they were.
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        if (damaged)
            *damaged = bytes;
        return LoadResult::Damaged;
    }
    root = document.object();
    m_cache = root;
    m_stamp = stamp;
    return LoadResult::Loaded;
}

std::optional<QJsonValue> UserStore::Read(const QString& section, const QString& key) const {
    QJsonObject root;
    if (Load(root) != LoadResult::Loaded)
        return std::nullopt;
    const std::optional<QJsonValue> sectionValue = Find(root, section);
    // A section that is present but not an object, such as "Main": 5, reads as absent.
    if (!sectionValue || !sectionValue->isObject())
        return std::nullopt;
    return Find(sectionValue->toObject(), key);
}

std::optional<QString> UserStore::ReadString(const QString& section, const QString& key) const {
    const std::optional<QJsonValue> value = Read(section, key);
    if (!value || !value->isString())
        return std::nullopt;
    return value->toString();
}

std::optional<qint32> UserStore::ReadInt(const QString& section, const QString& key) const {
    const std::optional<QJsonValue> value = Read(section, key);
    if (!value || !value->isDouble())
        return std::nullopt;
    // A hand-edited file may hold a fraction or a number out of range; that is
    // not an integer value of ours.
    const double number = value->toDouble();
    // Example: 2.5 fails the floor test, 3000000000 is above 2147483647, and 42.0 passes and is
    // returned as 42.
    if (number != std::floor(number) || number < std::numeric_limits<qint32>::min() ||
        number > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return static_cast<qint32>(number);
}

bool UserStore::WriteString(const QString& section, const QString& key, const QString& value) {
    return Write({{section, key, QJsonValue(value)}});
}

bool UserStore::WriteInt(const QString& section, const QString& key, qint32 value) {
    return Write({{section, key, QJsonValue(value)}});
}

bool UserStore::Write(const std::vector<Value>& values) {
    // All names are checked before anything is loaded or merged, so one empty section or key
    // rejects the whole batch and nothing is written.
    for (const Value& value : values) {
        if (value.section.isEmpty() || value.key.isEmpty())
            return false;
    }

    QJsonObject root;
    QByteArray damaged;
    switch (Load(root, &damaged)) {
        case LoadResult::Missing:
        case LoadResult::Loaded:
            break;
        case LoadResult::Unreadable:
            // Rewriting what we cannot read would throw away every other value.
            DebugTrace(QStringLiteral("UserStore: cannot read %1\n").arg(m_filePath));
            return false;
        // The root stays empty here, so the fresh file holds only this batch of values.
        case LoadResult::Damaged: {
            // Keep a copy of the damaged file for the user to look at and
            // start afresh, rather than refusing every write from now on. The
            // file itself stays until the fresh one replaces it.
            const QString aside = m_filePath + QStringLiteral(".bad");
            if (const AtomicWriteResult kept = WriteFileAtomically(aside, damaged, 0600); !kept) {
                DebugTrace(QStringLiteral("UserStore: cannot keep aside %1: %2\n")
                               .arg(m_filePath, kept.error));
                return false;
            }
            DebugTrace(QStringLiteral("UserStore: damaged store kept as %1\n").arg(aside));
            break;
        }
    }

    for (const Value& value : values) {
        const QString sectionName = StoredName(root, value.section);
        // A section stored with a non-object value converts to an empty object here, so the write
        // replaces it with a section holding just the new keys.
        QJsonObject sectionObject = root.value(sectionName).toObject();
        // Example: with {"Main": {"Width": 9}}, writing section "MAIN", key "width" updates
        // "Main"/"Width" in place.
        sectionObject.insert(StoredName(sectionObject, value.key), value.value);
        root.insert(sectionName, sectionObject);
    }

    // Only a new file gets its directory made private and the 0600 mode; an existing file is
    // written with no mode given.
    const bool isNew = !Exists();
    if (isNew && !MakePrivateDir(QFileInfo(m_filePath).absolutePath()))
        return false;
    const AtomicWriteResult written =
        WriteFileAtomically(m_filePath, QJsonDocument(root).toJson(QJsonDocument::Indented),
                            isNew ? std::optional<unsigned>(0600) : std::nullopt);
    if (!written)
        DebugTrace(
            QStringLiteral("UserStore: cannot write %1: %2\n").arg(m_filePath, written.error));
    return written.ok;
}

}  // namespace quillon
