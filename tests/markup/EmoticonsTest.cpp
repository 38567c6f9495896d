/*
 * Checks CEmoticonTable. Match finds the code that starts at a position, Split cuts a text into
 * plain runs and emoticon runs, and GetCode and HasCode read the table by cell. Match accepts a
 * full code in any case, or a two-character short form: a colon followed by the third character of
 * a code, taking the first cell whose code fits. Split is checked for its output, for covering the
 * text with no gaps or overlaps, and for staying linear on long inputs.
 */
#include <gtest/gtest.h>
#include <QSet>

#include "markup/Emoticons.h"

using namespace quillon;

namespace {

// Cell numbers of the codes the tests use; the codes noted beside them are checked by the table
// test.
constexpr int kSmile = 0;        // ":-)"
constexpr int kHot = 2;          // "(H)"
constexpr int kWink = 4;         // ";-)"
constexpr int kTongue = 5;       // ":-P"
constexpr int kCrying = 9;       // ":'("
constexpr int kSad = 13;         // ":-("
constexpr int kGrin = 15;        // ":-D"
constexpr int kPizza = 30 + 16;  // "(pi)"
constexpr int kBat = 90 + 2;     // ":-["

struct MatchCase {
    const char* name;
    QString text;
    qsizetype position;
    // length is 0 whenever cell is -1.
    int cell;  // -1: no match
    int length;
};

TEST(EmoticonsTest, MatchesCodesAndShortForms) {
    // :( maps to crying because :'( at cell 9 has ( as its third character and comes before :-( at
    // cell 13. Likewise, :i maps to pizza through the i in (pi).
    const MatchCase cases[] = {
        {"full smile", ":-)", 0, kSmile, 3},
        {"short smile", ":)", 0, kSmile, 2},
        {"short grin", ":D", 0, kGrin, 2},
        {"short grin lower case", ":d", 0, kGrin, 2},
        {"short sad is the crying face, listed first", ":(", 0, kCrying, 2},
        {"full sad", ":-(", 0, kSad, 3},
        {"full crying", ":'(", 0, kCrying, 3},
        {"upper-case code", "(H)", 0, kHot, 3},
        {"lower-case code", "(h)", 0, kHot, 3},
        {"four-character code", "(pi)", 0, kPizza, 4},
        {"four-character code, mixed case", "(Pi)", 0, kPizza, 4},
        {"full wink", ";-)", 0, kWink, 3},
        {"wink has no short form", ";)", 0, -1, 0},
        {"colon at the end", "hello:", 5, -1, 0},
        {"open bracket at the end", "(", 0, -1, 0},
        {"code cut by the end of the text", "(p", 0, -1, 0},
        {"code cut short does not fall back to a short form", ":-", 0, -1, 0},
        {"not a starting character", "x:-)", 0, -1, 0},
        {"inside a text", "ok :-P then", 3, kTongue, 3},
        {"bat face, its own code", ":-[", 0, kBat, 3},
        {"bracket without code", "(q)", 0, -1, 0},
        {"position past the end", ":)", 5, -1, 0},
        // The short form takes any code's third character, so four-character
        // codes have one too, and it is found before later full codes.
        {"short form of a four-character code", ":i", 0, kPizza, 2},
        {"short form wins over a later code with that letter", ":S", 0, 11, 2},
        {"Korean after a colon", QString::fromUtf8(":안녕"), 0, -1, 0},
    };
    for (const MatchCase& c : cases) {
        SCOPED_TRACE(c.name);
        const EmoticonMatch m = CEmoticonTable::Match(c.text, c.position);
        EXPECT_EQ(m.cell, c.cell);
        EXPECT_EQ(m.length, c.length);
        // A match converts to true exactly when it found a cell.
        EXPECT_EQ(bool(m), c.cell >= 0);
    }
}

TEST(EmoticonsTest, TableHasItsCodesInTheirCells) {
    EXPECT_EQ(CEmoticonTable::GetCode(kSmile), ":-)");
    EXPECT_EQ(CEmoticonTable::GetCode(kHot), "(H)");
    EXPECT_EQ(CEmoticonTable::GetCode(kPizza), "(pi)");
    EXPECT_EQ(CEmoticonTable::GetCode(4 * 30 + 26), "(au)");
    EXPECT_EQ(CEmoticonTable::GetCode(4 * 30 + 29), "(%)");
    // Cells without a code, and cells out of range on either side, give an empty code.
    EXPECT_EQ(CEmoticonTable::GetCode(1), "");  // an empty cell
    EXPECT_EQ(CEmoticonTable::GetCode(-1), "");
    EXPECT_EQ(CEmoticonTable::GetCode(150), "");

    // Every code is unique and each full code matches its own cell.
    QSet<QString> seen;
    int used = 0;
    // Each used cell's code must be 3 or 4 characters long, unique when case is ignored, and
    // matched back to its own cell over its full length.
    for (int cell = 0; cell < CEmoticonTable::kCells; ++cell) {
        const QString code = CEmoticonTable::GetCode(cell);
        EXPECT_EQ(CEmoticonTable::HasCode(cell), !code.isEmpty());
        if (code.isEmpty())
            continue;
        ++used;
        SCOPED_TRACE(code.toStdString());
        EXPECT_FALSE(seen.contains(code.toUpper()));
        seen.insert(code.toUpper());
        EXPECT_GE(code.size(), 3);
        EXPECT_LE(code.size(), 4);
        const EmoticonMatch m = CEmoticonTable::Match(code, 0);
        EXPECT_EQ(m.cell, cell);
        EXPECT_EQ(m.length, code.size());
    }
    EXPECT_EQ(used, 49);
}

// Renders the runs joined by |, each emoticon as # with its cell and each plain run as the text it
// covers, so a case reads like the split it expects.
QString Describe(QStringView text, const QList<EmoticonRun>& runs) {
    QString out;
    for (const EmoticonRun& r : runs) {
        if (!out.isEmpty())
            out += u'|';
        out += r.isEmoticon() ? QStringLiteral("#%1").arg(r.cell)
                              : text.mid(r.position, r.length).toString();
    }
    return out;
}

TEST(EmoticonsTest, SplitsTextIntoPlainRunsAndEmoticons) {
    struct SplitCase {
        QString text;
        QString expected;
    };
    // In ::) the first colon starts no code and stays plain, and the second colon starts the
    // match; ((h)) keeps the outer brackets as plain text around #2.
    const SplitCase cases[] = {
        {"", ""},
        {"plain", "plain"},
        {":)", "#0"},
        {"hi :) there", "hi |#0| there"},
        {":):-)(h)", "#0|#0|#2"},
        {";) stays", ";) stays"},
        {"ends with a colon:", "ends with a colon:"},
        {QString::fromUtf8("좋아요(Y)(y)!"), QString::fromUtf8("좋아요|#128|#128|!")},
        {"((h))", "(|#2|)"},
        {"::)", ":|#0"},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const QList<EmoticonRun> runs = CEmoticonTable::Split(c.text);
        EXPECT_EQ(Describe(c.text, runs), c.expected);
        // The runs cover the text once, in order.
        qsizetype at = 0;
        // Each run must start where the previous one ended and be non-empty, and together the runs
        // must reach the end of the text.
        for (const EmoticonRun& r : runs) {
            EXPECT_EQ(r.position, at);
            EXPECT_GT(r.length, 0);
            at += r.length;
        }
        EXPECT_EQ(at, c.text.size());
    }
}

TEST(EmoticonsTest, SplitsThousandsOfCodesInOnePass) {
    // A peer may send a message made only of codes; each must become one
    // picture, and the work must grow with the text, not faster.
    const QStringList codes = {":)", "(h)", "(pi)", ":-(", "(%)", ":'("};
    // The six codes repeat in order, so run 1 is (h) and run 2 is (pi).
    QString text;
    for (int i = 0; i < 2000; ++i)
        text += codes[i % codes.size()];
    const QList<EmoticonRun> runs = CEmoticonTable::Split(text);
    ASSERT_EQ(runs.size(), 2000);
    for (const EmoticonRun& r : runs)
        ASSERT_TRUE(r.isEmoticon());
    EXPECT_EQ(runs[1].cell, kHot);
    EXPECT_EQ(runs[2].cell, kPizza);

    // Fifty times as many still end in one pass over the text (a matcher
    // that rescans would not finish within the test's time limit).
    QString longText;
    for (int i = 0; i < 50; ++i)
        longText += text;
    longText += QStringLiteral(" end");
    const QList<EmoticonRun> longRuns = CEmoticonTable::Split(longText);
    // Fifty copies of 2000 codes give 100000 emoticon runs, and the trailing " end" adds one plain
    // run, 4 units long at the end of the text, with cell -1.
    ASSERT_EQ(longRuns.size(), 100001);
    EXPECT_EQ(longRuns.last(), (EmoticonRun{longText.size() - 4, 4, -1}));
}

}  // namespace
