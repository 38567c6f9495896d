/*
 * Tests the custom-name file from raw bytes up to the contact model. Parsing turns bytes into a
 * CustomNameMap. Writing produces UTF-16LE text that starts with a byte order mark and has CRLF
 * lines. CustomNameFilePath builds one file per account and refuses any account that could leave
 * the folder. The model tests use ContactFixture's folder (Dir()), its config and its model, with
 * the file named after the signed-in account plus ".txt". Several tests check that a failing write
 * (missing folder, size limit) leaves the stored file and the in-memory names as they were.
 */
#include <QDir>
#include <QFile>
#include <QStringEncoder>

#include "contacts/CustomNameFile.h"
#include "tests/contacts/ContactTestFixture.h"
#include "tests/platform/FileSizeLimit.h"
#include "tests/support/TestUtil.h"

using namespace quillon;
using namespace quillon::test;

namespace {

// Puts the FF FE byte order mark in front of the UTF-16LE encoding of the text, which is the form
// SerializeCustomNames is expected to write. For example, "a" gives the bytes FF FE 61 00.
QByteArray Utf16File(const QString& text) {
    QStringEncoder encoder(QStringConverter::Utf16LE);
    return QByteArray("\xFF\xFE", 2) + QByteArray(encoder.encode(text));
}

// Truncates any existing file. The QFile destructor closes the file, so its bytes are on disk
// before the caller reads them. A failed open returns only from this helper, and the calling test
// then fails on its own checks.
void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Each case feeds its bytes straight to ParseCustomNames. The cases cover both encodings (UTF-16
// with its mark, UTF-8 without one), optional quotes, mixed line endings, and the rules for
// skipping and overriding lines.
TEST(CustomNameFileTest, ParsingTable) {
    struct Case {
        const char* what;
        QByteArray bytes;
        CustomNameMap names;
    };
    const CustomNameMap kimAndLee = {{"kim@x", "Boss Kim"}, {"lee@x", "이 대리"}};
    // The UTF-8 case has to decode its bytes as UTF-8 to equal kimAndLee. In the odd-trailing-byte
    // case, a half code unit follows complete text; the line before it must still be kept.
    const Case cases[] = {
        {"plain UTF-16", Utf16File("kim@x=Boss Kim\r\nlee@x=이 대리\r\n"), kimAndLee},
        {"quoted UTF-16", Utf16File("\"kim@x\"=\"Boss Kim\"\r\n\"lee@x\"=\"이 대리\"\r\n"),
         kimAndLee},
        {"ANSI (UTF-8) without mark, bare LF and CR runs",
         QByteArray("kim@x=Boss Kim\n\r\n\r\rlee@x=\xEC\x9D\xB4 \xEB\x8C\x80\xEB\xA6\xAC"),
         kimAndLee},
        {"empty keys and values are skipped",
         Utf16File("=nobody\r\nkim@x=\r\n\"\"=\"\"\r\nlee@x\r\nok@x=fine\r\n"),
         {{"ok@x", "fine"}}},
        {"a later line wins", Utf16File("kim@x=First\r\nkim@x=Second\r\n"), {{"kim@x", "Second"}}},
        {"an equals sign inside the name stays", Utf16File("kim@x=a=b\r\n"), {{"kim@x", "a=b"}}},
        {"text after a closing quote is dropped",
         Utf16File("\"kim@x\"=\"Boss\" tail\r\n"),
         {{"kim@x", "Boss"}}},
        {"mark only", QByteArray("\xFF\xFE", 2), {}},
        {"odd trailing byte", Utf16File("kim@x=K") + 'x', {{"kim@x", "K"}}},
        {"no line break at the end", Utf16File("kim@x=Boss Kim"), {{"kim@x", "Boss Kim"}}},
    };
    for (const Case& c : cases) {
        CustomNameMap names;
        // The map starts empty for each case, so the result comes only from this case's bytes.
        ParseCustomNames(c.bytes, names);
        EXPECT_EQ(names, c.names) << c.what;
    }
}

// The input lists lee before kim, but the expected output writes kim first. So the serializer
// follows the map's key order, not the order in which names were given.
TEST(CustomNameFileTest, WrittenFormatIsMarkedUtf16LinesInKeyOrder) {
    const CustomNameMap names = {{"lee@x", "이 대리"}, {"kim@x", "Boss Kim"}};
    EXPECT_EQ(SerializeCustomNames(names), Utf16File("kim@x=Boss Kim\r\nlee@x=이 대리\r\n"));
}

// Found by fuzzing: an account starting with U+FEFF lost it (and its name) when
// it came first in the file.
TEST(CustomNameFileTest, AnAccountStartingWithAByteOrderMarkSurvivesWritingAndReading) {
    // U+FEFF is the byte order mark character. Written first, such an account sits right after the
    // file's own mark. The round trip holds only if the reader treats just that one leading mark
    // as a mark. The second map also covers an account made of the mark alone and one that starts
    // with two marks.
    const QString mark(QChar(0xFEFF));
    for (const CustomNameMap& names :
         {CustomNameMap{{mark + "kim@x", "Boss Kim"}},
          CustomNameMap{{mark, "mark"}, {mark + mark + "lee@x", "이 대리"}}}) {
        CustomNameMap read;
        ParseCustomNames(SerializeCustomNames(names), read);
        EXPECT_EQ(read, names);
    }
}

// A valid account gives folder + "/" + account + ".txt", and a trailing slash on the folder is not
// doubled. Every listed account gets an empty path, even "x..y", which contains ".." without
// climbing.
TEST(CustomNameFileTest, AccountsThatCouldLeaveTheFolderAreRefused) {
    EXPECT_EQ(CustomNameFilePath("/d", "me@x.test"), "/d/me@x.test.txt");
    EXPECT_EQ(CustomNameFilePath("/d/", "me@x.test"), "/d/me@x.test.txt");
    for (const char* account :
         {"", "../evil", "..", "a/b", "/etc/passwd", "a\\..\\b", "a\\b", "x..y", "a\nb", "a\tb"})
        EXPECT_TRUE(CustomNameFilePath("/d", QString::fromLatin1(account)).isEmpty()) << account;
}

class CustomNameModelTest : public ContactFixture {};

// The name with a line break comes back as "line  break", with each of CR and LF turned into a
// blank, so a name cannot start a new line in the file. The later LST event then picks up the
// loaded custom name for the new lee record.
TEST_F(CustomNameModelTest, SavedNamesComeBackInTheNextSession) {
    model.SetCustomName("kim@x.test", QStringLiteral("Boss Kim"));
    model.SetCustomName("lee@x.test", QStringLiteral("이 대리"));
    model.SetCustomName("two@x.test", QStringLiteral("line\r\nbreak"));
    ASSERT_TRUE(model.SaveCustomNames("me@x.test"));
    model.Clear();
    EXPECT_TRUE(model.CustomNames().empty());

    ASSERT_TRUE(model.LoadCustomNames("me@x.test"));
    EXPECT_EQ(model.CustomNames(), (CustomNameMap{{"kim@x.test", "Boss Kim"},
                                                  {"lee@x.test", "이 대리"},
                                                  {"two@x.test", "line  break"}}));
    model.ApplySessionEvent(EV("LST"), QStringLiteral("lee@x.test Lee 11 0"));
    EXPECT_EQ(model.Find("lee@x.test")->customName, "이 대리");
}

// With no names in the model, SaveCustomNames returns false and no file is created.
TEST_F(CustomNameModelTest, NothingIsWrittenWithoutNames) {
    EXPECT_FALSE(model.SaveCustomNames("me@x.test"));
    EXPECT_FALSE(QFile::exists(Dir() + "/me@x.test.txt"));
}

// In kNameType 0, LoadCustomNames reads nothing and returns false. Saving still merges, so the
// stored kim entry survives next to the new lee entry.
TEST_F(CustomNameModelTest, FriendlyNameModeDoesNotLoadNorLoseStoredNames) {
    WriteAll(Dir() + "/me@x.test.txt", Utf16File("kim@x.test=Boss\r\n"));
    SetConfig(Key::kNameType, 0);
    EXPECT_FALSE(model.LoadCustomNames("me@x.test"));
    EXPECT_TRUE(model.CustomNames().empty());

    // A name given in this session joins the stored ones instead of replacing them.
    model.SetCustomName("lee@x.test", QStringLiteral("Lee"));
    ASSERT_TRUE(model.SaveCustomNames("me@x.test"));
    EXPECT_EQ(ReadAll(Dir() + "/me@x.test.txt"),
              Utf16File("kim@x.test=Boss\r\nlee@x.test=Lee\r\n"));
}

// After a successful load, saving writes exactly the model's map. The cleared old entry
// disappears, and the bare UTF-8 file comes back as marked UTF-16.
TEST_F(CustomNameModelTest, LoadedSessionWritesItsOwnTable) {
    WriteAll(Dir() + "/me@x.test.txt", "kim@x.test=Boss\nold@x.test=Old\n");
    ASSERT_TRUE(model.LoadCustomNames("me@x.test"));
    model.SetCustomName("old@x.test", QString());
    model.SetCustomName("kim@x.test", QStringLiteral("Chief"));
    ASSERT_TRUE(model.SaveCustomNames("me@x.test"));
    EXPECT_EQ(ReadAll(Dir() + "/me@x.test.txt"), Utf16File("kim@x.test=Chief\r\n"));
}

// Each hostile account has to fail both save and load. Afterwards no file with "evil" in its name
// is in the parent folder, and the inner folder is still empty.
TEST_F(CustomNameModelTest, HostileAccountNeverWritesOutsideTheFolder) {
    const QString inner = Dir() + "/inner";
    ASSERT_TRUE(QDir().mkpath(inner));
    model.SetCustomNameDir(inner);
    model.SetCustomName("kim@x.test", QStringLiteral("Boss"));
    for (const char* account : {"../evil", "..", "sub/evil", "..\\evil"}) {
        EXPECT_FALSE(model.SaveCustomNames(QString::fromLatin1(account))) << account;
        EXPECT_FALSE(model.LoadCustomNames(QString::fromLatin1(account))) << account;
    }
    EXPECT_EQ(
        QDir(Dir()).entryList(QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden).filter("evil"),
        QStringList());
    EXPECT_TRUE(QDir(inner).entryList(QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

// Saving into a folder that does not exist fails, and the folder is not created.
TEST_F(CustomNameModelTest, UnwritableFolderFailsWithoutTouchingAnything) {
    model.SetCustomNameDir(Dir() + "/missing");
    model.SetCustomName("kim@x.test", QStringLiteral("Boss"));
    EXPECT_FALSE(model.SaveCustomNames("me@x.test"));
    EXPECT_FALSE(QDir(Dir() + "/missing").exists());
}

// A model that is never reset, as after a crash: a new one reads the file.
TEST_F(CustomNameModelTest, NamesGivenOrClearedSurviveACrash) {
    WriteAll(Dir() + "/me@x.test.txt", Utf16File("kim@x.test=Boss\r\nold@x.test=Old\r\n"));
    struct Step {
        const char* account;
        const char* name;
        CustomNameMap expected;
    };
    const std::vector<Step> steps = {
        {"lee@x.test",
         "이 대리",
         {{"kim@x.test", "Boss"}, {"lee@x.test", "이 대리"}, {"old@x.test", "Old"}}},
        {"old@x.test", "", {{"kim@x.test", "Boss"}, {"lee@x.test", "이 대리"}}},
        {"kim@x.test", "Chief", {{"kim@x.test", "Chief"}, {"lee@x.test", "이 대리"}}},
        {"kim@x.test", "", {{"lee@x.test", "이 대리"}}},
        // The last one cleared: nothing comes back.
        {"lee@x.test", "", {}},
    };
    for (const int nameType : {1, 0}) {
        SCOPED_TRACE(nameType);
        // The file is rewritten so the second pass starts from the same two entries, after the
        // first pass emptied it.
        WriteAll(Dir() + "/me@x.test.txt", Utf16File("kim@x.test=Boss\r\nold@x.test=Old\r\n"));
        SetConfig(Key::kNameType, nameType);
        model.LoadCustomNames("me@x.test");
        for (const Step& step : steps) {
            SCOPED_TRACE(step.account);
            model.SetCustomName(step.account, QString::fromUtf8(step.name));
            CustomNameMap stored;
            ASSERT_TRUE(ReadCustomNameFile(Dir() + "/me@x.test.txt", stored));
            EXPECT_EQ(stored, step.expected);
        }
        model.Clear();
    }
}

// With no load, the model has no account, so SetCustomName leaves the file alone. The clear
// reaches disk only through SaveCustomNames, which returns true even though the map is now empty.
TEST_F(CustomNameModelTest, ClearingTheLastNameIsSavedAtTheReset) {
    const QString path = Dir() + "/me@x.test.txt";
    WriteAll(path, Utf16File("kim@x.test=Boss\r\n"));
    // The model does not know the signed-in account yet: only the reset saves.
    model.SetCustomName("kim@x.test", QString());
    EXPECT_EQ(ReadAll(path), Utf16File("kim@x.test=Boss\r\n"));
    ASSERT_TRUE(model.SaveCustomNames("me@x.test"));
    model.Clear();
    ASSERT_TRUE(model.LoadCustomNames("me@x.test"));
    EXPECT_TRUE(model.CustomNames().empty());
}

// FileSizeLimit caps how large a file may grow, and room climbs from 0. While the write fails, the
// file keeps its old bytes, no temporary file remains, and the model still holds the new name. The
// name alternates on room % 2, so each pass is a real change.
TEST_F(CustomNameModelTest, AFullDiskAtAnyByteKeepsTheFileAndTheNames) {
    const QString path = Dir() + "/me@x.test.txt";
    const QByteArray before = Utf16File("kim@x.test=Boss\r\n");
    WriteAll(path, before);
    ASSERT_TRUE(model.LoadCustomNames("me@x.test"));
    rlim_t room = 0;
    for (;; ++room) {
        ASSERT_LT(room, 10000u);
        {
            FileSizeLimit limit(room);
            ASSERT_TRUE(limit.Active());
            model.SetCustomName("lee@x.test", QStringLiteral("이 대리 %1").arg(room % 2));
        }
        // The first room that is large enough for the whole new file changes it; that ends the
        // loop.
        if (ReadAll(path) != before)
            break;
        EXPECT_EQ(model.LookUpCustomName("lee@x.test"), QStringLiteral("이 대리 %1").arg(room % 2));
        EXPECT_EQ(QDir(Dir()).entryList(QDir::Files | QDir::Hidden), QStringList{"me@x.test.txt"});
    }
    // The write therefore succeeds exactly when the limit equals the new file's size. Every room
    // from 0 up to that size minus 1 failed.
    EXPECT_EQ(room, rlim_t(ReadAll(path).size()));
    CustomNameMap stored;
    ASSERT_TRUE(ReadCustomNameFile(path, stored));
    EXPECT_EQ(stored, (CustomNameMap{{"kim@x.test", "Boss"},
                                     {"lee@x.test", QStringLiteral("이 대리 %1").arg(room % 2)}}));
}

// Loading removes the leftover temporary file that belongs to this account's file. The leftover
// for another account's file is left alone.
TEST_F(CustomNameModelTest, ReadingTheFileRemovesInterruptedWrites) {
    WriteAll(Dir() + "/me@x.test.txt", Utf16File("kim@x.test=Boss\r\n"));
    WriteAll(Dir() + "/me@x.test.txt.quillon-tmp.q1W2e3", QByteArray("\xFF\xFE", 2));
    WriteAll(Dir() + "/other@x.test.txt.quillon-tmp.q1W2e3", QByteArray("\xFF\xFE", 2));
    ASSERT_TRUE(model.LoadCustomNames("me@x.test"));
    EXPECT_EQ(model.LookUpCustomName("kim@x.test"), "Boss");
    EXPECT_EQ(QDir(Dir()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{"me@x.test.txt", "other@x.test.txt.quillon-tmp.q1W2e3"}));
}

}  // namespace
