#include <gtest/gtest.h>

#include "conv/SOCK_SB.h"
#include "tests/support/RecordingOwner.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/TestUtil.h"

using namespace quillon;
using namespace quillon::test;

// A switchboard line whose first word is not three upper-case letters or
// digits would pack into the conversation window's own event numbers (400 to
// 410 are transfers and invitations): such lines are dropped, the session
// stays up and the next real line is read as usual.
TEST(SwitchboardCommandWordTest, WordsThatAreNotCommandsNeverBecomeEvents) {
    const QByteArray words[] = {
        "\x01\x90 x",
        "\x01\x92",
        "\x01\x9A 1",
        "\x01\x96 a b",
        "e",
        "g 1",
        "q",
        "OK",
        "\x07 JOI",
        "JO\x01 a@x",
        "joi a@x A",
        "JOIN a@x A",
        "IROX 1 1 1 a@x A",
        "BYEE a@x",
        "CALL a",
        "LOG x",
        "1234",
        "MSGX a A 5",
    };
    ScriptedServer server;
    RecordingOwner owner;
    SOCK_SB sb{&owner};
    sb.SetOwnAccount(QStringLiteral("me@x.test"));
    ASSERT_TRUE(sb.Connect(QStringLiteral("127.0.0.1"), QString::number(server.port()), "ck"));
    ASSERT_TRUE(server.waitForTail(0, "USR 0 me@x.test ck\r\n"));

    int sentinels = 0;
    for (const QByteArray& word : words) {
        SCOPED_TRACE(word.toHex().constData());
        ++sentinels;
        server.send(0, word + "\r\n217 " + QByteArray::number(sentinels) + "\r\n");
        ASSERT_TRUE(WaitUntil([&] { return owner.count(EV("217")) == sentinels; }));
        ASSERT_EQ(owner.records().size(), static_cast<size_t>(sentinels));
    }
    // A word that is a command still works, and "MSGX" announced no payload:
    // the line after it was read as a line.
    server.send(0, "JOI a@x.test A\r\n");
    ASSERT_TRUE(owner.waitFor(EV("JOI")));
    EXPECT_EQ(owner.find(EV("JOI"))->text(), "a@x.test A");
    EXPECT_TRUE(server.isConnected(0));
}
