#pragma once

#include "settings/SettingsStore.h"

#include <gtest/gtest.h>
#include <ostream>

// Readable failure messages for Qt's string types.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QByteArray& bytes, std::ostream* out) {
    *out << '"' << bytes.toStdString() << '"';
}
#include <QFile>
#include <QTemporaryDir>

namespace quillon::test {

// A store in a temporary directory: the INI file beside a per-user store that
// is one directory deeper (so its directory has to be made on first write).
class SettingsFixture : public ::testing::Test {
  protected:
    static QByteArray ReadFile(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    static void WriteFile(const QString& path, const QByteArray& content) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }

    QTemporaryDir m_dir;
    const QString m_iniPath = m_dir.filePath(QStringLiteral("quillon_unicode.ini"));
    const QString m_userPath =
        m_dir.filePath(QStringLiteral("config/quillon_unicode/settings.json"));
    SettingsStore m_store{m_iniPath, m_userPath};
};

}  // namespace quillon::test
