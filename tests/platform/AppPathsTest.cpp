#include "platform/AppPaths.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace quillon::test {
namespace {

// The program writes beside itself only in a folder of the user's own; an
// installed copy in a system prefix keeps its files in the user's folders.
TEST(AppPathsTest, OnlyTheUsersOwnWritableFolderIsPortable) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    EXPECT_TRUE(IsOwnWritableFolder(dir.path()));
    EXPECT_FALSE(IsOwnWritableFolder(dir.filePath(QStringLiteral("missing"))));

    const QString file = dir.filePath(QStringLiteral("file"));
    QFile(file).open(QIODevice::WriteOnly);
    EXPECT_FALSE(IsOwnWritableFolder(file));

    const QString other = dir.filePath(QStringLiteral("other"));
    ASSERT_TRUE(QDir().mkdir(other));
    if (::geteuid() == 0) {
        // Root may write anywhere, so ownership decides: a prefix that
        // belongs to somebody else is not the user's.
        ASSERT_EQ(::chown(QFile::encodeName(other).constData(), 65534, 65534), 0);
    } else {
        ASSERT_TRUE(QFile::setPermissions(other, QFile::ReadOwner | QFile::ExeOwner));
    }
    EXPECT_FALSE(IsOwnWritableFolder(other));
    QFile::setPermissions(other, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST(AppPathsTest, PrivateFoldersAreTheUsersAlone) {
    QTemporaryDir dir;
    for (const char* name : {"a/b/quillon", "c/quillon/"}) {
        SCOPED_TRACE(name);
        const QString path = dir.filePath(QString::fromLatin1(name));
        ASSERT_TRUE(MakePrivateDir(path));
        EXPECT_EQ(QFileInfo(path).permissions() & 0x0777,
                  QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
        EXPECT_TRUE(MakePrivateDir(path));
    }
}

TEST(AppPathsTest, SettingsFileOnTheCommandLineTakesTheDataFolderAlong) {
    QTemporaryDir dir;
    SetDataDirOverride(dir.path());
    EXPECT_EQ(DataDir(), dir.path() + QStringLiteral("/"));
    SetDataDirOverride({});
    EXPECT_NE(DataDir(), dir.path() + QStringLiteral("/"));
}

TEST(AppPathsTest, FolderDialogsStartInAFolderThatExists) {
    QTemporaryDir dir;
    EXPECT_EQ(ExistingFolderOr(dir.path(), QStringLiteral("/fallback")), dir.path());
    EXPECT_EQ(ExistingFolderOr(dir.filePath(QStringLiteral("gone")), QStringLiteral("/fallback")),
              QStringLiteral("/fallback"));
    EXPECT_EQ(ExistingFolderOr({}, QStringLiteral("/fallback")), QStringLiteral("/fallback"));
    EXPECT_TRUE(QDir(DefaultReceiveFolder()).exists());
}

}  // namespace
}  // namespace quillon::test
