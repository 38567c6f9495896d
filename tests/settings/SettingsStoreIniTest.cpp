/*
 * Checks how the INI backend handles real files. GetInt reads the leading number; hand-written
 * files are read leniently; an edit changes only its own line and keeps the file's other bytes and
 * line endings. Names and values no line can hold are refused, and outside edits are noticed. The
 * last two tests drive IniDocument directly: they parse bytes, change a value with SetValue and
 * parse Content() again, checking that what is written reads back the same.
 */
#include "settings/IniDocument.h"
#include "settings/SettingsStore.h"
#include "tests/settings/SettingsTestFixture.h"

#include <QDir>

namespace quillon::test {
namespace {

using SettingsIniTest = SettingsFixture;

TEST_F(SettingsIniTest, GetIntReadsTheLeadingDecimalNumber) {
    const struct {
        const char* text;
        int expected;
    } cases[] = {
        {"12abc", 12},
        {"abc", 0},
        {"  -7x", -7},
        {"\t+5", 5},
        {"", 0},
        {"- 5", 0},
        {"007", 7},
        {"0x1F", 0},
        {"3.9", 3},
        {"１２", 0},  // full-width digits are not digits here
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"99999999999", 2147483647},  // clamped, not wrapped
        {"-99999999999", -2147483647 - 1},
        {"\"42\"", 42},  // quotes around a value are not part of it
    };
    // Leading spaces and tabs and one sign are skipped, then digits are read up to the first other
    // character. Values past the int range clamp to its ends, and surrounding quotes are removed
    // first. So "3.9" stops at the dot and gives 3, while "- 5" has no digit right after its sign
    // and gives 0.
    for (const auto& c : cases) {
        // The same key is rewritten every round, so each read must see the new file.
        WriteFile(m_iniPath, QByteArray("[CONFIG]\nSEND_PORT=") + c.text + "\n");
        EXPECT_EQ(m_store.GetInt(QStringLiteral("CONFIG"), QStringLiteral("SEND_PORT"), 10000),
                  c.expected)
            << '"' << c.text << '"';
    }
    // A name absent from the section returns the caller's default.
    EXPECT_EQ(m_store.GetInt(QStringLiteral("CONFIG"), QStringLiteral("AWAY_TIME"), 10), 10);
}

TEST_F(SettingsIniTest, ReadsAHandWrittenFileAsTheProfileFunctionsDo) {
    // A BOM and CRLF endings, a line before any section, spaced mixed-case names, both kinds of
    // quotes, an unclosed quote, a repeated name and a repeated section.
    WriteFile(m_iniPath,
              "\xEF\xBB\xBF"
              "STRAY=before any section\r\n"
              "[ Config ]\r\n"
              "; comment=not a key\r\n"
              "  Font_Fn =  굴림체  \r\n"
              "QUOTED=\"  kept  \"\r\n"
              "SINGLE='x'\r\n"
              "HALF=\"open\r\n"
              "EMPTY=\r\n"
              "FONT_FN=second of the same name\r\n"
              "[WINDOW]\r\n"
              "NOT_CONFIG=1\r\n"
              "[CONFIG]\r\n"
              "LATER=a second [CONFIG] is not read");
    const struct {
        const char* section;
        const char* key;
        const char* expected;  // null: missing, so the default is returned
    } cases[] = {
        {"CONFIG", "FONT_FN", "굴림체"},  {"CONFIG", "QUOTED", "  kept  "},
        {"CONFIG", "SINGLE", "x"},        {"CONFIG", "HALF", "\"open"},
        {"CONFIG", "EMPTY", ""},          {"CONFIG", "STRAY", nullptr},
        {"CONFIG", "; comment", nullptr}, {"CONFIG", "NOT_CONFIG", nullptr},
        {"CONFIG", "LATER", nullptr},     {"WINDOW", "NOT_CONFIG", "1"},
    };
    // Section and key names match regardless of case and surrounding spaces, and values are
    // trimmed unless a pair of quotes keeps their spaces. An unpaired quote stays in the value,
    // and the first of two equal names wins. Only the first [CONFIG] is read, and comment lines
    // and lines before any section are never keys.
    for (const auto& c : cases) {
        const QString expected =
            c.expected ? QString::fromUtf8(c.expected) : QStringLiteral("(default)");
        EXPECT_EQ(m_store.GetString(QString::fromUtf8(c.section), QString::fromUtf8(c.key),
                                    QStringLiteral("(default)")),
                  expected)
            << c.section << " / " << c.key;
    }
}

TEST_F(SettingsIniTest, WritesChangeOnlyTheirOwnLine) {
    // Lowercase section, spaces around '=', CRLF endings, bytes that are not UTF-8 and no final
    // line break.
    WriteFile(m_iniPath,
              "\xEF\xBB\xBF; quillon settings\r\n"
              "[config]\r\n"
              "Font_Pf = 1\r\n"
              "FONT_FN=Tahoma\r\n"
              "\r\n"
              "; \xFF\xFE not UTF-8, kept as it is\r\n"
              "[WINDOW]\r\n"
              "MAIN_X=10\r\n"
              "[LOGIN]\r\n"
              "LOGIN_UID=user@example.com");

    ASSERT_TRUE(m_store.SetInt(QStringLiteral("CONFIG"), QStringLiteral("FONT_PF"), 3));
    ASSERT_TRUE(m_store.SetString(QStringLiteral("CONFIG"), QStringLiteral("CHAT_PATH"),
                                  QStringLiteral("/home/사용자/logs")));
    ASSERT_TRUE(m_store.SetInt(QStringLiteral("WINDOW"), QStringLiteral("MAIN_Y"), -20));
    ASSERT_TRUE(m_store.SetInt(QStringLiteral("LOGIN"), QStringLiteral("SAVE_UID"), 1));
    ASSERT_TRUE(m_store.SetString(QStringLiteral("EXTRA"), QStringLiteral("NAME"),
                                  QStringLiteral(" spaced ")));

    // The changed line keeps its own spelling and spacing, and each new key follows the last key
    // of its section, ahead of any blank or comment line. The new section goes at the end, every
    // line ends in CRLF, the missing final break is added, and a value with edge spaces is quoted.
    EXPECT_EQ(ReadFile(m_iniPath), QByteArray("\xEF\xBB\xBF; quillon settings\r\n"
                                              "[config]\r\n"
                                              "Font_Pf = 3\r\n"
                                              "FONT_FN=Tahoma\r\n"
                                              "CHAT_PATH=/home/사용자/logs\r\n"
                                              "\r\n"
                                              "; \xFF\xFE not UTF-8, kept as it is\r\n"
                                              "[WINDOW]\r\n"
                                              "MAIN_X=10\r\n"
                                              "MAIN_Y=-20\r\n"
                                              "[LOGIN]\r\n"
                                              "LOGIN_UID=user@example.com\r\n"
                                              "SAVE_UID=1\r\n"
                                              "[EXTRA]\r\n"
                                              "NAME=\" spaced \"\r\n"));
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files),
              QStringList{QStringLiteral("quillon_unicode.ini")});
}

TEST_F(SettingsIniTest, RefusesWhatNoIniLineCanHold) {
    const QByteArray original = "[CONFIG]\nAGREEMENT=1.0\n";
    WriteFile(m_iniPath, original);
    const struct {
        const char* section;
        const char* key;
        const char* value;
    } cases[] = {
        {"CONFIG", "AGREEMENT", "line one\nline two"},
        {"CONFIG", "AGREEMENT", "carriage\rreturn"},
        {"CONFIG", "KEY=X", "v"},
        {"CON]FIG", "KEY", "v"},
        {"CONFIG", "", "v"},
        {"", "KEY", "v"},
    };
    // Line breaks in a value, '=' in a key, ']' in a section and empty names are all refused, and
    // no attempt may touch the file or the stored value.
    for (const auto& c : cases) {
        EXPECT_FALSE(m_store.SetString(QString::fromUtf8(c.section), QString::fromUtf8(c.key),
                                       QString::fromUtf8(c.value)))
            << c.section << " / " << c.key;
    }
    EXPECT_EQ(ReadFile(m_iniPath), original);
    EXPECT_EQ(m_store.GetString(QStringLiteral("CONFIG"), QStringLiteral("AGREEMENT")),
              QStringLiteral("1.0"));
}

TEST_F(SettingsIniTest, SeesEveryOutsideEditEvenOfTheSameSize) {
    WriteFile(m_iniPath, "[CONFIG]\nAWAY_TIME=10\n");
    EXPECT_EQ(m_store.GetInt(QStringLiteral("CONFIG"), QStringLiteral("AWAY_TIME"), 0), 10);
    // Rewritten in place by another program, same length, at once.
    for (const char* value : {"11", "12", "13"}) {
        // Each rewrite has the same size and happens at once, so the store must notice a change
        // that keeps the length.
        WriteFile(m_iniPath, QByteArray("[CONFIG]\nAWAY_TIME=") + value + "\n");
        EXPECT_EQ(m_store.GetInt(QStringLiteral("CONFIG"), QStringLiteral("AWAY_TIME"), 0),
                  QByteArray(value).toInt());
    }
    // A deleted file reads as empty, so the caller's default comes back.
    QFile::remove(m_iniPath);
    EXPECT_EQ(m_store.GetInt(QStringLiteral("CONFIG"), QStringLiteral("AWAY_TIME"), 7), 7);
}

// Found by fuzzing: a name or value starting with U+FEFF lost it on reading.
TEST(IniDocumentTest, NamesAndValuesStartingWithAByteOrderMarkReadBackUnchanged) {
    // U+FEFF as the first character of a value, of a key and of a section name.
    const QString mark(QChar(0xFEFF));
    const struct {
        QString section, key, value;
    } cases[] = {
        {QStringLiteral("CONFIG"), QStringLiteral("NAME"), mark},
        {QStringLiteral("CONFIG"), QStringLiteral("NAME"), mark + mark + QStringLiteral("x")},
        {QStringLiteral("CONFIG"), mark + QStringLiteral("KEY"), QStringLiteral("v")},
        {mark + QStringLiteral("SECTION"), QStringLiteral("KEY"), mark},
    };
    // Each case runs on an empty file and on one with its own BOM and CRLF lines.
    for (const QByteArray& file : {QByteArray(), QByteArray("\xEF\xBB\xBF[CONFIG]\r\nA=1\r\n")}) {
        for (const auto& c : cases) {
            IniDocument document(file);
            ASSERT_TRUE(document.SetValue(c.section, c.key, c.value));
            EXPECT_EQ(document.Value(c.section, c.key), c.value);
            // Parsing the written bytes must give the same value, and the original bytes must
            // remain the prefix of what is written.
            const IniDocument reread(document.Content());
            EXPECT_EQ(reread.Value(c.section, c.key), c.value);
            EXPECT_TRUE(reread.Content().startsWith(file));
        }
    }
    // The file's own mark is still no part of the first line.
    EXPECT_EQ(IniDocument("\xEF\xBB\xBF[CONFIG]\nA=1\n").Value("CONFIG", "A"), QStringLiteral("1"));
}

// A last line without its line break that ends in "\r" becomes a "\r\n"
// line once a line follows it: every edit must read back the same from the
// written file as from the document, and other keys keep their values.
TEST(IniDocumentTest, LastLineEndingInACarriageReturnReadsBackTheSame) {
    // The file's bytes, and the place where SetValue writes "v ", whose trailing space must also
    // survive.
    const struct {
        QByteArray file;
        const char* section;
        const char* key;
    } cases[] = {
        {"\n[OPTION\r", "OPTION", "KEY"},      // found by the fuzzer
        {"[OPTION]\r", "OPTION", "KEY"},       // a key after the header
        {"[OPTION]\nA=1\r", "OPTION", "KEY"},  // after another key
        {"[OPTION]\nA=1\r", "OTHER", "KEY"},   // a new section after it
        {"[OPTION]\r\nA=1\r", "OPTION", "KEY"},
        {"[OPTION]\nA=1\r", "OPTION", "A"},  // the line itself replaced
    };
    // The edited document and one parsed from its Content() must agree on the new key, on OPTION/A
    // and on Content() itself. For "[OPTION]\nA=1\r", adding KEY puts a line after "A=1\r", and A
    // must still read back as the document reads it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toPercentEncoding().constData());
        IniDocument document(c.file);
        ASSERT_TRUE(document.SetValue(c.section, c.key, QStringLiteral("v ")));
        const IniDocument reread(document.Content());
        EXPECT_EQ(document.Value(c.section, c.key), QStringLiteral("v "));
        EXPECT_EQ(reread.Value(c.section, c.key), QStringLiteral("v "));
        EXPECT_EQ(reread.Value("OPTION", "A"), document.Value("OPTION", "A"));
        EXPECT_EQ(reread.Content(), document.Content());
    }
}

}  // namespace
}  // namespace quillon::test
