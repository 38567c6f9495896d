#pragma once

#include "platform/FileStamp.h"

#include <QJsonObject>
#include <QString>
#include <optional>
#include <vector>

namespace quillon {

// The per-user key-value store that stands in for the desktop platform's
// user registry hive: values are grouped by section, and each one is either a
// 32-bit integer or a string, the two kept apart as distinct types. Section and
// key names are matched without regard to case; a value keeps the spelling it
// was first written with.
//
// Everything lives in one JSON file, {"SECTION": {"KEY": 9, "NAME": "text"}},
// that is written whole to a temporary file and renamed over the old one only
// when all of it is on disk, so a crash or a full disk never leaves half a
// file behind. The file is private to the user (0600) since it holds the
// remembered sign-in.
class UserStore final {
  public:
    // Removes what an interrupted write left beside the file.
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

    // Several values in one write: all of them are stored, or none. A value
    // is a string or an integer (a whole QJsonValue number).
    struct Value {
        QString section;
        QString key;
        QJsonValue value;
    };
    bool Write(const std::vector<Value>& values);

  private:
    enum class LoadResult { Missing, Loaded, Unreadable, Damaged };

    LoadResult Load(QJsonObject& root, QByteArray* damaged = nullptr) const;
    std::optional<QJsonValue> Read(const QString& section, const QString& key) const;

    QString m_filePath;
    // The file as last parsed, reused while it is unchanged on disk.
    mutable std::optional<FileStamp> m_stamp;
    mutable QJsonObject m_cache;
};

}  // namespace quillon
