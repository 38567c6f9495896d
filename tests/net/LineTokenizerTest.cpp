/*
 * Checks LineTokenizer splitting and the wire-text helpers for encoding names and reading numbers.
 */
#include <gtest/gtest.h>

#include "net/LineTokenizer.h"
#include "net/WireText.h"

using namespace quillon;

TEST(LineTokenizerTest, SplitsWordsAndTakesTheRest) {
    LineTokenizer line("ILN 7  NLN a@b.c  My%20Name \r\n");
    EXPECT_EQ(line.NextToken(), "ILN");
    EXPECT_EQ(line.NextToken(), "7");
    // Empty separators return the rest of the line verbatim, including blanks and the CRLF.
    EXPECT_EQ(line.NextToken(""), "NLN a@b.c  My%20Name \r\n");
    EXPECT_EQ(line.NextToken(), "");
    EXPECT_TRUE(line.AtEnd());
}

TEST(LineTokenizerTest, OnlySeparatorsLeftGivesEmptyToken) {
    // Leading separators are skipped; with nothing after them the token is empty.
    LineTokenizer line("  \r\n ");
    EXPECT_EQ(line.NextToken(), "");
    EXPECT_TRUE(line.AtEnd());
    LineTokenizer header("Content-Type: text/plain; charset=UTF-8\r\nX: 1");
    EXPECT_EQ(header.NextToken(": "), "Content-Type");
    EXPECT_EQ(header.NextToken("\r\n"), "text/plain; charset=UTF-8");
    EXPECT_EQ(header.NextToken(": "), "X");
}

TEST(WireTextTest, NamesAndNumbers) {
    EXPECT_EQ(EncodeName(QStringLiteral("내 친구 A")), QStringLiteral("내%20친구%20A").toUtf8());
    // Only a complete "%20" is decoded; the truncated "%2" stays.
    EXPECT_EQ(DecodeSpaces(QStringLiteral("a%20b%2")), QStringLiteral("a b%2"));
    struct {
        QByteArray text;
        int value;
    } cases[] = {{"12abc", 12}, {"abc", 0}, {"  -7", -7}, {"", 0}, {"99999999999", 2147483647}};
    for (const auto& c : cases)
        EXPECT_EQ(LeadingInt(c.text), c.value) << c.text.constData();
}
