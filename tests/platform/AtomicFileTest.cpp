/*
 * Tests WriteFileAtomically and RemoveInterruptedWrites. A write must replace a file whole or
 * leave the old one untouched. It takes the file mode from the argument, the existing file, or the
 * umask, and it writes through symlinks. A failed write must leave no temporary behind. Cleanup
 * must delete only leftovers whose names match the given file exactly. The local helpers write
 * fixtures, list a folder's files, and read permission bits, and FileSizeLimit is used to leave a
 * set number of bytes of room.
 */
#include "platform/AtomicFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "tests/platform/FileSizeLimit.h"
#include "tests/support/TestUtil.h"

using namespace quillon;
using quillon::test::FileSizeLimit;
using quillon::test::ReadAll;

namespace {

void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QStringList Entries(const QString& dir) {
    // Hidden and System are included so that leftover files would not escape the listing; sorting
    // by name lets the result be compared with sorted expectations.
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

unsigned ModeOf(const QString& path) {
    struct stat info {};
    // Keeps only the 0777 permission bits and returns 0 when stat fails, so a missing file never
    // matches an expected mode.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & 0777) : 0;
}

// However little room is left, the old file stays whole and nothing is left
// beside it; with room for all of it the new content is there.
TEST(AtomicFileTest, AFullDiskAtAnyByteLeavesTheOldFileWhole) {
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.ini");
    const QByteArray old = "[CONFIG]\nMAIN_X=10\nMAIN_Y=300\nLOGIN_UID=kim@x.test\n";
    // The new content adds a non-ASCII line and 20 lines whose values grow by 7 bytes each, giving
    // many distinct points at which a write can be cut off.
    QByteArray fresh = old + "FILE_PATH=/home/kim/받은 파일\n";
    for (int i = 0; i < 20; ++i)
        fresh += "LINE" + QByteArray::number(i) + "=" + QByteArray(i * 7, 'v') + "\n";
    WriteAll(path, old);

    // Every room from 0 up to one byte short fails: room 0 stops before the first byte, and room
    // fresh.size() - 1 stops on the last.
    for (qint64 room = 0; room < fresh.size(); ++room) {
        SCOPED_TRACE(room);
        AtomicWriteResult result;
        {
            // The limit lives in an inner scope, so it is lifted before the checks read the file
            // back.
            FileSizeLimit limit(room);
            ASSERT_TRUE(limit.Active());
            result = WriteFileAtomically(path, fresh);
        }
        EXPECT_FALSE(result.ok);
        EXPECT_FALSE(result.error.isEmpty());
        ASSERT_EQ(ReadAll(path), old);
        ASSERT_EQ(Entries(dir.path()), QStringList{"settings.ini"});
    }
    {
        // Room of exactly fresh.size() bytes is enough, so a successful write needs no more space
        // than the content itself.
        FileSizeLimit limit(fresh.size());
        EXPECT_TRUE(WriteFileAtomically(path, fresh).ok);
    }
    EXPECT_EQ(ReadAll(path), fresh);
    EXPECT_EQ(Entries(dir.path()), QStringList{"settings.ini"});
}

TEST(AtomicFileTest, ModeIsGivenKeptOrTheUsualOne) {
    QTemporaryDir dir;
    const QString given = dir.filePath("given");
    const QString kept = dir.filePath("kept");
    const QString fresh = dir.filePath("fresh");
    WriteAll(given, "old");
    ASSERT_TRUE(QFile::setPermissions(
        given, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    WriteAll(kept, "old");
    ::chmod(QFile::encodeName(kept).constData(), 0640);

    ASSERT_TRUE(WriteFileAtomically(given, "new", 0600).ok);
    ASSERT_TRUE(WriteFileAtomically(kept, "new").ok);
    // The umask can only be read by setting it, so the old value is put back at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ASSERT_TRUE(WriteFileAtomically(fresh, "new").ok);

    EXPECT_EQ(ModeOf(given), 0600u);
    EXPECT_EQ(ModeOf(kept), 0640u);
    // A new file gets 0666 minus the umask; for example, umask 022 gives 0644.
    EXPECT_EQ(ModeOf(fresh), 0666u & ~mask);
}

TEST(AtomicFileTest, ALinkIsFollowedAndKept) {
    QTemporaryDir dir;
    const QString target = dir.filePath("real.ini");
    const QString link = dir.filePath("link.ini");
    WriteAll(target, "old");
    ASSERT_TRUE(QFile::link(target, link));

    ASSERT_TRUE(WriteFileAtomically(link, "new").ok);
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(ReadAll(target), "new");
}

TEST(AtomicFileTest, FailuresLeaveNothingBehind) {
    QTemporaryDir dir;
    // No folder to write into; a folder where the file should be.
    EXPECT_FALSE(WriteFileAtomically(dir.filePath("missing/file"), "x").ok);
    ASSERT_TRUE(QDir(dir.path()).mkdir("taken"));
    EXPECT_FALSE(WriteFileAtomically(dir.filePath("taken"), "x").ok);
    EXPECT_FALSE(WriteFileAtomically(QString(), "x").ok);
    // Besides each failure being reported, no temporary may remain in the folder or inside
    // "taken".
    EXPECT_TRUE(Entries(dir.path()).isEmpty());
    EXPECT_TRUE(QDir(dir.filePath("taken")).isEmpty());
}

// Only what a killed write of this very file leaves goes; everything else
// in the folder, however alike, stays.
TEST(AtomicFileTest, InterruptedWritesOfTheFileAloneAreRemoved) {
    QTemporaryDir dir;
    const QString path = dir.filePath("quillon_unicode.ini");
    const QStringList leftovers = {"quillon_unicode.ini.quillon-tmp.a1B2c3",
                                   "quillon_unicode.ini.quillon-tmp.ZZZZZZ"};
    const QStringList others = {"quillon_unicode.ini", "quillon_unicode.ini.backup",
                                "quillon_unicode.ini.quillon-tmp.toolong",
                                "quillon_unicode.ini.quillon-tmp.", "other.ini.quillon-tmp.a1B2c3"};
    for (const QString& name : leftovers + others)
        WriteAll(dir.filePath(name), "x");

    // The return value is the number of files removed: here only the two leftovers with a
    // six-character suffix.
    EXPECT_EQ(RemoveInterruptedWrites(path), 2);
    QStringList expected = others;
    expected.sort();
    EXPECT_EQ(Entries(dir.path()), expected);
}

// A name is a name, not a pattern: brackets in it match themselves only, and
// case counts (another file differs from ours by case alone).
TEST(AtomicFileTest, InterruptedWritesAreFoundByTheExactName) {
    QTemporaryDir dir;
    // The brackets would match "친구1" if the name were read as a pattern, and the variants that
    // differ by case only must survive.
    const QString path = dir.filePath("친구[1].ini");
    const QStringList leftovers = {"친구[1].ini.quillon-tmp.a1B2c3"};
    const QStringList others = {"친구[1].ini", "친구1.ini.quillon-tmp.a1B2c3",
                                "친구[1].INI.quillon-tmp.a1B2c3", "친구[1].ini.QUILLON-TMP.a1B2c3",
                                "친구[1].ini.quillon-tmp.a1-2c3"};
    for (const QString& name : leftovers + others)
        WriteAll(dir.filePath(name), "x");

    EXPECT_EQ(RemoveInterruptedWrites(path), 1);
    QStringList expected = others;
    expected.sort();
    EXPECT_EQ(Entries(dir.path()), expected);
}

TEST(AtomicFileTest, ANameNearTheLongestStillGetsItsTemporary) {
    QTemporaryDir dir;
    // The name is 250 'n' characters plus ".txt", 254 characters in all; the temporary's longer
    // name must still be usable, and only the final file may remain.
    const QString path = dir.filePath(QString(250, QLatin1Char('n')) + ".txt");
    ASSERT_TRUE(WriteFileAtomically(path, "names").ok);
    EXPECT_EQ(ReadAll(path), "names");
    EXPECT_EQ(Entries(dir.path()).size(), 1);
}

}  // namespace
