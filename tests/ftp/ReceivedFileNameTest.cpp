/*
 * Tests that SafeReceivedName turns any offered file name into one path component of at most 240
 * UTF-8 bytes, and that NumberedName puts an attempt number between the base and extension that
 * SplitReceivedName finds. The first test checks exact results. It then checks, for every case,
 * the rules that hold whatever came in: no separator, never "." or "..", and still room for a
 * "[99]" suffix.
 */
#include "ftp/ReceivedFileName.h"

#include <gtest/gtest.h>

namespace quillon {
namespace {

struct SafeNameCase {
    QString offered;
    QString expected;
};

TEST(ReceivedFileName, OfferedNamesBecomeOneSafeComponent) {
    const QString longBase(300, u'a');
    const QString hangul = QString(100, QChar(0xAC00));  // 3 bytes each in UTF-8
    QString emoji;
    for (int i = 0; i < 100; ++i)
        emoji += QString::fromUtf8("\xF0\x9F\x98\x80");  // a surrogate pair, 4 bytes

    // Long names are cut on whole characters. 236 ASCII bytes plus ".txt" is exactly 240. 78
    // three-byte characters plus ".txt" is 238, because a 79th would make 241. 59 four-byte
    // characters give 236 + 4, and left() takes 118 UTF-16 units because each one is a pair.
    const SafeNameCase cases[] = {
        {"report.txt", "report.txt"},
        {QString::fromUtf8("사진 모음.jpg"), QString::fromUtf8("사진 모음.jpg")},
        {".profile", ".profile"},
        {"../../etc/passwd", "passwd"},
        {"/etc/shadow", "shadow"},
        {"..\\..\\boot.ini", "boot.ini"},
        {"C:\\x\\a.txt", "a.txt"},
        {"C:a.txt", "a.txt"},
        {"dir/", "file"},
        {"", "file"},
        {".", "file"},
        {"..", "file"},
        {"...", "file"},
        {"  ..  ", "file"},
        {QString::fromUtf8("a\nb\r\t.txt"), "ab.txt"},
        {QStringLiteral("a") + QChar(0) + QStringLiteral("/b.txt"), "b.txt"},
        {QString::fromUtf8("\x1B[31m.txt"), "[31m.txt"},
        {QString::fromUtf8("invoice\u202Etxt.exe"), "invoicetxt.exe"},
        {" spaced name.txt ", "spaced name.txt"},
        // Shortened to 240 UTF-8 bytes, the extension kept.
        {longBase + ".txt", QString(236, u'a') + ".txt"},
        {hangul + ".txt", QString(78, QChar(0xAC00)) + ".txt"},
        {emoji + ".png", emoji.left(59 * 2) + ".png"},
        // An "extension" too long to keep is cut like the rest.
        {"a." + longBase, "a." + QString(238, u'a')},
    };
    for (const SafeNameCase& c : cases) {
        SCOPED_TRACE(c.offered.toStdString());
        const QString safe = SafeReceivedName(c.offered);
        EXPECT_EQ(safe, c.expected);
        // Whatever came in: one component that stays one with a number added.
        EXPECT_FALSE(safe.contains(u'/'));
        EXPECT_FALSE(safe.contains(u'\\'));
        EXPECT_NE(safe, ".");
        EXPECT_NE(safe, "..");
        // A shortened name of 240 bytes plus the four bytes of "[99]" makes 244, so numbering
        // never takes a name past 255 bytes.
        EXPECT_LE(NumberedName(SplitReceivedName(safe), 99).toUtf8().size(), 255);
    }
}

TEST(ReceivedFileName, NumbersGoBetweenBaseAndExtension) {
    struct Case {
        QString name;
        int attempt;
        QString expected;
    };
    // Attempt 0 leaves the name as it is. Only the last dot splits, so "a.tar.gz" gets its number
    // before ".gz", and ".profile" counts as having no extension. Percent signs come through as
    // literal text.
    const Case cases[] = {
        {"report.txt", 0, "report.txt"},
        {"report.txt", 1, "report[1].txt"},
        {"report.txt", 99, "report[99].txt"},
        {"a.tar.gz", 2, "a.tar[2].gz"},
        {"README", 1, "README[1]"},
        {".profile", 1, ".profile[1]"},
        {"a.", 1, "a[1]."},
        {"50%2 off%1.txt", 3, "50%2 off%1[3].txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(NumberedName(SplitReceivedName(c.name), c.attempt), c.expected);
    }
}

}  // namespace
}  // namespace quillon
