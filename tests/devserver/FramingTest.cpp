/*
 * Tests the development server's framing and wire-text helpers. LineFramer is fed raw chunks
 * through append and hands out whole lines through next, reporting NeedMore until a line end or,
 * after expectPayload, an exact number of bytes has arrived, and Overlong once a line goes past
 * its limit. The WireText functions percent-escape names so they always fit on one line, decode
 * escapes while tolerating broken ones, split command words and check transaction ids.
 */
#include <gtest/gtest.h>

#include "tools/devserver/LineFramer.h"
#include "tools/devserver/WireText.h"

namespace quillon::devserver {
namespace {

using Result = LineFramer::Result;

// Feeds the chunks one by one and collects every line; "!" stands for Overlong.
QList<QByteArray> Frame(const QList<QByteArray>& chunks, qsizetype maxLine = 8) {
    LineFramer framer(maxLine);
    QList<QByteArray> out;
    for (const QByteArray& chunk : chunks) {
        framer.append(chunk);
        QByteArray item;
        // Drains every complete item from the chunks appended so far before appending the next
        // one, which is how the split and byte-by-byte cases are exercised.
        for (Result r; (r = framer.next(&item)) != Result::NeedMore;) {
            if (r == Result::Overlong) {
                // Collection stops at the first Overlong, because the framer stays in that state,
                // as the next test shows.
                out.append("!");
                return out;
            }
            out.append(item);
        }
    }
    return out;
}

TEST(LineFramer, CutsLinesAcrossChunksAndLineEnds) {
    struct Case {
        const char* name;
        QList<QByteArray> chunks;
        QList<QByteArray> lines;
    };
    const Case cases[] = {
        {"crlf", {"VER 0\r\nCVR 1\r\n"}, {"VER 0", "CVR 1"}},
        {"lf alone", {"VER 0\nCVR 1\n"}, {"VER 0", "CVR 1"}},
        {"split inside crlf", {"VER 0\r", "\nCVR", " 1\r\n"}, {"VER 0", "CVR 1"}},
        {"byte by byte", {"P", "N", "G", "\r", "\n"}, {"PNG"}},
        {"unfinished line waits", {"PNG\r\nQN"}, {"PNG"}},
        {"empty lines kept for the caller", {"\r\n\n"}, {"", ""}},
        {"exactly the limit", {"12345678\r\n"}, {"12345678"}},
        {"limit without line end yet", {"12345678\r", "\n"}, {"12345678"}},
        {"one over the limit", {"123456789\r\n"}, {"!"}},
        {"over the limit before any line end", {"1234567890"}, {"!"}},
        {"overlong after good lines", {"OK\n", "123456789", "0\n"}, {"OK", "!"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Frame(c.chunks), c.lines) << c.name;
}

TEST(LineFramer, StaysBrokenAfterOverlongAndKeepsNothing) {
    LineFramer framer(8);
    framer.append(QByteArray(100, 'x'));
    QByteArray item;
    EXPECT_EQ(framer.next(&item), Result::Overlong);
    framer.append("PNG\r\n");
    EXPECT_EQ(framer.next(&item), Result::Overlong);
    // After Overlong the buffer is dropped, and further input is not kept either.
    EXPECT_EQ(framer.buffered(), 0);
}

TEST(LineFramer, PayloadIsTakenByLengthNotByLines) {
    LineFramer framer(10);
    framer.append("MSG 1 N 12\r\nab\r\ncd");
    QByteArray item;
    ASSERT_EQ(framer.next(&item), Result::Line);
    framer.expectPayload(12);
    // Only 6 of the 12 payload bytes have arrived ("ab", CR LF, "cd"), so nothing is returned yet.
    EXPECT_EQ(framer.next(&item), Result::NeedMore);
    // A payload may be longer than a line could be.
    framer.append("\r\nefghPNG\r\n");
    // The 6 new bytes complete the payload, and its line breaks count as data; the 12 bytes are
    // more than the line limit of 10, which only applies to lines.
    ASSERT_EQ(framer.next(&item), Result::Payload);
    EXPECT_EQ(item, "ab\r\ncd\r\nefgh");
    ASSERT_EQ(framer.next(&item), Result::Line);
    EXPECT_EQ(item, "PNG");
}

TEST(WireText, NamesAreUtf8WithEscapesThatKeepTheLineWhole) {
    const std::pair<QString, QByteArray> cases[] = {
        {QStringLiteral("데모 사용자"),
         "\xeb\x8d\xb0\xeb\xaa\xa8%20\xec\x82\xac\xec\x9a\xa9\xec\x9e\x90"},
        {QStringLiteral("a  b"), "a%20%20b"},
        {QStringLiteral("100%"), "100%25"},
        {QStringLiteral("line\r\nbreak\t"), "line%0D%0Abreak%09"},
        {QStringLiteral("plain"), "plain"},
    };
    for (const auto& [name, wire] : cases)
        EXPECT_EQ(EncodeWireName(name), wire) << name.toStdString();
}

// An escape is decoded only when a percent sign has two hex digits after it, in either case;
// otherwise the percent sign is kept, and "%%41" keeps the first one before decoding the next
// escape.
TEST(WireText, PercentDecodeLeavesBrokenEscapesAlone) {
    const std::pair<QByteArray, QByteArray> cases[] = {
        {"demo%40quillon%2Etest", "demo@quillon.test"},
        {"p%20w%2c", "p w,"},
        {"100%", "100%"},
        {"%4", "%4"},
        {"%zz%41", "%zzA"},
        {"%%41", "%A"},
        {"%ED%95%9C", "\xed\x95\x9c"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(PercentDecode(in), out) << in.constData();
}

TEST(WireText, SplitsWordsAndRecognisesTransactionIds) {
    EXPECT_EQ(SplitWords("  USR 3  TWN I a@b "),
              (QList<QByteArray>{"USR", "3", "TWN", "I", "a@b"}));
    EXPECT_TRUE(SplitWords("    ").isEmpty());
    // The largest value accepted is 4294967295, the biggest unsigned 32-bit number; eleven digits,
    // signs, letters, an empty string and non-ASCII bytes are rejected.
    for (const char* good : {"0", "42", "4294967295"})
        EXPECT_TRUE(IsTransactionId(good)) << good;
    for (const char* bad : {"", "-1", "+1", "1a", "12345678901", "\xff"})
        EXPECT_FALSE(IsTransactionId(bad)) << bad;
}

}  // namespace
}  // namespace quillon::devserver
