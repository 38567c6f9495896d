/*
 * Checks AttributeString::Apply, which reads a string of key=value pairs into a character format
 * and a paragraph format, and the ColorNames table it looks colour names up in. Each grammar case
 * applies its string to the same start formats. It builds the expected result by editing a second
 * copy of those formats with the case's function, so only the fields a case names may change.
 * Every field is then compared one by one. The table test checks the count, order, uniqueness and
 * case-free lookup of the colour names.
 */
#include <gtest/gtest.h>
#include <QSet>
#include <functional>

#include "markup/AttributeString.h"
#include "markup/ColorNames.h"

using namespace quillon;

namespace {

using E = RichCharFormat::Effect;

// Every case starts from the same formats, which differ from the defaults so
// that a key that wrongly resets a field shows up.
RichCharFormat StartChars() {
    RichCharFormat f;
    f.face = QStringLiteral("Start Face");
    f.height = 240;
    f.color = 0x00112233;
    f.charset = 7;
    f.pitchAndFamily = 9;
    // Bold and auto colour start on so cases can show them cleared; the other effects start off so
    // cases can show them set.
    f.effects = E::kBold | E::kAutoColor;
    return f;
}

RichParaFormat StartPara() {
    RichParaFormat p;
    p.startIndent = 11;
    p.rightIndent = 22;
    p.offset = 33;
    // Right differs from both alignments the cases set, left and center, so either change is
    // visible.
    p.alignment = RichParaFormat::kRight;
    return p;
}

// The name goes to SCOPED_TRACE, so a failed expectation reports which case it came from.
struct GrammarCase {
    const char* name;
    QString attributes;
    // What the string should change in the start formats; nothing = no change.
    std::function<void(RichCharFormat&, RichParaFormat&)> expect;
};

// Used as the expectation where the string must leave both start formats exactly as they are.
void NoChange(RichCharFormat&, RichParaFormat&) {}

TEST(AttributeStringTest, GrammarKeysAndValues) {
    // Forty units long, so the 31-unit cut drops the last nine.
    const QString longFace = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn");  // 40
    // Thirty 'a' units, then the pair the case name refers to, which would take units 31 and 32. A
    // cut at 31 would keep only half of the pair, so the expectation keeps the thirty units alone.
    const QString faceWithPair = QString(30, u'a') + QString::fromUtf8("\xF0\x9F\x98\x80");

    // Sizes are points times 20: size=10 gives 200, size=9pt reads 9 and gives 180, and
    // 99999999999 would overflow an int, so it is held at 2147483647. charset and pf keep the low
    // 8 bits: 385 is 256 plus 129 and becomes 129, and 290 is 256 plus 34 and becomes 34.
    const GrammarCase cases[] = {
        // Colours: names in order, case ignored, 0xRRGGBB turned into 0x00BBGGRR.
        {"colour name", "color=gray",
         [](auto& c, auto&) {
             c.color = 0x00808080;
             // Every color key clears the auto colour flag, even when the value is not understood
             // and the colour itself is kept, as the # and negative cases show.
             c.Set(E::kAutoColor, false);
         }},
        {"colour name upper case", "color=GRAY",
         [](auto& c, auto&) {
             c.color = 0x00808080;
             c.Set(E::kAutoColor, false);
         }},
        {"red is stored blue-green-red", "color=red",
         [](auto& c, auto&) {
             // Red is 0xFF0000 as RRGGBB; reversed to BBGGRR with a zero top byte, it is
             // 0x000000FF.
             c.color = 0x000000FF;
             c.Set(E::kAutoColor, false);
         }},
        {"decimal colour", "color=12345",
         [](auto& c, auto&) {
             // A value made of digits is stored as given, with no byte reordering.
             c.color = 12345;
             c.Set(E::kAutoColor, false);
         }},
        {"hex notation is a number starting with 0", "color=0x00FF00",
         [](auto& c, auto&) {
             // Read as a decimal number, 0x00FF00 stops at the x after the leading 0, so the
             // colour becomes 0.
             c.color = 0;
             c.Set(E::kAutoColor, false);
         }},
        {"# notation: colour kept, auto colour cleared", "color=#FF0000",
         [](auto& c, auto&) { c.Set(E::kAutoColor, false); }},
        {"negative colour is not a number", "color=-1",
         [](auto& c, auto&) { c.Set(E::kAutoColor, false); }},
        {"misspelt table name is the one known", "color=Mediumauqamarine",
         [](auto& c, auto&) {
             c.color = 0x00AACD66;
             c.Set(E::kAutoColor, false);
         }},
        {"correct spelling is unknown", "color=Mediumaquamarine",
         [](auto& c, auto&) { c.Set(E::kAutoColor, false); }},
        {"only Lightgrey, not Lightgray", "color=lightgray",
         [](auto& c, auto&) { c.Set(E::kAutoColor, false); }},
        {"Lightgrey", "color=LIGHTGREY",
         [](auto& c, auto&) {
             c.color = 0x00D3D3D3;
             c.Set(E::kAutoColor, false);
         }},
        {"Mediumpurple quirk", "color=mediumpurple",
         [](auto& c, auto&) {
             c.color = 0x00D87093;
             c.Set(E::kAutoColor, false);
         }},
        {"Palevioletred quirk", "color=Palevioletred",
         [](auto& c, auto&) {
             c.color = 0x009370D8;
             c.Set(E::kAutoColor, false);
         }},
        {"last table entry", "color=yellowgreen",
         [](auto& c, auto&) {
             c.color = 0x0032CD9A;
             c.Set(E::kAutoColor, false);
         }},

        // Numbers: sign, digits up to the first other character, none read as 0.
        {"size in points to twips", "size=10", [](auto& c, auto&) { c.height = 200; }},
        {"size with plus sign", "size=+7", [](auto& c, auto&) { c.height = 140; }},
        {"size stops at a non-digit", "size=9pt", [](auto& c, auto&) { c.height = 180; }},
        {"size not a number reads 0", "size=x", [](auto& c, auto&) { c.height = 0; }},
        {"size saturates instead of overflowing", "size=99999999999",
         [](auto& c, auto&) { c.height = 2147483647; }},
        {"later key wins", "size=12 size=9", [](auto& c, auto&) { c.height = 180; }},
        {"bold on then off", "bold=1 bold=0", [](auto& c, auto&) { c.Set(E::kBold, false); }},
        {"bold x reads 0: off", "bold=x", [](auto& c, auto&) { c.Set(E::kBold, false); }},
        {"negative is on", "italic=-1", [](auto& c, auto&) { c.Set(E::kItalic, true); }},
        {"digits then letters is on", "underline=1x",
         [](auto& c, auto&) { c.Set(E::kUnderline, true); }},
        {"charset low 8 bits", "charset=385", [](auto& c, auto&) { c.charset = 129; }},

        // Synonyms, case ignored.
        {"strike", "strike=1", [](auto& c, auto&) { c.Set(E::kStrikeout, true); }},
        {"StrikeOut", "StrikeOut=1", [](auto& c, auto&) { c.Set(E::kStrikeout, true); }},
        {"pf", "pf=290", [](auto& c, auto&) { c.pitchAndFamily = 34; }},
        {"PitchAndFamily", "PITCHANDFAMILY=34", [](auto& c, auto&) { c.pitchAndFamily = 34; }},
        {"leftmargin", "leftmargin=50", [](auto&, auto& p) { p.startIndent = 50; }},
        {"StartIndent", "StartIndent=50", [](auto&, auto& p) { p.startIndent = 50; }},
        {"rightmargin", "rightmargin=-5", [](auto&, auto& p) { p.rightIndent = -5; }},
        {"rightindent", "RIGHTINDENT=70", [](auto&, auto& p) { p.rightIndent = 70; }},
        {"offset", "offset=-200", [](auto&, auto& p) { p.offset = -200; }},
        {"align", "align=left", [](auto&, auto& p) { p.alignment = RichParaFormat::kLeft; }},
        {"Alignment", "Alignment=CENTER",
         [](auto&, auto& p) { p.alignment = RichParaFormat::kCenter; }},
        {"unknown alignment word", "align=middle", NoChange},
        {"link", "LINK=1", [](auto& c, auto&) { c.Set(E::kLink, true); }},

        // Face names.
        {"font", "font=Gulim", [](auto& c, auto&) { c.face = QStringLiteral("Gulim"); }},
        {"face with blanks as %20", "FACE=Times%20New%20Roman",
         [](auto& c, auto&) { c.face = QStringLiteral("Times New Roman"); }},
        {"face cut to 31 units", "font=" + longFace,
         [&](auto& c, auto&) { c.face = longFace.left(31); }},
        {"face cut never splits a surrogate pair", "font=" + faceWithPair,
         [](auto& c, auto&) { c.face = QString(30, u'a'); }},
        {"value may hold =", "font=a=b", [](auto& c, auto&) { c.face = QStringLiteral("a=b"); }},
        {"escaped peer face cannot add keys",
         "font=" + AttributeString::EscapeValue(u"Evil color=red link=1\r\nbold=0"),
         [](auto& c, auto&) { c.face = QStringLiteral("Evil color=red link=1  bold=0"); }},
        // Found by fuzzing: an empty peer face took the next pair, a leading "=" was lost.
        {"escaped empty peer face keeps the next pair",
         "font=" + AttributeString::EscapeValue(u"") + " bold=1",
         [](auto& c, auto&) {
             // The escaped empty face reads back as a single blank, and the bold=1 that follows is
             // still applied as its own pair instead of becoming the face.
             c.face = QStringLiteral(" ");
             c.Set(E::kBold, true);
         }},
        {"escaped peer face keeps its leading =",
         "font=" + AttributeString::EscapeValue(u"==x") + " italic=1",
         [](auto& c, auto&) {
             // The escaped form keeps both leading = signs in the face, where the tokenizer would
             // otherwise skip them as it does around keys.
             c.face = QStringLiteral("==x");
             c.Set(E::kItalic, true);
         }},

        // Tokenizer.
        {"blanks around = do not set the colour", "color = red", NoChange},
        {"no = changes nothing", "bold", NoChange},
        {"leading blank at the start: key unknown", " italic=1", NoChange},
        {"pairs separated by CR, LF and blanks", "italic=1\r\nunderline=1\n  strike=1",
         [](auto& c, auto&) {
             // CR, LF and blanks all separate pairs, however many come in a row.
             c.Set(E::kItalic, true);
             c.Set(E::kUnderline, true);
             c.Set(E::kStrikeout, true);
         }},
        {"extra = skipped around the key", "==italic==1",
         [](auto& c, auto&) { c.Set(E::kItalic, true); }},
        {"empty value takes the next pair as its value", "bold= italic=1",
         [](auto& c, auto&) { c.Set(E::kBold, false); }},
        {"key without value ends the string", "italic=", NoChange},
        // A value left empty at the very end reads as 0, as any value without digits.
        {"empty bold at the end turns bold off",
         "bold=", [](auto& c, auto&) { c.Set(E::kBold, false); }},
        {"empty size at the end after blanks sets height 0", "italic=1 size=  \r\n",
         [](auto& c, auto&) {
             // size= followed only by blanks and CR LF ends the string with an empty value, which
             // reads as 0 like any value without digits.
             c.Set(E::kItalic, true);
             c.height = 0;
         }},
        {"empty margin at the end", "leftmargin=", [](auto&, auto& p) { p.startIndent = 0; }},
        {"unknown key skipped with its value", "colour=red italic=1",
         [](auto& c, auto&) { c.Set(E::kItalic, true); }},
        {"text after the last pair ignored", "italic=1 and more words",
         [](auto& c, auto&) { c.Set(E::kItalic, true); }},
        {"tab is part of the value", "size=10\tbold=0", [](auto& c, auto&) { c.height = 200; }},
        {"empty string", "", NoChange},
    };

    // Each case starts from fresh copies of the start formats, so one case's changes cannot leak
    // into the next.
    for (const GrammarCase& tc : cases) {
        SCOPED_TRACE(tc.name);
        RichCharFormat chars = StartChars();
        RichParaFormat para = StartPara();
        AttributeString::Apply(tc.attributes, chars, para);
        RichCharFormat wantChars = StartChars();
        RichParaFormat wantPara = StartPara();
        // The expectation edits fresh start formats, so any field it leaves alone must still hold
        // its start value after Apply.
        tc.expect(wantChars, wantPara);
        EXPECT_EQ(chars.face, wantChars.face);
        EXPECT_EQ(chars.height, wantChars.height);
        EXPECT_EQ(chars.color, wantChars.color);
        EXPECT_EQ(chars.charset, wantChars.charset);
        EXPECT_EQ(chars.pitchAndFamily, wantChars.pitchAndFamily);
        // Effects are compared as a whole, so a key that sets or clears an extra flag fails here.
        EXPECT_EQ(chars.effects, wantChars.effects);
        // The paragraph format is compared with its own == rather than field by field.
        EXPECT_TRUE(para == wantPara);
    }
}

TEST(AttributeStringTest, ColourTableHasEveryNameOnceInOrder) {
    ASSERT_EQ(ColorNames::Count(), 140);
    EXPECT_EQ(ColorNames::NameAt(0), u"Aliceblue");
    EXPECT_EQ(ColorNames::NameAt(139), u"YellowGreen");
    QSet<QString> seen;
    for (int i = 0; i < ColorNames::Count(); ++i) {
        const QString name = ColorNames::NameAt(i).toString();
        SCOPED_TRACE(name.toStdString());
        // A name repeated (in any case) would hide the later entry.
        EXPECT_FALSE(seen.contains(name.toLower()));
        seen.insert(name.toLower());
        // Looking each name up in upper case must give back that entry's own value, so lookup
        // ignores case and no earlier name shadows it.
        EXPECT_EQ(ColorNames::Find(name.toUpper()), ColorNames::ValueAt(i));
        // Values fit in 24 bits, which leaves the top byte zero as in the 0x00BBGGRR form.
        EXPECT_LE(ColorNames::ValueAt(i), 0xFFFFFFu);
    }
    // Two names, one colour.
    EXPECT_EQ(ColorNames::Find(u"aqua"), ColorNames::Find(u"Cyan"));
    // Names are unique but values need not be: each of these pairs shares one colour.
    EXPECT_EQ(ColorNames::Find(u"fuchsia"), ColorNames::Find(u"magenta"));
}

}  // namespace
