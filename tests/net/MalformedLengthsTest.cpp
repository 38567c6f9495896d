// Payload lengths a server states on MSG and NOT lines, in the notification
// and the switchboard session, read over a real socket. Each ends in one
// defined outcome: the payload delivered, the line ignored with the session
// going on, or the connection closed; never a buffer the size of the claim.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <functional>
#include <memory>

#include "conv/SOCK_SB.h"
#include "net/NsPayload.h"
#include "net/SOCK_NS.h"
#include "tests/support/RecordingOwner.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/TestUtil.h"

namespace quillon {
namespace {

using test::RecordingOwner;
using test::ScriptedServer;
using test::WaitUntil;

enum class Outcome {
    Delivered,  // the payload is read as one and the session goes on
    Ignored,    // no payload is read; the session goes on with the next line
    Closed,     // the connection is closed; nothing after it is read
};

struct LengthCase {
    const char* label;
    // The length word; "%" stands for the payload's real size.
    QByteArray length;
    // Bytes of payload sent; 0: the payload as it is.
    int payloadSize;
    Outcome outcome;
};

QByteArray LengthWord(const QByteArray& pattern, qsizetype size) {
    QByteArray word = pattern;
    return word.replace("%", QByteArray::number(size));
}

// The payload padded to `size` bytes (blank lines keep it harmless when it
// is read as lines instead).
QByteArray Padded(QByteArray payload, int size) {
    while (size > 0 && payload.size() < size)
        payload += "\r\n";
    return payload.left(size > 0 ? size : payload.size());
}

long PeakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

const std::vector<LengthCase>& Cases() {
    static const std::vector<LengthCase> cases = {
        {"exact", "%", 0, Outcome::Delivered},
        {"plus sign", "+%", 0, Outcome::Delivered},
        {"blank before", " %", 0, Outcome::Delivered},
        {"blank after", "% ", 0, Outcome::Delivered},
        {"zero", "0", 0, Outcome::Ignored},
        {"minus one", "-1", 0, Outcome::Ignored},
        {"below int", "-2147483649", 0, Outcome::Ignored},
        {"non-digits", "abc", 0, Outcome::Ignored},
        {"missing", "", 0, Outcome::Ignored},
        {"hex", "0x10", 0, Outcome::Ignored},
        // Larger than the line buffer: read past and dropped whole.
        {"past the buffer", "8192", 8192, Outcome::Ignored},
        {"largest dropped", "1048576", 1048576, Outcome::Ignored},
        {"one past dropped", "1048577", 16, Outcome::Closed},
        {"2^31-1", "2147483647", 16, Outcome::Closed},
        {"2^32", "4294967296", 16, Outcome::Closed},
        {"2^64", "18446744073709551616", 16, Outcome::Closed},
        {"many digits", QByteArray(400, '9'), 16, Outcome::Closed},
    };
    return cases;
}

// Plays each case on a fresh session: the announcing line, the payload, and
// a sentinel line whose event shows the session read on past them.
// `connect` makes a session reporting to the owner, connected to the server.
using Connect = std::function<std::shared_ptr<void>(ScriptedServer&, RecordingOwner&)>;

void RunCases(const Connect& connect, const QByteArray& announce, const QByteArray& payload,
              EventCode payloadEvent, const QByteArray& sentinel, EventCode sentinelEvent) {
    const long peakBefore = PeakKilobytes();
    for (const LengthCase& c : Cases()) {
        SCOPED_TRACE(c.label);
        ScriptedServer server;
        RecordingOwner owner;
        // Destroyed before its owner and its server.
        const std::shared_ptr<void> session = connect(server, owner);
        ASSERT_NE(session, nullptr);
        const QByteArray body = Padded(payload, c.payloadSize);
        server.send(0, announce + LengthWord(c.length, body.size()) + "\r\n" + body + sentinel);
        if (c.outcome == Outcome::Closed) {
            EXPECT_TRUE(server.waitForDisconnect(0));
            test::ProcessEvents();
            EXPECT_EQ(owner.count(sentinelEvent), 0);
        } else {
            EXPECT_TRUE(owner.waitFor(sentinelEvent, 10000));
            EXPECT_TRUE(server.isConnected(0));
        }
        EXPECT_EQ(owner.count(payloadEvent), c.outcome == Outcome::Delivered ? 1 : 0);
    }
    // A claimed 4 GiB or 2^64 is never allocated.
    EXPECT_LT(PeakKilobytes() - peakBefore, 64 * 1024);
}

std::shared_ptr<void> ConnectNs(ScriptedServer& server, RecordingOwner& owner) {
    auto ns = std::make_shared<SOCK_NS>(&owner);
    ns->SetDispatchServer(QStringLiteral("127.0.0.1"), server.port());
    const bool connected = ns->Connect(QStringLiteral("me@x.test"), QStringLiteral("pw")) &&
                           server.waitForConnection() &&
                           server.waitForTail(0, "VER 0 MSNP8 CVR0\n");
    return connected ? ns : nullptr;
}

std::shared_ptr<void> ConnectSb(ScriptedServer& server, RecordingOwner& owner) {
    auto sb = std::make_shared<SOCK_SB>(&owner);
    sb->SetOwnAccount(QStringLiteral("me@x.test"));
    const bool connected =
        sb->Connect(QStringLiteral("127.0.0.1"), QString::number(server.port()), "ck") &&
        server.waitForTail(0, "USR 0 me@x.test ck\r\n");
    return connected ? sb : nullptr;
}

const QByteArray kMailActivityPayload =
    "MIME-Version: 1.0\r\nContent-Type: text/x-msmsgsactivemailnotification; "
    "charset=UTF-8\r\n\r\nSrc-Folder: ACTIVE\r\n";

TEST(MalformedLengths, NotificationMsg) {
    RunCases(ConnectNs, "MSG Hotmail Hotmail ", kMailActivityPayload, kMailActivity, "BLP 1 AL\r\n",
             EV("BLP"));
}

TEST(MalformedLengths, NotificationNot) {
    RunCases(ConnectNs, "NOT ", kMailActivityPayload, kMailActivity, "BLP 1 AL\r\n", EV("BLP"));
}

TEST(MalformedLengths, SwitchboardMsg) {
    RunCases(ConnectSb, "MSG peer@x.test Peer ",
             "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=UTF-8\r\n\r\nhello\r\n",
             EV("MSG"), "JOI s@x.test S\r\n", EV("JOI"));
}

}  // namespace
}  // namespace quillon
