/*
 * Tests the sign-in sequence byte by byte against scripted dispatch and notification servers: VER,
 * CVR and USR I, a redirect by XFR, the ticket step, SYN and the first CHG. It also checks the
 * events the owner sees along the way. The SignIn fixture supplies an owner whose STAT answer
 * decides the first status and a ticket source that records what it was asked. upToTicket plays
 * the server side up to the client's USR I. Later tests cover list completion, failure reasons,
 * payload framing, bad redirect addresses, and a ticket step that keeps the event loop free and is
 * stopped by Close or by destroying the session.
 */
#include <gtest/gtest.h>
#include <QTcpServer>
#include <QTimer>
#include <atomic>
#include <thread>

#include "net/Passport.h"
#include "net/SOCK_NS.h"
#include "platform/HttpClient.h"
#include "tests/net/HeldTicket.h"
#include "tests/support/RecordingOwner.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/TestUtil.h"

using namespace quillon;
using quillon::test::RecordingOwner;
using quillon::test::ScriptedServer;

namespace {

// The client ends VER with a bare \n, while CVR and USR end with \r\n; the byte-exact comparisons
// of received data depend on this.
constexpr char kVer[] = "VER 0 MSNP8 CVR0\n";
constexpr char kCvr[] = "CVR 1 0x0412 winnt 5.1 i386 MSNMSGR 5.0.0515 MSMSGS me@x.test\r\n";
constexpr char kUsrI[] = "USR 2 TWN I me@x.test\r\n";

// A session owned by a recording owner, signing in against scripted servers.
struct SignIn {
    SignIn() {
        // Answers the STAT query with the string HDN, so the default first status is hidden; any
        // other event gets an empty answer.
        owner.answer = [](const UserEvent& e) {
            return e.code() == EV("STAT") ? QVariant(QStringLiteral("HDN")) : QVariant();
        };
        // Records account|password|challenge and returns ticket. Clearing ticket makes it return
        // an empty string, which the session treats as a failed authentication.
        ns.SetTicketSource(
            [this](const QString& account, const QString& password, const QString& challenge) {
                asked = account + '|' + password + '|' + challenge;
                return ticket;
            });
    }

    // Runs the exchange up to the ticket step on connection `index` of `server`.
    void upToTicket(ScriptedServer& server, int index) {
        ASSERT_TRUE(server.waitForConnection(index));
        ASSERT_TRUE(server.waitForTail(index, kVer));
        server.send(index, "VER 0 MSNP8 CVR0\r\n");
        ASSERT_TRUE(server.waitForTail(index, kCvr));
        server.send(index, "CVR 1 6.0.0602 6.0.0602 1.0.0000 http://x http://x\r\n");
        ASSERT_TRUE(server.waitForTail(index, kUsrI));
    }

    RecordingOwner owner;
    SOCK_NS ns{&owner};
    QString ticket = QStringLiteral("t=TICKET&p=P");
    QString asked;
};

}  // namespace

// After XFR NS the client drops the dispatch connection, having sent only the three opening lines,
// and repeats them on the notification server. It then sends the ticket as USR 3 with a trailing
// space, SYN 4 0, and CHG 5 with the owner's answer.
TEST(SockNsSignInTest, RedirectTicketListAndFirstStatusByteForByte) {
    ScriptedServer dispatch, notification;
    SignIn s;
    s.ns.SetDispatchServer(QStringLiteral("127.0.0.1"), dispatch.port());
    // The password contains a space, which must reach the ticket source unchanged.
    ASSERT_TRUE(s.ns.Connect(QStringLiteral("me@x.test"), QStringLiteral("p w")));

    s.upToTicket(dispatch, 0);
    dispatch.send(0, "XFR 2 NS 127.0.0.1:" + QByteArray::number(notification.port()) +
                         " 0 127.0.0.1:1863\r\n");
    ASSERT_TRUE(dispatch.waitForDisconnect(0));
    EXPECT_EQ(dispatch.received(0), QByteArray(kVer) + kCvr + kUsrI);

    s.upToTicket(notification, 0);
    notification.send(0, "USR 2 TWN S lc=1033,id=507,tw=40\r\n");
    ASSERT_TRUE(notification.waitForTail(0, "USR 3 TWN S t=TICKET&p=P \r\n"));
    EXPECT_EQ(s.asked, "me@x.test|p w|lc=1033,id=507,tw=40");
    notification.send(0, "USR 3 OK me@x.test My%20Name 1 0\r\n");
    ASSERT_TRUE(notification.waitForTail(0, "SYN 4 0\r\n"));
    // The last two numbers are the contact and group counts; both are zero here, so the list is
    // complete as soon as the first status has been sent.
    notification.send(0, "SYN 4 12 0 0\r\n");
    ASSERT_TRUE(notification.waitForTail(0, "CHG 5 HDN 0\r\n"));
    ASSERT_TRUE(s.owner.waitFor(SOCK_NS::kListComplete));

    EXPECT_EQ(notification.received(0),
              QByteArray(kVer) + kCvr + kUsrI +
                  "USR 3 TWN S t=TICKET&p=P \r\nSYN 4 0\r\nCHG 5 HDN 0\r\n");
    const auto& r = s.owner.records();
    // Four events in order: kSignedIn with the name still %-encoded, SYN, then the STAT query,
    // none of them posted. Only kListComplete is posted.
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[0].code, SOCK_NS::kSignedIn);
    EXPECT_EQ(r[0].text(), "My%20Name");
    EXPECT_FALSE(r[0].posted);
    EXPECT_EQ(r[1].code, EV("SYN"));
    EXPECT_FALSE(r[1].posted);
    EXPECT_EQ(r[2].code, EV("STAT"));
    EXPECT_FALSE(r[2].posted);
    EXPECT_EQ(r[3].code, SOCK_NS::kListComplete);
    EXPECT_TRUE(r[3].posted);
}

namespace {

// Signs in straight at a notification server and answers SYN with `syn`.
void SignInUpToSyn(SignIn& s, ScriptedServer& server, const QByteArray& syn) {
    s.ns.SetDispatchServer(QStringLiteral("127.0.0.1"), server.port());
    ASSERT_TRUE(s.ns.Connect(QStringLiteral("me@x.test"), QStringLiteral("pw")));
    s.upToTicket(server, 0);
    server.send(0, "USR 2 TWN S lc=1\r\n");
    ASSERT_TRUE(server.waitForTail(0, " \r\n"));
    server.send(0, "USR 3 OK me@x.test Me 1 0\r\n");
    ASSERT_TRUE(server.waitForTail(0, "SYN 4 0\r\n"));
    server.send(0, syn);
    ASSERT_TRUE(s.owner.waitFor(EV("SYN")));
}

}  // namespace

TEST(SockNsSignInTest, ListCompletesAfterTheLastGroupAndCountedContact) {
    ScriptedServer server;
    SignIn s;
    // SYN 4 9 3 2 announces 3 contacts and 2 groups. early comes before the last LSG and is not
    // counted, so after a and b only two are counted, and completion waits for c.
    SignInUpToSyn(s, server, "SYN 4 9 3 2\r\n");
    // An LST while groups remain is not counted.
    server.send(0,
                "LST early@x Early 3 0\r\nLSG 0 Friends 0\r\nLSG 1 Work 0\r\n"
                "LST a@x A 11 0\r\nLST b@x B 11 1\r\n");
    ASSERT_TRUE(quillon::test::WaitUntil([&] { return s.owner.count(EV("LST")) == 3; }));
    quillon::test::ProcessEvents();
    EXPECT_EQ(s.owner.count(SOCK_NS::kListComplete), 0);
    // Nothing has been sent since SYN: the first CHG waits for list completion.
    EXPECT_TRUE(server.received(0).endsWith("SYN 4 0\r\n"));

    server.send(0, "LST c@x C 8\r\n");
    ASSERT_TRUE(server.waitForTail(0, "CHG 5 HDN 0\r\n"));
    ASSERT_TRUE(s.owner.waitFor(SOCK_NS::kListComplete));
    // The first LSG and the uncounted early LST still reached the owner.
    EXPECT_EQ(s.owner.find(EV("LSG"))->text(), "0 Friends 0");
    EXPECT_EQ(s.owner.find(EV("LST"))->text(), "early@x Early 3 0");
}

TEST(SockNsSignInTest, SynWithoutCountsCompletesAtOnce) {
    ScriptedServer server;
    SignIn s;
    // Without the two count fields the list counts as complete at once, and the first CHG follows.
    SignInUpToSyn(s, server, "SYN 4 12\r\n");
    ASSERT_TRUE(server.waitForTail(0, "CHG 5 HDN 0\r\n"));
    EXPECT_TRUE(s.owner.waitFor(SOCK_NS::kListComplete));
}

TEST(SockNsSignInTest, FirstStatusIsWhatTheOwnerAnswers) {
    struct Case {
        QVariant answer;
        QByteArray sent;
    };
    // The STAT answer may be a Presence value or a code string, and an empty QVariant falls back
    // to NLN. CHG is transaction 5 in every case because the sequence before it is fixed.
    const Case cases[] = {
        {QVariant::fromValue(Presence::kBusy), "CHG 5 BSY 0\r\n"},
        {QVariant::fromValue(Presence::kHidden), "CHG 5 HDN 0\r\n"},
        {QVariant(QStringLiteral("AWY")), "CHG 5 AWY 0\r\n"},
        {QVariant(), "CHG 5 NLN 0\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sent.constData());
        ScriptedServer server;
        SignIn s;
        s.owner.answer = [&](const UserEvent& e) {
            return e.code() == EV("STAT") ? c.answer : QVariant();
        };
        SignInUpToSyn(s, server, "SYN 4 12\r\n");
        ASSERT_TRUE(server.waitForTail(0, c.sent));
    }
}

// An empty ticket fails authentication. Nothing is sent after USR I, the session closes, and only
// kAuthFailed is reported, not a lost connection.
TEST(SockNsSignInTest, NoTicketFailsAuthenticationAndSendsNothingMore) {
    ScriptedServer server;
    SignIn s;
    s.ticket.clear();
    s.ns.SetDispatchServer(QStringLiteral("127.0.0.1"), server.port());
    ASSERT_TRUE(s.ns.Connect(QStringLiteral("me@x.test"), QStringLiteral("wrong")));
    s.upToTicket(server, 0);
    server.send(0, "USR 2 TWN S lc=1\r\n");
    ASSERT_TRUE(s.owner.waitFor(SOCK_NS::kAuthFailed));
    ASSERT_TRUE(server.waitForDisconnect(0));
    EXPECT_TRUE(server.received(0).endsWith(kUsrI));
    EXPECT_EQ(s.owner.count(SOCK_NS::kConnectionLost), 0);
}

TEST(SockNsSignInTest, PayloadsDuringSignInAreFramedNotDispatched) {
    ScriptedServer server;
    SignIn s;
    s.ns.SetDispatchServer(QStringLiteral("127.0.0.1"), server.port());
    ASSERT_TRUE(s.ns.Connect(QStringLiteral("me@x.test"), QStringLiteral("pw")));
    s.upToTicket(server, 0);
    // Both payloads hold text that would fail the sign-in if read as commands.
    const QByteArray fake = "USR 9 NO\r\nOUT\r\n";
    // NOT and MSG give a byte count, here 15 for the fake lines, and the session must consume that
    // many bytes as payload. The USR 9 NO and OUT inside therefore never reach the sign-in logic.
    server.send(0, "NOT " + QByteArray::number(fake.size()) + "\r\n" + fake);
    server.send(0, "MSG Hotmail Hotmail " + QByteArray::number(fake.size()) + "\r\n" + fake);
    server.send(0, "USR 2 TWN S lc=1\r\n");
    ASSERT_TRUE(server.waitForTail(0, "USR 3 TWN S t=TICKET&p=P \r\n"));
    EXPECT_EQ(s.owner.count(SOCK_NS::kAuthFailed), 0);
    EXPECT_EQ(s.owner.count(EV("OUT")), 0);
    EXPECT_TRUE(server.isConnected(0));
}

// Destroying the server frees its port. Connect to that port may fail at once or report
// kConnectionLost later, so both outcomes pass. The second half closes an accepted connection in
// the middle of the greeting.
TEST(SockNsSignInTest, RefusedOrLostConnectionIsReported) {
    quint16 freePort;
    {
        ScriptedServer gone;
        freePort = gone.port();
    }
    SignIn s;
    s.ns.SetDispatchServer(QStringLiteral("127.0.0.1"), freePort);
    if (s.ns.Connect(QStringLiteral("me@x.test"), QStringLiteral("pw"))) {
        EXPECT_TRUE(s.owner.waitFor(SOCK_NS::kConnectionLost));
    }

    ScriptedServer server;
    s.ns.SetDispatchServer(QStringLiteral("127.0.0.1"), server.port());
    // Drops the records from the first attempt so that the next wait sees only its own event.
    s.owner.clear();
    ASSERT_TRUE(s.ns.Connect(QStringLiteral("me@x.test"), QStringLiteral("pw")));
    ASSERT_TRUE(server.waitForTail(0, kVer));
    server.close(0);
    EXPECT_TRUE(s.owner.waitFor(SOCK_NS::kConnectionLost));
}

TEST(SockNsSignInTest, RedirectToAPortOutsideTheRangeIsAFailedConnection) {
    ScriptedServer notification;
    const QByteArray port = QByteArray::number(notification.port());
    // Cut to 16 bits, the first two would name the notification server's port.
    const QByteArray addresses[] = {
        "127.0.0.1:" + QByteArray::number(notification.port() + 65536),
        "127.0.0.1:" + QByteArray::number(notification.port() + 4 * 65536),
        "127.0.0.1:0",
        "127.0.0.1:-1",
        "127.0.0.1:",
        "127.0.0.1",
        ":" + port,
        "127.0.0.1:x",
    };
    // Zero, negative, empty, missing and non-numeric ports and a missing host must each end the
    // sign-in with exactly one kConnectionLost and no attempt on the notification server.
    for (const QByteArray& address : addresses) {
        SCOPED_TRACE(address.constData());
        ScriptedServer dispatch;
        SignIn s;
        s.ns.SetDispatchServer(QStringLiteral("127.0.0.1"), dispatch.port());
        ASSERT_TRUE(s.ns.Connect(QStringLiteral("me@x.test"), QStringLiteral("pw")));
        s.upToTicket(dispatch, 0);
        dispatch.send(0, "XFR 2 NS " + address + " 0 127.0.0.1:1863\r\n");
        ASSERT_TRUE(s.owner.waitFor(SOCK_NS::kConnectionLost));
        ASSERT_TRUE(dispatch.waitForDisconnect(0));
        quillon::test::ProcessEvents();
        EXPECT_EQ(notification.connectionCount(), 0);
        EXPECT_EQ(s.owner.records().size(), 1u);
    }
}

// The rows cover both places sign-in can fail: the ticket step's own outcome, where no USR 3 is
// sent, and the server's reply to USR 3, either NO or a numeric error. Each produces a single
// posted kAuthFailed whose int data tells refused from unreachable.
TEST(SockNsSignInTest, FailedAuthenticationSaysWhy) {
    const struct {
        const char* what;
        PassportResult::Outcome outcome;  // of the ticket step
        QByteArray answer;                // the server's answer to the ticket
        int reason;
    } cases[] = {
        {"passport refused", PassportResult::Outcome::Refused, {}, SOCK_NS::kAuthRefused},
        {"passport unreachable",
         PassportResult::Outcome::Unreachable,
         {},
         SOCK_NS::kAuthUnreachable},
        {"server says NO", PassportResult::Outcome::Ticket, "USR 3 NO\r\n", SOCK_NS::kAuthRefused},
        {"server error 911", PassportResult::Outcome::Ticket, "911 3\r\n", SOCK_NS::kAuthRefused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedServer server;
        SignIn s;
        const PassportResult::Outcome outcome = c.outcome;
        // Returns only the row's outcome, and a ticket only when that outcome is Ticket.
        s.ns.SetPassportSource(
            [outcome](const QString&, const QString&, const QString&, HttpCancel&) {
                PassportResult result;
                result.outcome = outcome;
                if (outcome == PassportResult::Outcome::Ticket)
                    result.ticket = QStringLiteral("t=T");
                return result;
            });
        s.ns.SetDispatchServer(QStringLiteral("127.0.0.1"), server.port());
        ASSERT_TRUE(s.ns.Connect(QStringLiteral("me@x.test"), QStringLiteral("pw")));
        s.upToTicket(server, 0);
        server.send(0, "USR 2 TWN S lc=1\r\n");
        // An empty answer means the ticket step itself fails, so no USR 3 is awaited.
        if (!c.answer.isEmpty()) {
            ASSERT_TRUE(server.waitForTail(0, "USR 3 TWN S t=T \r\n"));
            server.send(0, c.answer);
        }
        ASSERT_TRUE(s.owner.waitFor(SOCK_NS::kAuthFailed));
        ASSERT_TRUE(server.waitForDisconnect(0));
        quillon::test::ProcessEvents();
        ASSERT_EQ(s.owner.records().size(), 1u);
        EXPECT_TRUE(s.owner.records()[0].posted);
        EXPECT_EQ(s.owner.records()[0].data.toInt(), c.reason);
        // The data must be stored as an int, not merely be convertible to one.
        EXPECT_EQ(s.owner.records()[0].data.typeId(), QMetaType::Int);
    }
}

// After kListComplete, a 911 line is an ordinary error event, not an authentication failure, and
// the connection stays open.
TEST(SockNsSignInTest, ServerErrorsAfterSignInStayErrors) {
    ScriptedServer server;
    SignIn s;
    SignInUpToSyn(s, server, "SYN 4 12 0 0\r\n");
    ASSERT_TRUE(s.owner.waitFor(SOCK_NS::kListComplete));
    server.send(0, "911 9\r\n");
    ASSERT_TRUE(s.owner.waitFor(EV("911")));
    EXPECT_EQ(s.owner.count(SOCK_NS::kAuthFailed), 0);
    EXPECT_TRUE(server.isConnected(0));
}

// The ticket step runs off the session's thread: the event loop goes on,
// and what the server says meanwhile waits until the ticket has been sent.
TEST(SockNsSignInTest, LinesDuringTheTicketStepWaitForIt) {
    ScriptedServer server;
    SignIn s;
    // HeldTicket keeps the session in the ticket step until Release. BLP, the NOT payload and GTC
    // arrive in the same read as the challenge, and BPR arrives later. None of them is dispatched
    // until the ticket has been sent; then the commands come in order, with the payload skipped.
    quillon::test::HeldTicket ticket(QStringLiteral("t=LATE"));
    s.ns.SetTicketSource(ticket.Source());
    s.ns.SetDispatchServer(QStringLiteral("127.0.0.1"), server.port());
    ASSERT_TRUE(s.ns.Connect(QStringLiteral("me@x.test"), QStringLiteral("pw")));
    s.upToTicket(server, 0);
    // One read holds the challenge and lines after it, a payload among them.
    const QByteArray payload = "USR 9 NO\r\n";
    server.send(0, "USR 2 TWN S lc=1\r\nBLP 3 AL\r\nNOT " + QByteArray::number(payload.size()) +
                       "\r\n" + payload + "GTC 4 A\r\n");
    ASSERT_TRUE(quillon::test::WaitUntil([&] { return ticket.Asked(); }));
    ASSERT_TRUE(s.ns.IsFetchingTicket());

    bool timerFired = false;
    // A zero-delay timer firing proves that the ticket fetch does not block the event loop.
    QTimer::singleShot(0, [&] { timerFired = true; });
    ASSERT_TRUE(quillon::test::WaitUntil([&] { return timerFired; }));
    server.send(0, "BPR 5 X\r\n");
    // Nothing is delivered while the ticket is fetched, not even complete lines.
    EXPECT_TRUE(s.owner.records().empty());

    ticket.Release();
    ASSERT_TRUE(s.owner.waitFor(EV("BPR")));
    EXPECT_TRUE(server.received(0).endsWith("USR 3 TWN S t=LATE \r\n"));
    EXPECT_EQ(s.owner.codes(), (std::vector<EventCode>{EV("BLP"), EV("GTC"), EV("BPR")}));
    EXPECT_EQ(s.owner.count(SOCK_NS::kAuthFailed), 0);
    EXPECT_TRUE(server.isConnected(0));
}

// A Passport service that takes the connection and never answers: the event
// loop stays free, and Close() stops the exchange at once, with nothing
// reported afterwards.
TEST(SockNsSignInTest, CloseStopsAPassportExchangeThatHangs) {
    // Keeps loopback out of any proxy so that the Passport request reaches the local listener
    // directly.
    qputenv("no_proxy", "127.0.0.1,localhost");
    QTcpServer silent;
    // The listener accepts at the socket level but never reads or answers, so the HTTPS exchange
    // stalls once connected.
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    PassportConfig config;
    config.nexusUrl = QStringLiteral("https://127.0.0.1:%1/rdr/pprdr.asp").arg(silent.serverPort());

    ScriptedServer server;
    RecordingOwner owner;
    auto ns = std::make_unique<SOCK_NS>(&owner);
    // The exchange the program uses: on the event loop, no worker thread.
    ns->SetPassportExchange([config](const QString& account, const QString& password,
                                     const QString& challenge, PassportExchange::Done done) {
        return std::make_unique<PassportExchange>(config, account, password, challenge,
                                                  std::move(done));
    });
    ns->SetDispatchServer(QStringLiteral("127.0.0.1"), server.port());
    ASSERT_TRUE(ns->Connect(QStringLiteral("me@x.test"), QStringLiteral("pw")));
    ASSERT_TRUE(server.waitForConnection());
    ASSERT_TRUE(server.waitForTail(0, kVer));
    server.send(0, "VER 0 MSNP8 CVR0\r\n");
    ASSERT_TRUE(server.waitForTail(0, kCvr));
    server.send(0, "CVR 1 6.0.0602 6.0.0602 1.0.0000 http://x http://x\r\n");
    ASSERT_TRUE(server.waitForTail(0, kUsrI));
    server.send(0, "USR 2 TWN S lc=1033,id=507\r\n");

    // The nexus has the connection; the event loop keeps running meanwhile.
    ASSERT_TRUE(quillon::test::WaitUntil([&] { return silent.hasPendingConnections(); }, 10000));
    bool timerFired = false;
    QTimer::singleShot(0, [&] { timerFired = true; });
    ASSERT_TRUE(quillon::test::WaitUntil([&] { return timerFired; }));
    EXPECT_TRUE(ns->IsFetchingTicket());
    // A line sent while the exchange hangs; after Close it must not reach the owner.
    server.send(0, "BLP 3 AL\r\n");

    ns->Close();
    EXPECT_FALSE(ns->IsFetchingTicket());
    // Two rounds of posted events: whatever the exchange might still have
    // posted would be delivered before the second marker.
    for (EventCode marker : {EventCode(9001), EventCode(9002)}) {
        PostUserEvent(&owner, marker);
        ASSERT_TRUE(owner.waitFor(marker));
    }
    // Only the two markers arrived: no BLP, authentication failure or lost connection followed
    // Close.
    EXPECT_EQ(owner.codes(), (std::vector<EventCode>{9001, 9002}));
    ASSERT_TRUE(server.waitForDisconnect(0));
    EXPECT_TRUE(server.received(0).endsWith(kUsrI));
    ns.reset();
}

// Destroying a session in the middle of the exchange leaves nothing behind.
TEST(SockNsSignInTest, SessionDestroyedDuringTheExchangeJoinsItsWorker) {
    ScriptedServer server;
    RecordingOwner owner;
    std::atomic<int> running{0};
    auto ns = std::make_unique<SOCK_NS>(&owner);
    // The fake source spins until its HttpCancel is cancelled. Destroying the session must cancel
    // it and wait for it, so running is back to 0 as soon as reset returns.
    ns->SetPassportSource(
        [&running](const QString&, const QString&, const QString&, HttpCancel& cancel) {
            ++running;
            while (!cancel.IsCancelled())
                std::this_thread::yield();
            --running;
            return PassportResult{PassportResult::Outcome::Cancelled, {}, {}};
        });
    ns->SetDispatchServer(QStringLiteral("127.0.0.1"), server.port());
    ASSERT_TRUE(ns->Connect(QStringLiteral("me@x.test"), QStringLiteral("pw")));
    ASSERT_TRUE(server.waitForConnection());
    ASSERT_TRUE(server.waitForTail(0, kVer));
    // The VER and CVR replies arrive in one write; this shortened CVR reply is enough for the
    // client to send USR I.
    server.send(0, "VER 0 MSNP8 CVR0\r\nCVR 1 6.0.0602\r\n");
    ASSERT_TRUE(server.waitForTail(0, kUsrI));
    server.send(0, "USR 2 TWN S lc=1\r\n");
    ASSERT_TRUE(quillon::test::WaitUntil([&] { return running.load() == 1; }));
    ns.reset();
    EXPECT_EQ(running.load(), 0);
    // The posted marker flushes the queue: anything the worker had posted would arrive first, and
    // the Cancelled result must not appear.
    PostUserEvent(&owner, 9001);
    ASSERT_TRUE(owner.waitFor(9001));
    EXPECT_EQ(owner.codes(), (std::vector<EventCode>{9001}));
}
