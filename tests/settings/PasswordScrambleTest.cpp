/*
 * Checks that ScramblePassword turns text into one line of Base64 and that UnscramblePassword with
 * the same key gives the text back. Key bytes are reused every six bytes, and a different key
 * gives a different stored form. A case table fixes the exact results DecodeBase64 gives for
 * padded, spaced, short or damaged input.
 */
#include "settings/PasswordScramble.h"

#include <gtest/gtest.h>
#include "tests/settings/SettingsTestFixture.h"

#include <QRegularExpression>

namespace quillon::test {
namespace {

const QByteArray kKey("\x00\x1B\x21\x4A\x5C\x6F", 6);
const QByteArray kOtherKey("\x00\x1B\x21\x4A\x5C\x70", 6);

TEST(PasswordScrambleTest, RoundTripsAsOneLineOfBase64) {
    // Anchored at both ends, so a line break, or padding anywhere but the end, fails the match.
    // The empty string also matches, which covers the empty QString case.
    const QRegularExpression base64(QStringLiteral("^[A-Za-z0-9+/]*={0,2}$"));
    for (const QString& text :
         {QStringLiteral("user@example.com비밀번호123"),
          QStringLiteral("계정@example.com") + QString(60, QChar(u'암')), QString()}) {
        const QString stored = ScramblePassword(text, kKey);
        EXPECT_TRUE(base64.match(stored).hasMatch()) << stored.toStdString();
        EXPECT_EQ(UnscramblePassword(stored, kKey), text);
        // The one-argument forms must round-trip on their own as well, not only with an explicit
        // key.
        EXPECT_EQ(UnscramblePassword(ScramblePassword(text)), text);
    }
}

TEST(PasswordScrambleTest, KeyBytesRepeatEverySixBytes) {
    const QByteArray key("\x01\x02\x03\x04\x05\x06", 6);
    // "abcdefgh" XOR 01 02 03 04 05 06 01 02 = "``````fj"
    EXPECT_EQ(ScramblePassword(QStringLiteral("abcdefgh"), key), QStringLiteral("YGBgYGBgZmo="));
    EXPECT_EQ(ScramblePassword(QStringLiteral("abc"), QByteArray(6, '\0')), QStringLiteral("YWJj"));
}

TEST(PasswordScrambleTest, AnotherMachineDecodesSomethingElse) {
    const QString text = QStringLiteral("user@example.com비밀번호123");
    const QString stored = ScramblePassword(text, kKey);
    // Keys that differ only in their last byte must still give different stored forms and a
    // different decoded text.
    EXPECT_NE(ScramblePassword(text, kOtherKey), stored);
    EXPECT_NE(UnscramblePassword(stored, kOtherKey), text);
}

TEST(PasswordScrambleTest, DecodesByTheStoredFormsRule) {
    // The table expects space, CR and LF to be skipped, and a tab or any character outside the
    // alphabet to empty the whole result. A trailing group of fewer than four characters is
    // dropped. A pad in third place ends its group after two bytes whatever follows, so "TQ=u"
    // gives "M" and a zero byte.
    const struct {
        const char* name;
        const char* text;
        QByteArray expected;
    } cases[] = {
        {"empty", "", ""},
        {"whole group", "TWFu", "Man"},
        {"one pad", "TWE=", "Ma"},
        {"two pads", "TQ==", "M"},
        {"pad only in third place", "TQ=u", QByteArray("M\0", 2)},
        {"line breaks and spaces skipped", " TW\r\nF u\n", "Man"},
        {"tab is not skipped", "TW\tFu", ""},
        {"short tail ignored", "TWFuTW", "Man"},
        {"fewer than four", "TWF", ""},
        {"groups after padding still decode", "TQ==TWFu", "MMan"},
        {"pad in second place", "T===", ""},
        {"pad in first place", "=AAA", ""},
        {"character outside the alphabet", "TW*u", ""},
        {"non-ASCII character", "TWÄu", ""},
        {"invalid character in ignored tail", "TWFuT*", "Man"},
        {"all sextet values", "+/+/", "\xFB\xFF\xBF"},
    };
    // The last case uses the two highest sextets, 62 ('+') and 63 ('/'): 111110 111111 111110
    // 111111 regroups into the bytes FB FF BF.
    for (const auto& c : cases)
        EXPECT_EQ(DecodeBase64(QString::fromUtf8(c.text)), c.expected) << c.name;
}

}  // namespace
}  // namespace quillon::test
