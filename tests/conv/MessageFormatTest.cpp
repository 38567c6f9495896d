/*
 * Checks both directions of the switchboard text format: relayed MSG payloads becoming
 * MessageRecord events, and SendText and SendTyping writing exact bytes. LoggedIn connects a
 * SOCK_SB to a ScriptedServer and waits for its USR line. Relay then sends one MSG followed by a
 * NAK line. Because the session reads lines in order, the NAK event arriving means everything the
 * payload caused has been recorded. ParseTest checks that each payload in its table adds exactly
 * one MSG or TYPE record beside the NAK, or none at all.
 */
#include <gtest/gtest.h>
#include <optional>

#include "conv/MessageFormat.h"
#include "conv/SOCK_SB.h"
#include "tests/support/RecordingOwner.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/TestUtil.h"

using namespace quillon;
using quillon::test::RecordingOwner;
using quillon::test::ScriptedServer;

namespace {

// A switchboard session logged in to a scripted switchboard.
struct LoggedIn {
    LoggedIn() {
        sb.SetOwnAccount(QStringLiteral("me@x.test"));
        EXPECT_TRUE(sb.Connect(QStringLiteral("127.0.0.1"), QString::number(server.port()),
                               QStringLiteral("c")));
        EXPECT_TRUE(server.waitForConnection());
        // The 0 is the login's transaction id and "c" the cookie passed to Connect; waiting here
        // also fixes the prefix that the write test strips from received().
        EXPECT_TRUE(server.waitForTail(0, "USR 0 me@x.test c\r\n"));
    }
    // The switchboard relays `payload` from a@x.test ("A B"), then a line
    // that marks the end of what it caused.
    void Relay(const QByteArray& payload) {
        // The announced length is payload.size() in bytes, so UTF-8 text such as "안녕" counts 6,
        // not 2; the NAK line follows the payload directly.
        server.send(0, "MSG a@x.test A%20B " + QByteArray::number(payload.size()) + "\r\n" +
                           payload + "NAK 9\r\n");
        EXPECT_TRUE(owner.waitFor(EV("NAK")));
    }
    ScriptedServer server;
    RecordingOwner owner;
    SOCK_SB sb{&owner};
};

MessageRecord From(QString font, QString effects, quint32 colour, quint32 cs, quint32 pf,
                   QString text) {
    return MessageRecord{"a@x.test", "A B", {}, std::move(font), std::move(effects),
                         colour,     cs,    pf, std::move(text)};
}

struct ParseCase {
    const char* name;
    QByteArray payload;
    EventCode code;  // 0: nothing is reported
    MessageRecord record;
};

// Makes gtest print only the case name instead of dumping the payload bytes.
void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << c.name;
}

class ParseTest : public ::testing::TestWithParam<ParseCase> {};

// Shared text headers; each case appends its own X-MMS-IM-Format line and blank line.
const QByteArray kText = "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=UTF-8\r\n";

}  // namespace

TEST_P(ParseTest, PayloadToRecord) {
    const ParseCase& c = GetParam();
    LoggedIn s;
    s.Relay(c.payload);
    const auto* msg = s.owner.find(EV("MSG"));
    const auto* type = s.owner.find(EV("TYPE"));
    // The NAK is always recorded, so a case expecting an event needs 2 records and a silent case
    // exactly 1.
    EXPECT_EQ(s.owner.records().size(), c.code ? 2u : 1u);
    const auto* got = c.code == EV("MSG") ? msg : c.code == EV("TYPE") ? type : nullptr;
    if (c.code) {
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(got->data.value<MessageRecord>(), c.record);
    }
}

// CO is read as hex ("ff" gives 255, "a0b" gives 0xa0b), a '%' with fewer than two bytes after it
// is copied as is, and a missing blank line yields empty text. A typing notice is recorded with
// the relaying sender, not the TypingUser value, and an empty TypingUser reports nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseTest,
    ::testing::Values(
        ParseCase{"KoreanFontEscaped",
                  kText + "X-MMS-IM-Format: FN=%EA%B5%B4%EB%A6%BC; EF=; CO=0; CS=81; PF=22\r\n\r\n"
                          "안녕",
                  EV("MSG"), From("굴림", "", 0, 81, 22, "안녕")},
        ParseCase{"SpacesEscaped",
                  kText + "X-MMS-IM-Format: FN=Times%20New%20Roman; EF=BI; CO=ff; CS=0; PF=0\r\n"
                          "\r\nhi: there\r\nsecond",
                  EV("MSG"), From("Times New Roman", "BI", 255, 0, 0, "hi: there\r\nsecond")},
        ParseCase{"PercentInTheLastTwoBytesCopied",
                  kText + "X-MMS-IM-Format: FN=Ab%4; CO=a0b\r\n\r\nx", EV("MSG"),
                  From("Ab%4", "", 0xa0b, 0, 0, "x")},
        ParseCase{"NoBlankLineNoText", kText + "X-MMS-IM-Format: FN=Arial; CO=0\r\n", EV("MSG"),
                  From("Arial", "", 0, 0, 0, "")},
        ParseCase{"UnknownContentType",
                  "MIME-Version: 1.0\r\nContent-Type: application/x-other\r\n\r\nx",
                  0,
                  {}},
        ParseCase{"Typing",
                  "MIME-Version: 1.0\r\nContent-Type: text/x-msmsgscontrol\r\n"
                  "TypingUser: someone@else.test\r\n\r\n",
                  EV("TYPE"), MessageRecord{"a@x.test", "A B", {}, {}, {}, 0, 0, 0, {}}},
        ParseCase{"TypingWithoutUser",
                  "MIME-Version: 1.0\r\nContent-Type: text/x-msmsgscontrol\r\nTypingUser: \r\n\r\n",
                  0,
                  {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SockSbWrite, TextAndTypingCommandsAreExact) {
    LoggedIn s;
    MessageRecord m;
    // Already escaped: the written FN keeps "%20" between the UTF-8 bytes rather than escaping it
    // again.
    m.fontName = QStringLiteral("맑은%20고딕");
    m.effects = QStringLiteral("BU");
    // Written as "CO=ff00a0", lower-case hex with the leading zeros dropped; 0x81 and 0x22
    // likewise become "81" and "22".
    m.colour = 0x00ff00a0;
    m.charset = 0x81;
    m.pitchFamily = 0x22;
    m.text = QStringLiteral("안녕\r\nhi");
    ASSERT_TRUE(s.sb.SendText(m));
    ASSERT_TRUE(s.sb.SendTyping());

    const QByteArray text =
        "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=UTF-8\r\n"
        "X-MMS-IM-Format: FN=" +
        QStringLiteral("맑은").toUtf8() + "%20" + QStringLiteral("고딕").toUtf8() +
        "; EF=BU; CO=ff00a0; CS=81; PF=22\r\n\r\n" + QStringLiteral("안녕\r\nhi").toUtf8();
    const QByteArray typing =
        "MIME-Version: 1.0\r\nContent-Type: text/x-msmsgscontrol\r\nTypingUser: me@x.test\r\n\r\n";
    // Transaction ids continue from the login's 0; text goes out with "A" and typing with "U",
    // each length counted in bytes.
    const QByteArray expected = "MSG 1 A " + QByteArray::number(text.size()) + "\r\n" + text +
                                "MSG 2 U " + QByteArray::number(typing.size()) + "\r\n" + typing;
    // Waiting for the typing payload at the tail ensures both messages have arrived before
    // comparing.
    ASSERT_TRUE(s.server.waitForTail(0, typing));
    // sizeof counts the terminating NUL, hence the -1 to skip exactly the login line.
    EXPECT_EQ(s.server.received(0).mid(sizeof("USR 0 me@x.test c\r\n") - 1), expected);
}
