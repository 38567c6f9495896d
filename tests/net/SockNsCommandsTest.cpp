/*
 * Tests the notification session's command layer against a scripted server. Each incoming line
 * must become exactly one owner event with the right code, text and posted flag, and words that
 * are not commands must produce none. Each outgoing operation must write exact bytes, with
 * transaction numbers counting up from 1 after the VER line's 0. The Connected fixture holds the
 * server, owner and session, and keeps a byte mark so that fresh() returns only what each step
 * added.
 */
#include <gtest/gtest.h>

#include "net/SOCK_NS.h"
#include "tests/support/RecordingOwner.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/TestUtil.h"

using namespace quillon;
using quillon::test::RecordingOwner;
using quillon::test::ScriptedServer;

namespace {

// A session connected to a scripted server, past its first VER line.
struct Connected {
    // Waiting for the VER tail and then taking the byte count as the mark means later fresh()
    // calls see only what follows the greeting.
    Connected() {
        ns.SetDispatchServer(QStringLiteral("127.0.0.1"), server.port());
        EXPECT_TRUE(ns.Connect(QStringLiteral("me@x.test"), QStringLiteral("pw")));
        EXPECT_TRUE(server.waitForConnection());
        EXPECT_TRUE(server.waitForTail(0, "VER 0 MSNP8 CVR0\n"));
        sent = server.received(0).size();
    }
    // What the client sent since the last call.
    QByteArray fresh(qsizetype expected) {
        // Blocks until at least expected new bytes have arrived, then takes everything after the
        // previous mark. A longer write therefore shows up as a mismatch instead of being cut off.
        EXPECT_TRUE(server.waitForBytes(0, sent + expected));
        const QByteArray out = server.received(0).mid(sent);
        sent = server.received(0).size();
        return out;
    }
    ScriptedServer server;
    RecordingOwner owner;
    SOCK_NS ns{&owner};
    qsizetype sent = 0;
};

// text is what the event carries once the session has stripped the line's leading fields; posted
// is the flag the recording owner stored for the event.
struct DispatchCase {
    const char* name;
    QByteArray line;
    EventCode code;
    QString text;
    bool posted;
};

class SockNsDispatchTest : public ::testing::TestWithParam<DispatchCase> {};

}  // namespace

// One line in, exactly one record out: waiting for the code and then asserting a size of 1 catches
// a line that produces extra events.
TEST_P(SockNsDispatchTest, ServerLineBecomesOneEvent) {
    const DispatchCase& c = GetParam();
    Connected s;
    s.server.send(0, c.line + "\r\n");
    ASSERT_TRUE(s.owner.waitFor(c.code));
    ASSERT_EQ(s.owner.records().size(), 1u);
    const auto& r = s.owner.records()[0];
    EXPECT_EQ(r.text(), c.text);
    EXPECT_EQ(r.posted, c.posted);
}

// ILN, ADD and REM drop only the transaction number. ADG, RMG and REG also drop the number after
// it, and REA drops those and the account. XFR drops the SB word, and CHG keeps only the status.
// FLN keeps its own command word. The catch-all keeps the rest verbatim, double space included.
// Only the error, catch-all and OUT rows are posted.
INSTANTIATE_TEST_SUITE_P(
    Table, SockNsDispatchTest,
    ::testing::Values(
        DispatchCase{"ILN", "ILN 9 NLN a@x.test A%20B", EV("ILN"), "NLN a@x.test A%20B", false},
        DispatchCase{"NLN", "NLN BSY a@x.test 친구", EV("NLN"), "BSY a@x.test 친구", false},
        DispatchCase{"FLN", "FLN a@x.test", EV("FLN"), "FLN a@x.test", false},
        DispatchCase{"CHG", "CHG 5 BSY 0", EV("CHG"), "BSY", false},
        DispatchCase{"LST", "LST a@x.test A 11 0,3", EV("LST"), "a@x.test A 11 0,3", false},
        DispatchCase{"LSG", "LSG 3 새%20그룹 0", EV("LSG"), "3 새%20그룹 0", false},
        DispatchCase{"ADD", "ADD 5 FL 12 a@x.test A 3", EV("ADD"), "FL 12 a@x.test A 3", false},
        DispatchCase{"REM", "REM 5 FL 13 a@x.test 3", EV("REM"), "FL 13 a@x.test 3", false},
        DispatchCase{"ADG", "ADG 5 14 새%20그룹 4 0", EV("ADG"), "새%20그룹 4 0", false},
        DispatchCase{"RMG", "RMG 5 15 4", EV("RMG"), "4", false},
        DispatchCase{"REG", "REG 5 16 4 Work 0", EV("REG"), "4 Work 0", false},
        DispatchCase{"REA", "REA 5 17 me@x.test New%20이름", EV("REA"), "New%20이름", false},
        DispatchCase{"XFRSB", "XFR 5 SB 10.0.0.1:1863 CKI 17.2.3", EV("XFR"),
                     "10.0.0.1:1863 CKI 17.2.3", false},
        DispatchCase{"RNG", "RNG 11 10.0.0.1:1863 CKI 9.8 a@x.test A", EV("RNG"),
                     "11 10.0.0.1:1863 CKI 9.8 a@x.test A", false},
        DispatchCase{"Error800", "800 12", EV("800"), "12", true},
        DispatchCase{"CatchAllKeepsRest", "BLP 3  AL", EV("BLP"), "3  AL", true},
        DispatchCase{"OutWithReason", "OUT OTH", EV("OUT"), "OTH", true},
        DispatchCase{"OutServerDown", "OUT SSD", EV("OUT"), "SSD", true},
        DispatchCase{"OutWithoutReason", "OUT", EV("OUT"), "", true}),
    [](const auto& info) { return std::string(info.param.name); });

// Words that are not exactly three upper-case letters or digits would pack
// into the program's own event numbers: g is 103 (authentication failed), q
// 113 (signed in), t 116, 0xC8 200 (mail), 0x0190 400 (switchboard).
TEST(SockNsCommandsTest, WordsThatAreNotCommandsNeverBecomeEvents) {
    // The words cover lower case, mixed case, four letters, an embedded tab, control and high
    // bytes, digits only, and a doubled command. Each must leave the connection open and add no
    // event.
    const QByteArray words[] = {
        "g",        "e 1",      "q Me",       "t",        "\x0b 2",   "\xC8 1",   "\xCA",
        "OK 1",     "\x01\x90", "\x01\x91 x", "US\x01 2", "\x07LS 1", "usr 2 OK", "Usr 2",
        "USRX 2",   "CALL a",   "QNGX 50",    "STAT NLN", "OUTX OTH", "LOG text", "CLS",
        "USR\tX 1", "1234 5",   "ab",         "LSTLST x",
    };
    Connected s;
    int sentinels = 0;
    for (const QByteArray& word : words) {
        SCOPED_TRACE(word.toHex().constData());
        // Each word is followed by a line that is a command, so its event
        // shows that the word before it has been read.
        ++sentinels;
        // The sentinel numbers 1, 2, 3 and so on keep each BLP distinct. The record count
        // equalling the sentinel count proves that the word line added nothing.
        s.server.send(0, word + "\r\nBLP " + QByteArray::number(sentinels) + " AL\r\n");
        ASSERT_TRUE(
            quillon::test::WaitUntil([&] { return s.owner.count(EV("BLP")) == sentinels; }));
        ASSERT_EQ(s.owner.records().size(), static_cast<size_t>(sentinels));
    }
    EXPECT_TRUE(s.server.isConnected(0));
    // The first BLP carries sentinel 1, so the catch-all's text is everything after the command
    // word.
    EXPECT_EQ(s.owner.find(EV("BLP"))->text(), "1 AL");
}

// OUT is posted with its reason and the session closes the socket. The NLN line that came in the
// same write is not dispatched, and the close is not reported as a lost connection.
TEST(SockNsCommandsTest, OutIsPostedAndClosesTheConnection) {
    Connected s;
    s.server.send(0, "OUT OTH\r\nNLN NLN a@x.test A\r\n");
    ASSERT_TRUE(s.owner.waitFor(EV("OUT")));
    EXPECT_TRUE(s.owner.records()[0].posted);
    EXPECT_EQ(s.owner.records()[0].text(), "OTH");
    ASSERT_TRUE(s.server.waitForDisconnect(0));
    // Delivers pending posted events before counting, so that a late NLN or kConnectionLost would
    // be seen.
    quillon::test::ProcessEvents();
    EXPECT_EQ(s.owner.count(EV("NLN")), 0);
    EXPECT_EQ(s.owner.count(SOCK_NS::kConnectionLost), 0);
}

TEST(SockNsCommandsTest, ChallengeAnswerIsMd5WithNothingAfterIt) {
    // Fixed input and output pairs for the static ChallengeAnswer, the empty challenge included.
    EXPECT_EQ(SOCK_NS::ChallengeAnswer("15570131571988941333"), "523bf17d704eaa05f4bbb5effe5a8d0d");
    EXPECT_EQ(SOCK_NS::ChallengeAnswer("29409134351025259292"), "9f19390940cea68fa2da7fe0c03f774a");
    EXPECT_EQ(SOCK_NS::ChallengeAnswer(""), "a8278e82ad98a698795afbd36df74c8b");

    Connected s;
    s.server.send(0, "CHL 0 15570131571988941333\r\n");
    // The last field of QRY, 32, is the payload length: the 32 hex digits of the answer, which
    // follow the line end directly.
    const QByteArray expected = "QRY 1 ESQAL9F7K!57ERU9 32\r\n523bf17d704eaa05f4bbb5effe5a8d0d";
    EXPECT_EQ(s.fresh(expected.size()), expected);
    quillon::test::ProcessEvents();
    EXPECT_EQ(s.server.received(0).size(), s.sent);  // no line end after the digits
    // The challenge is answered inside the session; the owner hears nothing of it.
    EXPECT_TRUE(s.owner.records().empty());
}

TEST(SockNsCommandsTest, OwnerOperationsSendExactText) {
    Connected s;
    struct {
        std::function<bool(SOCK_NS&)> op;
        QByteArray text;
    } cases[] = {
        {[](SOCK_NS& n) { return n.SetStatus(Presence::kAway); }, "CHG 1 AWY 0\r\n"},
        {[](SOCK_NS& n) { return n.Ping(); }, "PNG\r\n"},
        {[](SOCK_NS& n) { return n.AddGroup(QStringLiteral("내 친구 들")); },
         "ADG 2 " + QStringLiteral("내%20친구%20들").toUtf8() + " 0\r\n"},
        {[](SOCK_NS& n) { return n.RemoveGroup("4"); }, "RMG 3 4\r\n"},
        {[](SOCK_NS& n) { return n.RenameGroup("4", "Old Friends"); },
         "REG 4 4 Old%20Friends 0\r\n"},
        {[](SOCK_NS& n) { return n.AddContact("FL", "a@x.test", "0"); },
         "ADD 5 FL a@x.test a@x.test 0\r\n"},
        {[](SOCK_NS& n) { return n.AddContact("BL", "a@x.test", ""); },
         "ADD 6 BL a@x.test a@x.test \r\n"},
        {[](SOCK_NS& n) { return n.RemoveContact("AL", "a@x.test", ""); },
         "REM 7 AL a@x.test \r\n"},
        {[](SOCK_NS& n) { return n.RemoveContact("FL", "a@x.test", "3"); },
         "REM 8 FL a@x.test 3\r\n"},
        {[](SOCK_NS& n) { return n.RequestSwitchboard(); }, "XFR 9 SB\r\n"},
        {[](SOCK_NS& n) { return n.SetFriendlyName(QStringLiteral("새 이름")); },
         "REA 10 me@x.test " + QStringLiteral("새%20이름").toUtf8() + "\r\n"},
    };
    // Each operation must return true and write exactly its text. Transaction numbers run from 1
    // to 10 in call order, and PNG takes none. Names are sent with spaces as %20, AddContact
    // repeats the account as the name, and an empty group id leaves a trailing space.
    for (const auto& c : cases) {
        ASSERT_TRUE(c.op(s.ns));
        EXPECT_EQ(s.fresh(c.text.size()), c.text);
    }
}

// SignOut sends a bare OUT and closes at once, so IsOpen is already false before the bytes are
// checked. A second call writes nothing.
TEST(SockNsCommandsTest, SignOutTellsTheServerThenCloses) {
    Connected s;
    s.ns.SignOut();
    EXPECT_FALSE(s.ns.IsOpen());
    EXPECT_EQ(s.fresh(5), "OUT\r\n");
    EXPECT_TRUE(s.server.waitForDisconnect(0));
    // Signed out already: nothing more is sent, nothing breaks.
    s.ns.SignOut();
    EXPECT_EQ(s.server.received(0).size(), s.sent);
}

// A session that never connected refuses commands by returning false.
TEST(SockNsCommandsTest, CommandsOnAClosedSessionFail) {
    RecordingOwner owner;
    SOCK_NS ns(&owner);
    EXPECT_FALSE(ns.SetStatus(Presence::kOnline));
    EXPECT_FALSE(ns.Ping());
}
