/*
 * Tests the callback-driven socket against a local scripted server. A Probe subclass records which
 * virtual callbacks fire, in order, along with the received bytes, the connect result and the
 * accept count. Each test calls Connect, Send, Listen or Accept, then polls the event loop with
 * WaitUntil until the recorded state matches.
 */
#include <gtest/gtest.h>
#include <cerrno>

#include "platform/AsyncSocket.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/TestUtil.h"

using namespace quillon;
using quillon::test::ScriptedServer;
using quillon::test::WaitUntil;

namespace {

// Records the callbacks in the order they arrive.
class Probe : public AsyncSocket {
  public:
    // Filled in arrival order, so tests can check which callback came first and which came last.
    std::vector<std::string> calls;
    QByteArray received;
    // Stays -1 until OnConnect fires, so waiting for a value of 0 or more tells any outcome apart
    // from none.
    int connectError = -1;
    int accepted = 0;
    Probe* acceptInto = nullptr;

  protected:
    void OnConnect(int error) override {
        connectError = error;
        calls.push_back("connect");
    }
    // Reads at most 256 bytes per notification; a zero or negative read appends nothing but still
    // records the call.
    void OnReceive(int) override {
        char buf[256];
        const qint64 n = Receive(buf, sizeof buf);
        if (n > 0)
            received.append(buf, n);
        calls.push_back("receive");
    }
    void OnClose(int) override { calls.push_back("close"); }
    // Counts only when a target socket was given and Accept into it succeeded.
    void OnAccept(int) override {
        if (acceptInto && Accept(*acceptInto))
            ++accepted;
    }
};

}  // namespace

TEST(AsyncSocketTest, ConnectReceiveAndPeerCloseArriveInOrder) {
    ScriptedServer server;
    Probe client;
    ASSERT_TRUE(client.Connect(QStringLiteral("127.0.0.1"), server.port()));
    ASSERT_TRUE(WaitUntil([&] { return client.connectError == 0; }));
    ASSERT_TRUE(server.waitForConnection());
    EXPECT_EQ(client.LocalAddress(), QHostAddress(QHostAddress::LocalHost));

    EXPECT_EQ(client.Send("ping", 4), 4);
    ASSERT_TRUE(server.waitForBytes(0, 4));
    server.send(0, "pong");
    server.close(0);
    // Waiting until close is the last call means the "pong" sent before the close has already been
    // read.
    ASSERT_TRUE(WaitUntil([&] { return !client.calls.empty() && client.calls.back() == "close"; }));
    EXPECT_EQ(client.received, "pong");
    EXPECT_EQ(client.calls.front(), "connect");
}

TEST(AsyncSocketTest, HostNamesResolveWithoutBlocking) {
    ScriptedServer server;
    Probe client;
    ASSERT_TRUE(client.Connect(QStringLiteral("localhost"), server.port()));
    // Connect with a host name returns before any callback, so the lookup result can only arrive
    // later through the loop.
    EXPECT_TRUE(client.calls.empty());  // the outcome comes from the loop
    ASSERT_TRUE(WaitUntil([&] { return client.connectError >= 0; }));
    EXPECT_EQ(client.connectError, 0);
}

TEST(AsyncSocketTest, RefusedConnectIsReported) {
    // The server closes at the end of the block, leaving a port that was just free and most likely
    // has no listener now.
    quint16 freePort;
    {
        ScriptedServer probe;
        freePort = probe.port();
    }
    Probe client;
    // A refusal may show up at once, with Connect false and LastError set, or later through
    // OnConnect; either passes.
    if (client.Connect(QStringLiteral("127.0.0.1"), freePort)) {
        ASSERT_TRUE(WaitUntil([&] { return client.connectError >= 0; }));
        EXPECT_EQ(client.connectError, ECONNREFUSED);
        EXPECT_FALSE(client.IsOpen());
    } else {
        EXPECT_EQ(client.LastError(), ECONNREFUSED);
    }
    EXPECT_FALSE(client.IsConnected());
}

TEST(AsyncSocketTest, ListenAcceptAndWouldBlockSend) {
    Probe listener, peer, client;
    listener.acceptInto = &peer;
    ASSERT_TRUE(listener.Listen(0, QHostAddress::LocalHost));
    ASSERT_NE(listener.LocalPort(), 0);
    ASSERT_TRUE(client.Connect(QStringLiteral("127.0.0.1"), listener.LocalPort()));
    ASSERT_TRUE(WaitUntil([&] { return listener.accepted == 1 && client.connectError == 0; }));

    // Nobody reads on the other side: the send buffer fills and says so.
    const QByteArray block(64 * 1024, 'x');
    qint64 n = 0;
    int rounds = 0;
    // Keeps sending 64 KiB blocks until Send stops returning a positive count; the 10000-round cap
    // ends the loop if it never blocks, and then n stays positive and the check fails.
    while ((n = client.Send(block.constData(), block.size())) > 0 && ++rounds < 10000) {
    }
    EXPECT_EQ(n, -1);
    EXPECT_EQ(client.LastError(), EWOULDBLOCK);
}
