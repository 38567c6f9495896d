/*
 * Tests for SettingsStore, which keeps values either in an INI file or in a per-user JSON store.
 * CheckStore gives -1 while neither a writable INI file nor a per-user store exists, 0 for the
 * per-user store and 1 for a writable INI file. Each test works on a fixture store whose two paths
 * sit in a temporary directory, and reads the files back to see where and how values landed. The
 * parameterised suite runs the shared checks once per store, and the other tests cover what
 * differs: permissions, damaged JSON, construction traces and the program-wide store set by
 * InstallSettings.
 */
#include "platform/DebugTrace.h"
#include "settings/SettingsStore.h"
#include "tests/settings/SettingsTestFixture.h"
#include "tests/support/TraceCapture.h"

#include <unistd.h>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <limits>
#include <optional>

namespace quillon::test {
namespace {

using SettingsStoreTest = SettingsFixture;

TEST_F(SettingsStoreTest, CheckStoreFollowsWhereValuesLive) {
    // A fresh fixture has neither file yet, so CheckStore reports -1.
    EXPECT_EQ(m_store.CheckStore(), -1);

    // With no INI file, the first write goes to the per-user store, and CheckStore then reports 0.
    ASSERT_TRUE(m_store.SetInt(QStringLiteral("CONFIG"), QStringLiteral("AWAY_TIME"), 5));
    EXPECT_EQ(m_store.CheckStore(), 0);
    EXPECT_EQ(m_store.GetInt(QStringLiteral("CONFIG"), QStringLiteral("AWAY_TIME"), 10), 5);
    // Kept so the test can show that later INI writes leave the per-user store's bytes unchanged.
    const QByteArray userStore = ReadFile(m_userPath);

    // CreateIniFile makes an empty file, and the file being there is enough to switch CheckStore
    // to 1.
    ASSERT_TRUE(m_store.CreateIniFile());
    EXPECT_EQ(m_store.CheckStore(), 1);
    EXPECT_EQ(ReadFile(m_iniPath), QByteArray());
    // From now on the INI file answers, and the per-user store is left alone.
    EXPECT_EQ(m_store.GetInt(QStringLiteral("CONFIG"), QStringLiteral("AWAY_TIME"), 10), 10);
    ASSERT_TRUE(m_store.SetInt(QStringLiteral("CONFIG"), QStringLiteral("AWAY_TIME"), 7));
    EXPECT_EQ(m_store.GetInt(QStringLiteral("CONFIG"), QStringLiteral("AWAY_TIME"), 10), 7);
    // An INI write produces a section header and a KEY=value line, each ending in a newline.
    EXPECT_EQ(ReadFile(m_iniPath), QByteArray("[CONFIG]\nAWAY_TIME=7\n"));
    EXPECT_EQ(ReadFile(m_userPath), userStore);

    // Creating it again must not empty it.
    ASSERT_TRUE(m_store.CreateIniFile());
    EXPECT_EQ(m_store.GetInt(QStringLiteral("CONFIG"), QStringLiteral("AWAY_TIME"), 10), 7);
}

// The first start's answer is kept by making the chosen store at once, so
// quitting before any value is written does not bring the question back.
TEST_F(SettingsStoreTest, ChosenStoreIsRememberedBeforeAnyValue) {
    ASSERT_TRUE(m_store.CreateUserStore());
    EXPECT_EQ(m_store.CheckStore(), 0);
    // A second store on the same paths, as at the next start, finds the store that was made and
    // also reports 0.
    EXPECT_EQ(SettingsStore(m_iniPath, m_userPath).CheckStore(), 0);
    ASSERT_TRUE(m_store.SetInt(QStringLiteral("CONFIG"), QStringLiteral("AWAY"), 1));
    // Calling CreateUserStore again on a store that already holds values keeps them, as the read
    // below checks.
    ASSERT_TRUE(m_store.CreateUserStore());
    EXPECT_EQ(m_store.GetInt(QStringLiteral("CONFIG"), QStringLiteral("AWAY"), 9), 1);

    // An INI file in a folder that is not there yet (the user's settings
    // folder on a first start) makes the folder.
    const QString nested = m_dir.filePath(QStringLiteral("new/quillon/quillon_unicode.ini"));
    // The INI path is two folders below the temporary directory, and neither folder exists yet.
    SettingsStore ini(nested, m_userPath);
    ASSERT_TRUE(ini.CreateIniFile());
    EXPECT_EQ(ini.CheckStore(), 1);
}

TEST_F(SettingsStoreTest, IniFileAppearingOrVanishingWhileRunningSwitchesLaterAccesses) {
    ASSERT_TRUE(m_store.SetInt(QStringLiteral("CONFIG"), QStringLiteral("AWAY"), 1));

    // The file is written behind the store's back, so CheckStore and GetInt must look at the disk
    // on each call.
    WriteFile(m_iniPath, "[CONFIG]\nAWAY=0\n");
    EXPECT_EQ(m_store.CheckStore(), 1);
    EXPECT_EQ(m_store.GetInt(QStringLiteral("CONFIG"), QStringLiteral("AWAY"), 1), 0);

    ASSERT_TRUE(QFile::remove(m_iniPath));
    EXPECT_EQ(m_store.CheckStore(), 0);
    // The per-user value written before the INI file appeared is still there once the INI file is
    // gone.
    EXPECT_EQ(m_store.GetInt(QStringLiteral("CONFIG"), QStringLiteral("AWAY"), 9), 1);
}

TEST_F(SettingsStoreTest, IniFileThatCannotBeWrittenIsPassedOver) {
    // Owner-only read permission would not stop root, so the test would check nothing.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root may write any file";
    WriteFile(m_iniPath, "[CONFIG]\nAWAY=0\n");
    ASSERT_TRUE(QFile::setPermissions(m_iniPath, QFile::ReadOwner));

    // A read-only INI file counts as absent, and with no per-user store yet CheckStore gives -1.
    EXPECT_EQ(m_store.CheckStore(), -1);
    ASSERT_TRUE(m_store.SetInt(QStringLiteral("CONFIG"), QStringLiteral("AWAY"), 1));
    EXPECT_EQ(m_store.GetInt(QStringLiteral("CONFIG"), QStringLiteral("AWAY"), 9), 1);
    // CreateIniFile fails on the unwritable file rather than replacing it, and the file keeps its
    // content.
    EXPECT_FALSE(m_store.CreateIniFile());
    EXPECT_EQ(ReadFile(m_iniPath), QByteArray("[CONFIG]\nAWAY=0\n"));
}

// Everything that holds in both places, run once against each.
class SettingsBothModesTest : public SettingsFixture, public ::testing::WithParamInterface<bool> {
  protected:
    // For the true parameter the INI file is made before each test, so every access goes to it.
    // For false nothing is made, and values go to the per-user store.
    void SetUp() override {
        if (GetParam()) {
            ASSERT_TRUE(m_store.CreateIniFile());
        }
    }

    // The file each write lands in for the current parameter, used to inspect the stored form.
    QString StorePath() const { return GetParam() ? m_iniPath : m_userPath; }
};

TEST_P(SettingsBothModesTest, NamesMatchWithoutRegardToCase) {
    ASSERT_TRUE(m_store.SetInt(QStringLiteral("CONFIG"), QStringLiteral("FONT_PF"), 3));
    EXPECT_EQ(m_store.GetInt(QStringLiteral("config"), QStringLiteral("FONT_pf"), 0), 3);

    ASSERT_TRUE(m_store.SetInt(QStringLiteral("Config"), QStringLiteral("font_pf"), 4));
    EXPECT_EQ(m_store.GetInt(QStringLiteral("CONFIG"), QStringLiteral("FONT_PF"), 0), 4);
    // The two writes used different cases, so the file must hold each name exactly once.
    const QString content = QString::fromUtf8(ReadFile(StorePath()));
    EXPECT_EQ(content.count(QStringLiteral("font_pf"), Qt::CaseInsensitive), 1)
        << content.toStdString();
    EXPECT_EQ(content.count(QStringLiteral("config"), Qt::CaseInsensitive), 1)
        << content.toStdString();
}

TEST_P(SettingsBothModesTest, StringsReadBackUnchanged) {
    // The values cover non-Latin text and emoji, separators, leading and trailing spaces and tabs,
    // quotes, text shaped like a section header or comment, and a null QString, which must not
    // fall back to the default.
    const QString values[] = {
        QStringLiteral("Tahoma"),
        QStringLiteral("맑은 고딕"),
        QStringLiteral("user@example.com비밀번호 😀"),
        QStringLiteral("a=b; c=d"),
        QStringLiteral("  padded  "),
        QStringLiteral("\ttabbed\t"),
        QStringLiteral("\"quoted\""),
        QStringLiteral("'single'"),
        QStringLiteral("\""),
        QStringLiteral("\"  \""),
        QStringLiteral("[NOT_A_SECTION]"),
        QStringLiteral("; not a comment"),
        QStringLiteral("{UID}_%Y%m.txt"),
        QString(),
    };
    // Each value overwrites the same key, so reading it back also shows that the previous value is
    // not returned.
    for (const QString& value : values) {
        ASSERT_TRUE(m_store.SetString(QStringLiteral("CONFIG"), QStringLiteral("CHAT_FILE"), value))
            << value.toStdString();
        EXPECT_EQ(m_store.GetString(QStringLiteral("CONFIG"), QStringLiteral("CHAT_FILE"),
                                    QStringLiteral("default")),
                  value)
            << "stored as: " << ReadFile(StorePath()).toStdString();
    }
}

TEST_P(SettingsBothModesTest, IntsReadBackUnchanged) {
    // Both ends of the int range, plus -1 and 0, catch any loss of sign or width in the stored
    // form.
    for (const int value :
         {std::numeric_limits<int>::min(), -1, 0, 16777215, std::numeric_limits<int>::max()}) {
        ASSERT_TRUE(
            m_store.SetInt(QStringLiteral("WINDOW"), QStringLiteral("CHAT_BG_COLOR"), value));
        // The default 42 differs from every value written, so a failed read shows up.
        EXPECT_EQ(m_store.GetInt(QStringLiteral("WINDOW"), QStringLiteral("CHAT_BG_COLOR"), 42),
                  value);
    }
}

TEST_P(SettingsBothModesTest, ValuesNeverWrittenStayOutOfTheFile) {
    EXPECT_EQ(m_store.GetInt(QStringLiteral("WINDOW"), QStringLiteral("MAIN_CX"), 200), 200);
    EXPECT_EQ(m_store.GetString(QStringLiteral("CONFIG"), QStringLiteral("FONT_FN"),
                                QStringLiteral("Tahoma")),
              QStringLiteral("Tahoma"));
    // GetString with no default returns an empty QString for a missing key.
    EXPECT_EQ(m_store.GetString(QStringLiteral("LOGIN"), QStringLiteral("LOGIN_PWD")), QString());
    // Reads with defaults create nothing: in UserStore mode CheckStore is still -1 afterwards.
    EXPECT_EQ(m_store.CheckStore(), GetParam() ? 1 : -1);

    ASSERT_TRUE(m_store.SetString(QStringLiteral("LOGIN"), QStringLiteral("LOGIN_UID"),
                                  QStringLiteral("a@b.c")));
    // After one write the file holds only that key, which shows that none of the defaults read
    // above were stored.
    if (GetParam()) {
        EXPECT_EQ(ReadFile(m_iniPath), QByteArray("[LOGIN]\nLOGIN_UID=a@b.c\n"));
    } else {
        const QJsonObject expected{
            {QStringLiteral("LOGIN"),
             QJsonObject{{QStringLiteral("LOGIN_UID"), QStringLiteral("a@b.c")}}}};
        // The comparison is on parsed JSON, so layout and key order in the file do not matter.
        EXPECT_EQ(QJsonDocument::fromJson(ReadFile(m_userPath)).object(), expected);
    }
}

// The name generator labels the false case UserStore and the true case IniFile in the test names.
INSTANTIATE_TEST_SUITE_P(, SettingsBothModesTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "IniFile" : "UserStore";
                         });

TEST_F(SettingsStoreTest, UserStoreKeepsLineBreaksAndTellsTypesApart) {
    // Mixes CRLF, a lone LF and an '=' with spaces around it, which a line-based format would have
    // to escape; only the per-user store is tested here.
    const QString multiLine = QStringLiteral("첫 줄\r\nsecond = line\n");
    ASSERT_TRUE(
        m_store.SetString(QStringLiteral("CONFIG"), QStringLiteral("AGREEMENT"), multiLine));
    EXPECT_EQ(m_store.GetString(QStringLiteral("CONFIG"), QStringLiteral("AGREEMENT")), multiLine);

    // As in the registry, an integer is not a string and the other way round.
    ASSERT_TRUE(m_store.SetString(QStringLiteral("CONFIG"), QStringLiteral("SEND_PORT"),
                                  QStringLiteral("5")));
    ASSERT_TRUE(m_store.SetInt(QStringLiteral("CONFIG"), QStringLiteral("EXPAND"), 5));
    // SEND_PORT holds the string "5", so GetInt passes it over and returns the default 10000 even
    // though the text is a number.
    EXPECT_EQ(m_store.GetInt(QStringLiteral("CONFIG"), QStringLiteral("SEND_PORT"), 10000), 10000);
    EXPECT_EQ(m_store.GetString(QStringLiteral("CONFIG"), QStringLiteral("EXPAND"),
                                QStringLiteral("none")),
              QStringLiteral("none"));
}

TEST_F(SettingsStoreTest, UserStoreIsPrivateToTheUser) {
    ASSERT_TRUE(m_store.SetString(QStringLiteral("LOGIN"), QStringLiteral("LOGIN_PWD"),
                                  QStringLiteral("c2VjcmV0")));
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                      QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    // No group or other bit may be set on the file, or on the folder the store made for it.
    EXPECT_FALSE(QFileInfo(m_userPath).permissions() & others);
    EXPECT_FALSE(QFileInfo(QFileInfo(m_userPath).absolutePath()).permissions() & others);

    // A rewrite keeps it so.
    ASSERT_TRUE(m_store.SetInt(QStringLiteral("LOGIN"), QStringLiteral("SAVE_PWD"), 1));
    // The rewrite caused by a second value must not widen the permissions.
    EXPECT_FALSE(QFileInfo(m_userPath).permissions() & others);
}

TEST_F(SettingsStoreTest, IniFileIsPrivateToTheUserOnceWritten) {
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                      QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    ASSERT_TRUE(m_store.CreateIniFile());
    EXPECT_FALSE(QFileInfo(m_iniPath).permissions() & others);

    // One the user made readable to all is tightened by the first write,
    // which may be the remembered password.
    ASSERT_TRUE(QFile::setPermissions(
        m_iniPath, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    ASSERT_TRUE(m_store.SetString(QStringLiteral("LOGIN"), QStringLiteral("LOGIN_PWD"),
                                  QStringLiteral("c2VjcmV0")));
    // The write narrows the file back to owner-only bits.
    EXPECT_FALSE(QFileInfo(m_iniPath).permissions() & others);
    EXPECT_EQ(m_store.GetString(QStringLiteral("LOGIN"), QStringLiteral("LOGIN_PWD")),
              QStringLiteral("c2VjcmV0"));
}

TEST_F(SettingsStoreTest, DamagedUserStoreIsKeptAsideNotOverwritten) {
    ASSERT_TRUE(m_store.SetInt(QStringLiteral("CONFIG"), QStringLiteral("AWAY"), 0));
    // Truncated JSON that the store cannot parse.
    const QByteArray damaged = "{\"CONFIG\": {\"AWAY\": 0, ";
    WriteFile(m_userPath, damaged);

    // The damaged file still counts as the per-user store, but its values cannot be read, so the
    // default 1 comes back.
    EXPECT_EQ(m_store.CheckStore(), 0);
    EXPECT_EQ(m_store.GetInt(QStringLiteral("CONFIG"), QStringLiteral("AWAY"), 1), 1);
    ASSERT_TRUE(m_store.SetInt(QStringLiteral("CONFIG"), QStringLiteral("AWAY_TIME"), 3));
    EXPECT_EQ(m_store.GetInt(QStringLiteral("CONFIG"), QStringLiteral("AWAY_TIME"), 10), 3);
    // After the write, the damaged bytes are found unchanged in a file named like the store with
    // .bad appended.
    EXPECT_EQ(ReadFile(m_userPath + QStringLiteral(".bad")), damaged);
}

TEST_F(SettingsStoreTest, ConstructionTracesAUsableIniFile) {
    // The optional lets reset end the capture before the assertion runs.
    std::optional<TraceCapture> capture(std::in_place);
    { SettingsStore withoutIni(m_iniPath, m_userPath); }
    // An empty INI file is enough for the second store to trace that it uses the file.
    WriteFile(m_iniPath, {});
    { SettingsStore withIni(m_iniPath, m_userPath); }
    const QStringList traces = capture->lines;
    capture.reset();
    // Exactly one line is expected, because the store built without an INI file traces nothing.
    EXPECT_EQ(traces, QStringList{QStringLiteral("use ini config : ") + m_iniPath});
}

TEST_F(SettingsStoreTest, InstalledStoreIsTheProgramsStore) {
    auto mine = std::make_unique<SettingsStore>(m_iniPath, m_userPath);
    SettingsStore* const installed = mine.get();
    // InstallSettings returns the store it replaced, and the second call puts that one back and
    // hands out the test's store.
    std::unique_ptr<SettingsStore> previous = InstallSettings(std::move(mine));
    EXPECT_EQ(&Settings(), installed);
    EXPECT_EQ(InstallSettings(std::move(previous)).get(), installed);
}

}  // namespace
}  // namespace quillon::test
