// The proxy handshake of every outgoing socket, against a proxy whose side
// the test writes by hand, and the choice of proxy from settings and the
// environment.

#include <gtest/gtest.h>
#include <cerrno>

#include "platform/AsyncSocket.h"
#include "platform/ProxyConfig.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/TestUtil.h"

using namespace quillon;
using quillon::test::ScriptedServer;
using quillon::test::WaitUntil;

namespace {

class Probe : public AsyncSocket {
  public:
    QByteArray received;
    int connectError = -1;

  protected:
    void OnConnect(int error) override { connectError = error; }
    void OnReceive(int) override {
        char buf[256];
        const qint64 n = Receive(buf, sizeof buf);
        if (n > 0)
            received.append(buf, n);
    }
};

class ProxyConnect : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* name : {"all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"})
            qunsetenv(name);
    }
    void TearDown() override { ProxyConfig::SetConfigured(std::nullopt); }

    void Use(const char* type, const QString& user = {}) {
        ProxyConfig::SetConfigured(
            ProxyConfig::FromSettings(QString::fromLatin1(type), QStringLiteral("127.0.0.1"),
                                      proxy.port(), user, QStringLiteral("pw")));
    }

    ScriptedServer proxy;
    Probe client;
};

const QByteArray kSocksGreeting("\x05\x01\x00", 3);
// CONNECT by name (type 3), port 1863.
const QByteArray kSocksRequest =
    QByteArray("\x05\x01\x00\x03", 4) + char(10) + "ns.example" + QByteArray("\x07\x47", 2);

}  // namespace

// What follows the proxy's answer in the same packet is the server's first
// word and must reach the session, not be eaten by the handshake.
TEST_F(ProxyConnect, BytesBehindTheAnswerBelongToTheServer) {
    for (const char* type : {"http", "socks5"}) {
        SCOPED_TRACE(type);
        Use(type);
        const int index = proxy.connectionCount();
        ASSERT_TRUE(client.Connect(QStringLiteral("ns.example"), 1863));
        ASSERT_TRUE(proxy.waitForConnection(index));
        if (QByteArray(type) == "http") {
            ASSERT_TRUE(proxy.waitForTail(index, "\r\n\r\n"));
            EXPECT_TRUE(proxy.received(index).startsWith(
                "CONNECT ns.example:1863 HTTP/1.1\r\nHost: ns.example:1863\r\n"));
            proxy.send(index, "HTTP/1.1 200 Connection established\r\n\r\nVER 0 MSNP8\r\n");
        } else {
            ASSERT_TRUE(proxy.waitForBytes(index, 3));
            EXPECT_EQ(proxy.received(index), kSocksGreeting);
            proxy.send(index, QByteArray("\x05\x00", 2));
            ASSERT_TRUE(proxy.waitForBytes(index, 3 + kSocksRequest.size()));
            EXPECT_EQ(proxy.received(index).mid(3), kSocksRequest);
            proxy.send(index,
                       QByteArray("\x05\x00\x00\x03\x04host\x00\x50", 11) + "VER 0 MSNP8\r\n");
        }
        ASSERT_TRUE(WaitUntil([&] { return client.connectError == 0; }));
        ASSERT_TRUE(WaitUntil([&] { return client.received == "VER 0 MSNP8\r\n"; }));
        EXPECT_EQ(client.Send("CVR\r\n", 5), 5);
        ASSERT_TRUE(proxy.waitForTail(index, "CVR\r\n"));
        client.Close();
        client.received.clear();
        client.connectError = -1;
    }
}

// Whatever a hostile or broken proxy answers, the connect ends with an error
// the session can name, and never as connected.
TEST_F(ProxyConnect, BrokenAnswersEndTheConnect) {
    const int refused = ErrorOfProxyFailure(ProxyFailure::Refused);
    const struct {
        const char* what;
        const char* type;
        QByteArray answer;
        bool thenClose;
        int error;
    } cases[] = {
        {"HTTP 403", "http", "HTTP/1.1 403 Forbidden\r\n\r\n", false, refused},
        {"HTTP 407", "http", "HTTP/1.1 407 Proxy Authentication Required\r\n\r\n", false,
         ErrorOfProxyFailure(ProxyFailure::Credentials)},
        {"not HTTP at all", "http", "SSH-2.0-OpenSSH\r\n\r\n", false, refused},
        {"HTTP closed half-way", "http", "HTTP/1.1 200 Conn", true, refused},
        {"HTTP head without end", "http", "HTTP/1.1 200 OK\r\nX: " + QByteArray(20000, 'a'), false,
         refused},
        {"SOCKS version 4 answer", "socks5", QByteArray("\x04\x00", 2), false, refused},
        {"SOCKS no acceptable method", "socks5", QByteArray("\x05\xFF", 2), false,
         ErrorOfProxyFailure(ProxyFailure::Credentials)},
        {"SOCKS closed after the greeting", "socks5", QByteArray(), true, refused},
        {"SOCKS target refused", "socks5",
         QByteArray("\x05\x00", 2) + QByteArray("\x05\x05\x00\x01\0\0\0\0\0\0", 10), false,
         ECONNREFUSED},
        {"SOCKS ruleset forbids", "socks5",
         QByteArray("\x05\x00", 2) + QByteArray("\x05\x02\x00\x01\0\0\0\0\0\0", 10), false,
         refused},
        {"SOCKS unknown address type", "socks5",
         QByteArray("\x05\x00", 2) + QByteArray("\x05\x00\x00\x09\0\0", 6), false, refused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Use(c.type);
        client.connectError = -1;
        const int index = proxy.connectionCount();
        ASSERT_TRUE(client.Connect(QStringLiteral("ns.example"), 1863));
        ASSERT_TRUE(proxy.waitForConnection(index));
        ASSERT_TRUE(proxy.waitForBytes(index, 3));
        proxy.send(index, c.answer);
        if (c.thenClose)
            proxy.close(index);
        ASSERT_TRUE(WaitUntil([&] { return client.connectError != -1; }));
        EXPECT_EQ(client.connectError, c.error);
        EXPECT_FALSE(client.IsConnected());
        EXPECT_EQ(client.Send("x", 1), -1);
    }
}

// A host name from the server goes into the proxy's request: one that would
// add lines to it is refused before anything is sent.
TEST_F(ProxyConnect, HostileHostNameNeverReachesTheProxy) {
    for (const char* type : {"http", "socks5"}) {
        Use(type);
        for (const QString& host : {QStringLiteral("ns.example\r\nX-Evil: 1"),
                                    QStringLiteral("ns example"), QString(300, u'a')}) {
            EXPECT_FALSE(client.Connect(host, 1863)) << type;
            EXPECT_EQ(client.LastError(), EINVAL);
        }
    }
    EXPECT_FALSE(proxy.waitForConnection(0, 200));
}

TEST(ProxyChoice, FromSettingsAndTheEnvironment) {
    for (const char* name : {"all_proxy", "ALL_PROXY", "https_proxy", "HTTPS_PROXY", "http_proxy",
                             "no_proxy", "NO_PROXY"})
        qunsetenv(name);
    ProxyConfig::SetConfigured(std::nullopt);
    qputenv("all_proxy", "socks5h://u%40x:p%20w@proxy.example:1081");
    qputenv("https_proxy", "http://web.example:3128");
    qputenv("no_proxy", "localhost, .corp.example,10.0.0.0/8,exact.example");

    const struct {
        const char* host;
        const char* scheme;
        ProxyConfig::Type type;
        const char* via;
    } cases[] = {
        {"ns.example", "", ProxyConfig::Type::Socks5, "proxy.example"},
        {"login.example", "https", ProxyConfig::Type::Http, "web.example"},
        {"update.example", "http", ProxyConfig::Type::Socks5, "proxy.example"},
        {"localhost", "", ProxyConfig::Type::None, ""},
        {"a.corp.example", "https", ProxyConfig::Type::None, ""},
        {"corp.example", "", ProxyConfig::Type::None, ""},
        {"notcorp.example", "", ProxyConfig::Type::Socks5, "proxy.example"},
        {"10.1.2.3", "", ProxyConfig::Type::None, ""},
        {"11.1.2.3", "", ProxyConfig::Type::Socks5, "proxy.example"},
        {"EXACT.example.", "", ProxyConfig::Type::None, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        const ProxyConfig proxy =
            ProxyConfig::ForHost(QString::fromLatin1(c.host), QString::fromLatin1(c.scheme));
        EXPECT_EQ(proxy.type, c.type);
        EXPECT_EQ(proxy.host, QString::fromLatin1(c.via));
    }
    const ProxyConfig socks = ProxyConfig::ForHost(QStringLiteral("ns.example"));
    EXPECT_EQ(socks.port, 1081);
    EXPECT_EQ(socks.user, QStringLiteral("u@x"));
    EXPECT_EQ(socks.password, QStringLiteral("p w"));
    EXPECT_TRUE(ProxyConfig::InUse());

    // The settings win over the environment; "none" means direct.
    ProxyConfig::SetConfigured(ProxyConfig::FromSettings(QStringLiteral("none"), {}, 0, {}, {}));
    EXPECT_FALSE(ProxyConfig::ForHost(QStringLiteral("ns.example")).IsSet());
    EXPECT_FALSE(ProxyConfig::InUse());
    ProxyConfig::SetConfigured(ProxyConfig::FromSettings(
        QStringLiteral("HTTP"), QStringLiteral("mine.example"), 8080, {}, {}));
    EXPECT_EQ(ProxyConfig::ForHost(QStringLiteral("login.example"), QStringLiteral("https")).host,
              QStringLiteral("mine.example"));

    // What cannot be used is said so, never taken for "direct".
    for (const auto& text : {"socks4://p.example:1080", "https://p.example", "http://:80"})
        EXPECT_EQ(ProxyConfig::FromUrl(QString::fromLatin1(text))->type,
                  ProxyConfig::Type::Unusable)
            << text;
    EXPECT_EQ(ProxyConfig::FromSettings(QStringLiteral("socks5"), QString(), 1080, {}, {})->type,
              ProxyConfig::Type::Unusable);
    EXPECT_EQ(ProxyConfig::FromSettings(QString(), QStringLiteral("p"), 1, {}, {}), std::nullopt);
    EXPECT_EQ(ProxyConfig::FromUrl(QStringLiteral("p.example:3128"))->type,
              ProxyConfig::Type::Http);

    ProxyConfig::SetConfigured(std::nullopt);
    for (const char* name : {"all_proxy", "https_proxy", "no_proxy"})
        qunsetenv(name);
}
