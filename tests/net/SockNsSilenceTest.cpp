#include <gtest/gtest.h>
#include <iterator>
#include <memory>

#include "net/SOCK_NS.h"
#include "tests/net/HeldTicket.h"
#include "tests/support/ManualClock.h"
#include "tests/support/RecordingOwner.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/TestUtil.h"

using namespace quillon;
using namespace quillon::test;

namespace {

constexpr quint64 kBound = SOCK_NS::kAnswerBoundMs;

// What the server says, and what the client answers with (empty: an event
// reaches the owner instead).
struct Step {
    const char* name;
    QByteArray server;
    QByteArray client;
};

const Step kSignIn[] = {
    {"connect", "", "VER 0 MSNP8 CVR0\n"},
    {"VER", "VER 0 MSNP8 CVR0\r\n",
     "CVR 1 0x0412 winnt 5.1 i386 MSNMSGR 5.0.0515 MSMSGS me@x.test\r\n"},
    {"CVR", "CVR 1 6.0.0602 6.0.0602 1.0.0000 http://x http://x\r\n", "USR 2 TWN I me@x.test\r\n"},
    {"challenge", "USR 2 TWN S lc=1\r\n", "USR 3 TWN S t=T \r\n"},
    {"USR OK", "USR 3 OK me@x.test Me 1 0\r\n", "SYN 4 0\r\n"},
    {"list download", "SYN 4 12 1 1\r\nLSG 0 Friends 0\r\n", ""},
    {"first status", "LST a@x A 11 0\r\n", "CHG 5 NLN 0\r\n"},
};

// A session on a manual clock against a scripted notification server.
struct Silence {
    Silence() {
        ns.SetClock(clock);
        ns.SetTicketSource(
            [](const QString&, const QString&, const QString&) { return QStringLiteral("t=T"); });
        ns.SetDispatchServer(QStringLiteral("127.0.0.1"), server.port());
    }

    // Plays the first `count` steps of the sign-in; before each server line
    // the clock moves by `delay`.
    void Play(int count, quint64 delay = 0) {
        ASSERT_TRUE(ns.Connect(QStringLiteral("me@x.test"), QStringLiteral("pw")));
        ASSERT_TRUE(server.waitForConnection(0));
        for (int i = 0; i < count; ++i) {
            const Step& step = kSignIn[i];
            SCOPED_TRACE(step.name);
            if (!step.server.isEmpty()) {
                clock.now += delay;
                ASSERT_FALSE(ns.CheckAnswer());
                server.send(0, step.server);
            }
            if (step.client.isEmpty())
                ASSERT_TRUE(owner.waitFor(EV("LSG")));
            else
                ASSERT_TRUE(server.waitForTail(0, step.client));
        }
    }

    // The bound runs out exactly: the connection is closed and reported lost, once.
    void ExpectDroppedAfterTheBound(int index = 0) {
        clock.now += kBound;
        EXPECT_FALSE(ns.CheckAnswer());
        EXPECT_TRUE(ns.IsOpen());
        clock.now += 1;
        EXPECT_TRUE(ns.IsAnswerOverdue());
        EXPECT_TRUE(ns.CheckAnswer());
        EXPECT_FALSE(ns.IsOpen());
        EXPECT_TRUE(server.waitForDisconnect(index));
        EXPECT_TRUE(owner.waitFor(SOCK_NS::kConnectionLost));
        clock.now += kBound + 1;
        EXPECT_FALSE(ns.CheckAnswer());
        ProcessEvents();
        EXPECT_EQ(owner.count(SOCK_NS::kConnectionLost), 1);
    }

    ScriptedServer server;
    RecordingOwner owner;
    ManualClock clock;
    SOCK_NS ns{&owner};
};

}  // namespace

// A server that accepts and then says nothing more at any step of the
// sign-in, the list download and the first status included.
TEST(SockNsSilenceTest, EverySignInStepThatGoesUnansweredIsALostConnection) {
    for (int count = 1; count <= static_cast<int>(std::size(kSignIn)); ++count) {
        SCOPED_TRACE(kSignIn[count - 1].name);
        Silence s;
        ASSERT_NO_FATAL_FAILURE(s.Play(count));
        s.ExpectDroppedAfterTheBound();
    }
}

// Each step has a bound of its own: a slow server that answers every step
// just in time signs in; once signed in, silence is fine until a PNG is owed
// its QNG, and a second PNG does not give the first more time.
TEST(SockNsSilenceTest, BoundIsPerStepAndAfterSignInOnlyForThePing) {
    Silence s;
    ASSERT_NO_FATAL_FAILURE(s.Play(static_cast<int>(std::size(kSignIn)), kBound));
    s.clock.now += kBound;
    ASSERT_FALSE(s.ns.CheckAnswer());
    s.server.send(0, "CHG 5 NLN 0\r\n");
    ASSERT_TRUE(s.owner.waitFor(EV("CHG")));

    s.clock.now += 100 * kBound;
    EXPECT_FALSE(s.ns.CheckAnswer());

    ASSERT_TRUE(s.ns.Ping());
    s.clock.now += kBound;
    EXPECT_FALSE(s.ns.CheckAnswer());
    s.server.send(0, "QNG 50\r\n");
    ASSERT_TRUE(s.owner.waitFor(EV("QNG")));
    s.clock.now += 100 * kBound;
    EXPECT_FALSE(s.ns.CheckAnswer());

    ASSERT_TRUE(s.ns.Ping());
    s.clock.now += kBound / 2;
    ASSERT_TRUE(s.ns.Ping());
    s.clock.now += kBound / 2 + 1;
    EXPECT_TRUE(s.ns.CheckAnswer());
    EXPECT_TRUE(s.server.waitForDisconnect(0));
    EXPECT_TRUE(s.owner.waitFor(SOCK_NS::kConnectionLost));
}

// The Passport exchange has limits of its own: however long it takes, the
// notification server owes nothing meanwhile, and its bound for the answer
// to the ticket starts once the ticket is sent.
TEST(SockNsSilenceTest, TheTicketExchangeIsNotCounted) {
    Silence s;
    HeldTicket ticket(QStringLiteral("t=T"));
    s.ns.SetTicketSource(ticket.Source());
    ASSERT_NO_FATAL_FAILURE(s.Play(3));
    s.server.send(0, "USR 2 TWN S lc=1\r\n");
    ASSERT_TRUE(WaitUntil([&] { return ticket.Asked(); }));
    s.clock.now += 10 * kBound;
    EXPECT_FALSE(s.ns.CheckAnswer());
    ticket.Release();
    ASSERT_TRUE(s.server.waitForTail(0, "USR 3 TWN S t=T \r\n"));
    s.ExpectDroppedAfterTheBound();
}

// A redirect to a notification server that accepts and stays silent: the new
// connection is bounded from the redirect on.
TEST(SockNsSilenceTest, ARedirectedConnectionIsBoundedToo) {
    Silence s;
    ScriptedServer notification;
    ASSERT_NO_FATAL_FAILURE(s.Play(3));
    s.clock.now += kBound - 1;
    s.server.send(0, "XFR 2 NS 127.0.0.1:" + QByteArray::number(notification.port()) +
                         " 0 127.0.0.1:1863\r\n");
    ASSERT_TRUE(notification.waitForConnection(0));
    ASSERT_TRUE(notification.waitForTail(0, kSignIn[0].client));
    s.clock.now += kBound;
    EXPECT_FALSE(s.ns.CheckAnswer());
    s.clock.now += 1;
    EXPECT_TRUE(s.ns.CheckAnswer());
    EXPECT_TRUE(notification.waitForDisconnect(0));
    EXPECT_TRUE(s.owner.waitFor(SOCK_NS::kConnectionLost));
}
