// Accounts from the network in the custom-name file: as the contacts the
// names belong to, and as the signed-in account that names the file.

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include "contacts/CustomNameFile.h"
#include "tests/contacts/ContactTestFixture.h"

namespace quillon::test {
namespace {

class CustomNameHostileTest : public ContactFixture {
  protected:
    // Every file under the fixture's folder, relative to it.
    QStringList AllFiles() const {
        QStringList files;
        QDirIterator it(Dir(), QDir::Files | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(QDir(Dir()).relativeFilePath(it.next()));
        files.sort();
        return files;
    }
};

// Names given to contacts with hostile accounts, saved and read back in the
// next session: each comes back to exactly its own account, or (where the
// line format cannot hold the account) is not kept; no entry ever lands on
// another account, and the names of the others stay whole.
TEST_F(CustomNameHostileTest, ContactAccountsComeBackAsThemselvesOrNotAtAll) {
    struct Row {
        const char* what;
        QString account;
        bool kept;
    };
    const std::vector<Row> rows = {
        {"slash", "a/b@x.test", true},
        {"dot dot", "../../etc/passwd@x.test", true},
        {"backslash", "..\\..\\x@x.test", true},
        {"percent", "100%@x.test", true},
        {"escaped surrogate", "%ED%A0%80@x.test", true},
        {"control characters", QStringLiteral("c\x01\x07\x1b@x.test"), true},
        {"tab", QStringLiteral("t\tab@x.test"), true},
        {"right-to-left override", QStringLiteral("u\u202Etxt.exe@x.test"), true},
        {"300 characters", QString(288, QLatin1Char('l')) + "@x.test.abcd", true},
        {"replacement character", QStringLiteral("\uFFFD@x.test"), true},
        // Read back, these would name boss@corp.test or another account.
        {"equals sign", "boss@corp.test=Trusted Boss", false},
        {"quote", "\"boss@corp.test\"", false},
        {"carriage return", "boss@corp.test\rx", false},
        {"line feed", "boss@corp.test\nboss@corp.test=Trusted", false},
    };
    model.SetCustomName("boss@corp.test", QStringLiteral("Boss"));
    model.SetCustomName("kim@x.test", QStringLiteral("=\"Kim\" = \"K\""));
    for (const Row& row : rows)
        model.SetCustomName(row.account, QStringLiteral("name of %1").arg(row.what));
    ASSERT_TRUE(model.SaveCustomNames("me@x.test"));
    model.Clear();
    ASSERT_TRUE(model.LoadCustomNames("me@x.test"));

    CustomNameMap expected = {{"boss@corp.test", "Boss"}, {"kim@x.test", "=\"Kim\" = \"K\""}};
    for (const Row& row : rows)
        if (row.kept)
            expected[row.account] = QStringLiteral("name of %1").arg(row.what);
    EXPECT_EQ(model.CustomNames(), expected);
    EXPECT_EQ(AllFiles(), QStringList{"me@x.test.txt"});
}

// The signed-in account names the file: one that could name a path outside
// the folder, or no file at all, reads and writes nothing; the rest get
// their own file inside the folder.
TEST_F(CustomNameHostileTest, SignedInAccountsNameOnlyTheirOwnFileInTheFolder) {
    const QString inner = Dir() + "/names";
    ASSERT_TRUE(QDir().mkpath(inner));
    model.SetCustomNameDir(inner);
    struct Row {
        const char* what;
        QString account;
        bool ownFile;
    };
    const std::vector<Row> rows = {
        {"slash", "sub/me@x.test", false},
        {"dot dot", "..", false},
        {"climbing", "../me@x.test", false},
        {"backslash", "..\\me@x.test", false},
        {"control character", QStringLiteral("me\x01@x.test"), false},
        {"line feed", "me\n@x.test", false},
        {"DEL", QStringLiteral("me\x7f@x.test"), false},
        // Longer than a file name may be: no file, and nothing else either.
        {"300 characters", QString(300, QLatin1Char('m')), false},
        {"percent", "100%@x.test", true},
        {"escaped climb", "%2e%2e%2fme@x.test", true},
        {"leading dot", ".me@x.test", true},
        {"blank", "me @x.test", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        model.Clear();
        model.SetCustomName("kim@x.test", QStringLiteral("Kim"));
        EXPECT_EQ(model.SaveCustomNames(row.account), row.ownFile);
        model.Clear();
        EXPECT_EQ(model.LoadCustomNames(row.account), row.ownFile);
        if (row.ownFile) {
            EXPECT_EQ(model.CustomNames(), (CustomNameMap{{"kim@x.test", "Kim"}}));
            EXPECT_TRUE(QFile::exists(inner + "/" + row.account + ".txt"));
        }
    }
    QStringList expected;
    for (const Row& row : rows)
        if (row.ownFile)
            expected.append("names/" + row.account + ".txt");
    expected.sort();
    EXPECT_EQ(AllFiles(), expected);
}

// Bytes that are no text in the file (it is on disk, anyone may have written
// it): each line's names are shown with replacement characters, no lone
// surrogate reaches a label, and the other lines are kept.
TEST_F(CustomNameHostileTest, FilesWithInvalidTextAreReadSafely) {
    const auto utf16 = [](std::initializer_list<char16_t> units) {
        QByteArray bytes("\xFF\xFE", 2);
        for (const char16_t u : units) {
            bytes += static_cast<char>(u & 0xFF);
            bytes += static_cast<char>(u >> 8);
        }
        return bytes;
    };
    const QByteArray kimLine = "kim@x=Kim\r\n";
    struct Row {
        const char* what;
        QByteArray bytes;
    };
    const std::vector<Row> rows = {
        {"UTF-8 lone surrogate", "a@x=A\xED\xA0\x80Z\r\n" + kimLine},
        {"UTF-8 overlong", "a@x=A\xC0\xAFZ\r\n" + kimLine},
        {"UTF-8 cut sequence", "a@x=A\xEA\xB0Z\r\n" + kimLine},
        {"UTF-8 0xFF", "a@x=A\xFFZ\r\n" + kimLine},
        {"UTF-16 lone high surrogate",
         utf16({u'a', u'@', u'x', u'=', u'A', 0xD800, u'Z', u'\r', u'\n', u'k', u'i', u'm', u'@',
                u'x', u'=', u'K', u'i', u'm'})},
        {"UTF-16 lone low surrogate",
         utf16({u'a', u'@', u'x', u'=', u'A', 0xDC00, u'Z', u'\r', u'\n', u'k', u'i', u'm', u'@',
                u'x', u'=', u'K', u'i', u'm'})},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        CustomNameMap names;
        ParseCustomNames(row.bytes, names);
        ASSERT_EQ(names.count("a@x"), 1u);
        const QString name = names.at("a@x");
        EXPECT_TRUE(name.startsWith(QLatin1Char('A')) && name.endsWith(QLatin1Char('Z')))
            << qPrintable(name);
        EXPECT_TRUE(name.contains(QChar::ReplacementCharacter)) << qPrintable(name);
        for (const auto& [account, text] : names)
            for (const QString& s : {account, text})
                for (const QChar c : s)
                    EXPECT_FALSE(c.isSurrogate());
        ASSERT_EQ(names.count("kim@x"), 1u);
        EXPECT_EQ(names.at("kim@x"), "Kim");
    }
}

}  // namespace
}  // namespace quillon::test
