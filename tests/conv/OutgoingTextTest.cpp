#include <gtest/gtest.h>

#include "conv/MessageFormat.h"
#include "conv/OutgoingText.h"
#include "tests/conv/ConversationFixture.h"

using namespace quillon;
using quillon::test::TahomaFont;

namespace {

QString Repeat(const QString& unit, int count) {
    return unit.repeated(count);
}

QString WithBreak(int length, int at, QChar lineBreak = QLatin1Char('\n')) {
    QString text(length, QLatin1Char('a'));
    text[at] = lineBreak;
    return text;
}

struct CutCase {
    const char* name;
    QString text;
    std::vector<qsizetype> lengths;
};

void PrintTo(const CutCase& c, std::ostream* os) {
    *os << c.name;
}

class CutTest : public ::testing::TestWithParam<CutCase> {};

// Every piece fits one message, none ends inside a surrogate pair, and the
// pieces join back to the text.
void ExpectSound(const QString& text, const QStringList& pieces, const MessageRecord& font) {
    EXPECT_EQ(pieces.join(QString()), text);
    for (const QString& piece : pieces) {
        MessageRecord message = font;
        message.text = piece;
        EXPECT_LE(piece.size(), kMaxMessageChars);
        EXPECT_LE(TextPayload(message).size(), kMaxMessagePayload);
        EXPECT_FALSE(piece.back().isHighSurrogate());
        EXPECT_FALSE(piece.front().isLowSurrogate());
    }
}

}  // namespace

TEST_P(CutTest, Lengths) {
    const CutCase& c = GetParam();
    const QStringList pieces = CutOutgoingText(c.text, TahomaFont());
    std::vector<qsizetype> lengths;
    for (const QString& piece : pieces)
        lengths.push_back(piece.size());
    EXPECT_EQ(lengths, c.lengths);
    ExpectSound(c.text, pieces, TahomaFont());
}

INSTANTIATE_TEST_SUITE_P(
    Table, CutTest,
    ::testing::Values(
        CutCase{"Empty", QString(), {}},
        CutCase{"ShortWithBreaksStaysWhole", QStringLiteral("one\ntwo\nthree"), {13}},
        CutCase{"Exactly1024", Repeat("a", 1024), {1024}},
        CutCase{"Ascii2500", Repeat("a", 2500), {1024, 1024, 452}},
        CutCase{"BreakAt900", WithBreak(2500, 900), {901, 1024, 575}},
        // The rule holds for the last piece as well: a short remainder with a
        // line break is cut after it.
        CutCase{"RemainderCutAgain", WithBreak(1500, 1200), {1024, 177, 299}},
        CutCase{"BreakAsLastCharacterAllowed", WithBreak(2000, 1023), {1024, 976}},
        CutCase{"BreakJustBeyondTheLimit", WithBreak(2000, 1024), {1024, 1, 975}},
        CutCase{"LoneCarriageReturn", WithBreak(2000, 500, QLatin1Char('\r')), {501, 1024, 475}},
        // A CR that an LF follows is not a break of its own: cut after the LF.
        CutCase{"CrLfCutAfterLf",
                QString(Repeat("a", 499) + "\r\n" + Repeat("a", 1499)),
                {501, 1024, 475}},
        // 1023 letters and an emoji: the 1024th unit is half of a pair.
        CutCase{
            "PairNeverSplit", QString(Repeat("a", 1023) + QStringLiteral("😀") + "bc"), {1023, 4}},
        // 3 bytes each: the payload limit cuts long before 1024 characters.
        CutCase{"KoreanShortButTooManyBytes", Repeat(QStringLiteral("가"), 600), {517, 83}},
        // The second break is within 1024 characters but beyond the bytes
        // allowed: the cut comes after the first.
        CutCase{
            "KoreanCutAfterTheLastBreakInsideTheBudget",
            QString(Repeat(QStringLiteral("가"), 200) + "\n" + Repeat(QStringLiteral("가"), 400) +
                    "\n" + Repeat(QStringLiteral("가"), 300)),
            {201, 401, 300}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CutOutgoingText, LongKoreanAndEmojiTextsFitTheSwitchboardAndJoinBack) {
    const QString korean = Repeat(QStringLiteral("한"), 2000);
    const QStringList pieces = CutOutgoingText(korean, TahomaFont());
    EXPECT_EQ(pieces.size(), 4);
    ExpectSound(korean, pieces, TahomaFont());

    // Four bytes per pair, and a font line with a long non-ASCII face.
    MessageRecord font = TahomaFont();
    font.fontName = QStringLiteral("맑은%20고딕").repeated(10);
    font.effects = QStringLiteral("BIUS");
    font.colour = 0xffffff;
    const QString emoji = Repeat(QStringLiteral("😀"), 900) + Repeat(QStringLiteral("x😀"), 300);
    ExpectSound(emoji, CutOutgoingText(emoji, font), font);
}
