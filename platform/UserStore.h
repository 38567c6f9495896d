#pragma once

#include "platform/FileStamp.h"

#include <QJsonObject>
#include <QString>
#include <optional>

namespace quillon {

// The per-user key-value store that stands in for the desktop platform's
// user registry hive: values are grouped by section, and each one is either a
// 32-bit integer or a string, the two kept apart as distinct types. Section and
// key names are matched without regard to case; a value keeps the spelling it
// was first written with.
//
// Everything lives in one JSON file, {"SECTION": {"KEY": 9, "NAME": "text"}},
// that is written whole to a temporary file and renamed over the old one, so a
// crash never leaves half a file behind. The file is private to the user
// (0600) since it holds the remembered sign-in.
class UserStore final {
  public:
    explicit UserStore(QString filePath);

    UserStore(const UserStore&) = delete;
    UserStore& operator=(const UserStore&) = delete;

    const QString& FilePath() const { return m_filePath; }

    // True once anything has been stored (the file exists).
    bool Exists() const;

    // Nothing when the value is missing or has the other type.
    std::optional<QString> ReadString(const QString& section, const QString& key) const;
    std::optional<qint32> ReadInt(const QString& section, const QString& key) const;

    bool WriteString(const QString& section, const QString& key, const QString& value);
    bool WriteInt(const QString& section, const QString& key, qint32 value);

  private:
    enum class LoadResult { Missing, Loaded, Unreadable, Damaged };

    LoadResult Load(QJsonObject& root) const;
    std::optional<QJsonValue> Read(const QString& section, const QString& key) const;
    bool Write(const QString& section, const QString& key, const QJsonValue& value);

    QString m_filePath;
    // The file as last parsed, reused while it is unchanged on disk.
    mutable std::optional<FileStamp> m_stamp;
    mutable QJsonObject m_cache;
};

}  // namespace quillon
