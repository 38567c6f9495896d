/*
 * Caps the file size under the settings store to check what a failed write leaves behind. The file
 * on disk must be unchanged, with no stray temporary files, and the new value must still be held
 * and readable. The failure handler is called once per run of failures. The parameter picks the
 * backend: true creates the INI file first, false leaves writes in the per-user store. Further
 * tests cover a damaged user store on a full disk, and the removal of temporary files from an
 * interrupted write when a store is opened.
 */
#include "settings/SettingsStore.h"
#include "tests/platform/FileSizeLimit.h"
#include "tests/settings/SettingsTestFixture.h"

#include <QDir>
#include <QFileInfo>

namespace quillon::test {
namespace {

const QString kConfig = QStringLiteral("CONFIG");
const QString kWindow = QStringLiteral("WINDOW");
const QString kLogin = QStringLiteral("LOGIN");

// A store whose disk fills up: writes past a given size fail.
class SettingsFullDiskTest : public SettingsFixture, public ::testing::WithParamInterface<bool> {
  protected:
    // The starting values are written before the handler is installed, so m_told counts only
    // failures caused by the test itself.
    void SetUp() override {
        if (GetParam()) {
            ASSERT_TRUE(m_store.CreateIniFile());
        }
        ASSERT_TRUE(m_store.SetInt(kWindow, QStringLiteral("MAIN_X"), 10));
        ASSERT_TRUE(m_store.SetInt(kWindow, QStringLiteral("MAIN_Y"), 300));
        ASSERT_TRUE(m_store.SetString(kLogin, QStringLiteral("LOGIN_UID"), "kim@x.test"));
        m_store.SetWriteFailureHandler([this] { ++m_told; });
    }

    // Which file holds the values depends on whether SetUp created the INI file.
    QString StorePath() const { return GetParam() ? m_iniPath : m_userPath; }

    // Hidden files are listed too, so a leftover temporary file of any name would show up.
    QStringList FolderEntries() const {
        return QDir(QFileInfo(StorePath()).absolutePath())
            .entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    // The size cap lives only for this one call, so the checks that follow run without it.
    bool SetWithRoom(rlim_t room, const QString& section, const QString& key, int value) {
        FileSizeLimit limit(room);
        EXPECT_TRUE(limit.Active());
        return m_store.SetInt(section, key, value);
    }

    // How many times the write failure handler has been called.
    int m_told = 0;
};

TEST_P(SettingsFullDiskTest, AFullDiskAtAnyByteKeepsTheFileWholeAndTellsOnce) {
    const QByteArray before = ReadFile(StorePath());
    const QStringList entries = FolderEntries();
    rlim_t room = 0;
    // Tries every cap from 0 bytes upward until the write goes through.
    for (; !SetWithRoom(room, kWindow, QStringLiteral("MAIN_Y"), 555); ++room) {
        SCOPED_TRACE(room);
        // Stops the loop if writes never succeed.
        ASSERT_LT(room, 100000u);
        ASSERT_EQ(ReadFile(StorePath()), before);
        ASSERT_EQ(FolderEntries(), entries);
        // The program goes on with what it was told, and with everything else.
        EXPECT_EQ(m_store.GetInt(kWindow, QStringLiteral("main_y"), 0), 555);
        EXPECT_EQ(m_store.GetString(kLogin, QStringLiteral("LOGIN_UID")), "kim@x.test");
        EXPECT_TRUE(m_store.LastWriteFailed());
        // Only the first failure of the run calls the handler; the failures after it are silent.
        EXPECT_EQ(m_told, 1);
    }
    // Every size short of the whole new file was tried and failed.
    EXPECT_EQ(room, rlim_t(ReadFile(StorePath()).size()));
    EXPECT_FALSE(m_store.LastWriteFailed());
    EXPECT_EQ(m_told, 1);

    // A fresh store reads from disk, which proves the values reached the file and not only memory.
    SettingsStore again(m_iniPath, m_userPath);
    EXPECT_EQ(again.GetInt(kWindow, QStringLiteral("MAIN_X"), 0), 10);
    EXPECT_EQ(again.GetInt(kWindow, QStringLiteral("MAIN_Y"), 0), 555);
    EXPECT_EQ(again.GetString(kLogin, QStringLiteral("LOGIN_UID")), "kim@x.test");
}

TEST_P(SettingsFullDiskTest, HeldValuesGoOutWithTheNextWriteThatSucceeds) {
    {
        // A cap of 0 fails every write in this block.
        FileSizeLimit full(0);
        EXPECT_FALSE(m_store.SetString(kLogin, QStringLiteral("LOGIN_UID"), "lee@x.test"));
        EXPECT_FALSE(m_store.SetInt(kConfig, QStringLiteral("AWAY"), 1));
        // The lowercase name replaces the held LOGIN_UID value, as the reads below show.
        EXPECT_FALSE(m_store.SetString(kLogin, QStringLiteral("login_uid"), "park@x.test"));
    }
    EXPECT_EQ(m_told, 1);
    EXPECT_EQ(m_store.GetString(kLogin, QStringLiteral("LOGIN_UID")), "park@x.test");
    EXPECT_EQ(m_store.GetInt(kConfig, QStringLiteral("AWAY"), 0), 1);
    // The types stay apart where the store keeps them apart.
    EXPECT_EQ(m_store.GetString(kConfig, QStringLiteral("AWAY"), "none"),
              GetParam() ? "1" : "none");

    // The next successful write carries the three held values out with it. MAIN_Y keeps its SetUp
    // value because nothing changed it.
    ASSERT_TRUE(m_store.SetInt(kConfig, QStringLiteral("EXPAND"), 2));
    EXPECT_FALSE(m_store.LastWriteFailed());
    SettingsStore again(m_iniPath, m_userPath);
    EXPECT_EQ(again.GetString(kLogin, QStringLiteral("LOGIN_UID")), "park@x.test");
    EXPECT_EQ(again.GetInt(kConfig, QStringLiteral("AWAY"), 0), 1);
    EXPECT_EQ(again.GetInt(kConfig, QStringLiteral("EXPAND"), 0), 2);
    EXPECT_EQ(again.GetInt(kWindow, QStringLiteral("MAIN_Y"), 0), 300);

    // A new run of failures is told again.
    EXPECT_FALSE(SetWithRoom(0, kWindow, QStringLiteral("MAIN_X"), 20));
    EXPECT_EQ(m_told, 2);
}

// The prefix is empty; the name generator calls the two instances after their backend.
INSTANTIATE_TEST_SUITE_P(, SettingsFullDiskTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Ini" : "UserStore"; });

// A damaged store that cannot be replaced is neither emptied nor lost: its
// copy aside and the fresh file come only when there is room for them.
TEST_F(SettingsFixture, DamagedUserStoreOnAFullDiskStaysWhole) {
    // Creates the user store, then overwrites it with JSON cut off in the middle of an object.
    ASSERT_TRUE(m_store.SetInt(kConfig, QStringLiteral("AWAY"), 0));
    const QByteArray damaged = "{\"CONFIG\": {\"AWAY\": 0, \"AWAY_TIME\": 5, ";
    WriteFile(m_userPath, damaged);
    const QString aside = m_userPath + QStringLiteral(".bad");

    rlim_t room = 0;
    // Each failing cap must leave the damaged file exactly as it was, and a copy at .bad, if one
    // exists, must hold the same bytes.
    for (;; ++room) {
        FileSizeLimit limit(room);
        if (m_store.SetInt(kConfig, QStringLiteral("AWAY_TIME"), 3))
            break;
        ASSERT_LT(room, 100000u);
        ASSERT_EQ(ReadFile(m_userPath), damaged) << room;
        if (QFile::exists(aside)) {
            ASSERT_EQ(ReadFile(aside), damaged) << room;
        }
    }
    // Success must take more room than the damaged bytes, and by then the copy aside must exist
    // and match them.
    EXPECT_GT(room, rlim_t(damaged.size()));
    EXPECT_EQ(ReadFile(aside), damaged);
    // A new store must read the value written after the damaged file was set aside.
    EXPECT_EQ(SettingsStore(m_iniPath, m_userPath).GetInt(kConfig, QStringLiteral("AWAY_TIME"), 0),
              3);
}

TEST_F(SettingsFixture, OpeningTheStoreRemovesInterruptedWrites) {
    WriteFile(m_iniPath, "[CONFIG]\nAWAY=1\n");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(m_userPath).absolutePath()));
    // Named like the temporary files a write creates beside its target, one for each store.
    const QStringList leftovers = {m_iniPath + ".quillon-tmp.Ab12Cd",
                                   m_userPath + ".quillon-tmp.xY34zW"};
    for (const QString& path : leftovers)
        WriteFile(path, "[CONFIG]\n");

    SettingsStore store(m_iniPath, m_userPath);
    for (const QString& path : leftovers)
        EXPECT_FALSE(QFile::exists(path)) << path.toStdString();
    // The real INI file survives the clean-up and is still read.
    EXPECT_EQ(store.GetInt(kConfig, QStringLiteral("AWAY"), 0), 1);
}

}  // namespace
}  // namespace quillon::test
