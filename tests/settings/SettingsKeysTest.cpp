/*
 * Pins each typed settings key to the section, name and default under which users' files store it,
 * in both backends. In the INI file values are text lines; in the per-user JSON store integers and
 * strings stay distinct. The tables kIntCases and kStringCases drive both of the first two tests,
 * so a key added to a table is checked in both stores. The last test covers a key whose default
 * comes from the caller, and the IsOn and Toggle switch helpers.
 */
#include "settings/SettingsKeys.h"
#include "settings/SettingsStore.h"
#include "tests/settings/SettingsTestFixture.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace quillon::test {
namespace {

// The names below are spelled out as they stand in users' files, apart from
// the keys: a key renamed, moved to another section or given another default
// would lose what users have stored.
struct IntCase {
    // A reference to the key object itself, so each case reads and writes through the same IntKey
    // the program uses.
    const IntKey& key;
    const char* section;
    const char* name;
    // What Get must return when the name is absent from the file.
    int fallback;
};

struct StringCase {
    const StringKey& key;
    const char* section;
    const char* name;
    const char* fallback;
};

const IntCase kIntCases[] = {
    {Key::kChatSave, "CONFIG", "CHAT_SAVE", 0},
    {Key::kAwayTime, "CONFIG", "AWAY_TIME", 10},
    {Key::kFontPitchFamily, "CONFIG", "FONT_PF", 0},
    {Key::kNameType, "CONFIG", "NAME_TYPE", 2},
    {Key::kAutoSignIn, "CONFIG", "NOTI_LOGIN_AUTO", 0},
    {Key::kSendPort, "CONFIG", "SEND_PORT", 10000},
    {Key::kNsPort, "CONFIG", "NS_PORT", 1863},
    {Key::kChatBackground, "WINDOW", "CHAT_BG_COLOR", 0xFFFFFF},
    {Key::kChatWidth, "WINDOW", "CHAT_CX", 200},
    {Key::kLogX, "WINDOW", "LOG_X", 100},
    {Key::kMainMenu, "WINDOW", "MAIN_MENU", 1},
    {Key::kSaveAccount, "LOGIN", "SAVE_UID", 0},
    {Key::kSignInHidden, "LOGIN", "LOGIN_HIDE", 0},
};

const StringCase kStringCases[] = {
    {Key::kAgreement, "CONFIG", "AGREEMENT", ""},
    {Key::kChatFile, "CONFIG", "CHAT_FILE", "{UID}_%Y%m.txt"},
    {Key::kFontName, "CONFIG", "FONT_FN", "Tahoma"},
    {Key::kNsHost, "CONFIG", "NS_HOST", "messenger.hotmail.com"},
    {Key::kAccount, "LOGIN", "LOGIN_UID", ""},
    {Key::kPassword, "LOGIN", "LOGIN_PWD", ""},
};

class SettingsKeysTest : public SettingsFixture {
  protected:
    // Builds the exact bytes of a file holding one section with one line and LF endings, which is
    // what Set must produce in an empty file.
    static QByteArray IniLine(const char* section, const char* name, const QString& value) {
        return QByteArray("[") + section + "]\n" + name + "=" + value.toUtf8() + "\n";
    }
};

TEST_F(SettingsKeysTest, KeysReadAndWriteTheLinesOfTheIniFile) {
    // With the INI file present, reads and writes go to it. The next test leaves this out and so
    // works on the user store at m_userPath.
    ASSERT_TRUE(m_store.CreateIniFile());
    for (const IntCase& c : kIntCases) {
        SCOPED_TRACE(c.name);
        // Each key starts from an empty file, so one case never sees another's line.
        WriteFile(m_iniPath, {});
        EXPECT_EQ(m_store.Get(c.key), c.fallback);

        // fallback + 7 differs from the default, so a written line can't be mistaken for the
        // default being returned.
        ASSERT_TRUE(m_store.Set(c.key, c.fallback + 7));
        EXPECT_EQ(ReadFile(m_iniPath), IniLine(c.section, c.name, QString::number(c.fallback + 7)));

        // A negative value typed by hand must be read as it stands, not replaced by the default.
        WriteFile(m_iniPath, IniLine(c.section, c.name, QStringLiteral("-3")));
        EXPECT_EQ(m_store.Get(c.key), -3);
    }
    for (const StringCase& c : kStringCases) {
        SCOPED_TRACE(c.name);
        WriteFile(m_iniPath, {});
        EXPECT_EQ(m_store.Get(c.key), QString::fromUtf8(c.fallback));

        // Hangul, a space and an @ check that the value is written as raw UTF-8, with no quoting
        // or escaping.
        ASSERT_TRUE(m_store.Set(c.key, QStringLiteral("굴림 a@b.c")));
        EXPECT_EQ(ReadFile(m_iniPath), IniLine(c.section, c.name, QStringLiteral("굴림 a@b.c")));

        WriteFile(m_iniPath, IniLine(c.section, c.name, QStringLiteral("by hand")));
        EXPECT_EQ(m_store.Get(c.key), QStringLiteral("by hand"));
    }
}

// The per-user store tells integers from strings, as the registry did: a key
// must keep the type its values were written with.
TEST_F(SettingsKeysTest, KeysReadAndWriteTheTypedValuesOfTheUserStore) {
    for (const IntCase& c : kIntCases) {
        SCOPED_TRACE(c.name);
        // The value is planted with the raw typed setter, and Get through the key must find it.
        // Set through the key must then store a JSON number, not a string.
        ASSERT_TRUE(m_store.SetInt(QLatin1String(c.section), QLatin1String(c.name), 41));
        EXPECT_EQ(m_store.Get(c.key), 41);
        ASSERT_TRUE(m_store.Set(c.key, 42));
        const QJsonObject root = QJsonDocument::fromJson(ReadFile(m_userPath)).object();
        EXPECT_EQ(root.value(QLatin1String(c.section)).toObject().value(QLatin1String(c.name)),
                  QJsonValue(42))
            << ReadFile(m_userPath).toStdString();
    }
    for (const StringCase& c : kStringCases) {
        SCOPED_TRACE(c.name);
        // The same for strings: the stored value must stay a JSON string.
        ASSERT_TRUE(m_store.SetString(QLatin1String(c.section), QLatin1String(c.name),
                                      QStringLiteral("first")));
        EXPECT_EQ(m_store.Get(c.key), QStringLiteral("first"));
        ASSERT_TRUE(m_store.Set(c.key, QStringLiteral("second")));
        const QJsonObject root = QJsonDocument::fromJson(ReadFile(m_userPath)).object();
        EXPECT_EQ(root.value(QLatin1String(c.section)).toObject().value(QLatin1String(c.name)),
                  QJsonValue(QStringLiteral("second")))
            << ReadFile(m_userPath).toStdString();
    }
}

TEST_F(SettingsKeysTest, SwitchesAndCallersOwnDefaults) {
    ASSERT_TRUE(m_store.CreateIniFile());
    // A place on the screen: the caller's default, not the key's.
    EXPECT_EQ(m_store.GetOr(Key::kMainX, 1720), 1720);
    ASSERT_TRUE(m_store.Set(Key::kMainX, 5));
    EXPECT_EQ(m_store.GetOr(Key::kMainX, 1720), 5);

    const struct {
        const char* stored;  // null: not in the file
        bool on;
    } cases[] = {{nullptr, true}, {"0", false}, {"1", true},
                 {"2", true},     {"-1", true}, {"x", false}};
    // A missing EMOTICON counts as on, "0" and "x" as off, and any other number as on. Toggle
    // returns the new state and writes it as 0 or 1: a stored "2" reads as on, so Toggle writes 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(missing)");
        WriteFile(m_iniPath,
                  c.stored ? IniLine("CONFIG", "EMOTICON", QLatin1String(c.stored)) : QByteArray());
        EXPECT_EQ(m_store.IsOn(Key::kEmoticon), c.on);
        EXPECT_EQ(m_store.Toggle(Key::kEmoticon), !c.on);
        EXPECT_EQ(ReadFile(m_iniPath),
                  IniLine("CONFIG", "EMOTICON", QString::number(c.on ? 0 : 1)));
    }
}

}  // namespace
}  // namespace quillon::test
