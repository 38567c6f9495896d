// Every outgoing connection (dispatch, notification, Passport, switchboard,
// file receive) goes through the configured proxy, and a proxy that stands
// in the way is named as the reason the sign-in failed.

#include <gtest/gtest.h>

#include <QFile>

#include "platform/ProxyConfig.h"
#include "tests/ftp/FileClient.h"
#include "tests/support/LoopbackProxy.h"
#include "tests/support/RecordingOwner.h"

using namespace quillon;
using namespace quillon::test;

namespace {

using Kind = LoopbackProxy::Kind;
using Mode = LoopbackProxy::Mode;

// Only the proxy the test sets may be in force.
void ClearProxyEnvironment() {
    // Unsets both spellings of each variable listed so that a proxy or an exclusion set in the
    // shell cannot change which route the test exercises. Clearing no_proxy also keeps loopback
    // from being exempted.
    for (const char* name : {"all_proxy", "ALL_PROXY", "https_proxy", "HTTPS_PROXY", "http_proxy",
                             "no_proxy", "NO_PROXY"})
        qunsetenv(name);
}

// One parameter row: the proxy's protocol and behaviour, and whether it is configured through the
// settings keys or through the all_proxy variable. The name becomes the test's suffix through the
// lambda passed to INSTANTIATE_TEST_SUITE_P.
struct Route {
    const char* name;
    Kind kind;
    Mode mode;
    bool fromEnvironment;  // all_proxy instead of the settings
};

// all_proxy with the credentials in it, as users write them.
QString EnvironmentUrl(const LoopbackProxy& proxy, Mode mode) {
    // Without credentials, the proxy's own Url() is returned as is. With them, proxy.user and
    // proxy.password are written into the URL, so the code under test has to take them from the
    // environment rather than from the settings.
    if (mode != Mode::Credentials)
        return proxy.Url();
    QUrl url(proxy.Url());
    url.setUserName(QString::fromUtf8(proxy.user));
    url.setPassword(QString::fromUtf8(proxy.password));
    return url.toString();
}

// Each instance starts a local service, a proxy of the row's kind and mode, and two file clients,
// then points both clients' sessions at that proxy. Members are built in declaration order, so the
// service and the proxy exist before the constructor body reads their state.
class ProxyEndToEnd : public ::testing::TestWithParam<Route> {
  protected:
    ProxyEndToEnd() {
        EXPECT_TRUE(service.started);
        // Cleared before configuring so that environment and settings routes never mix within one
        // run.
        ClearProxyEnvironment();
        Settings().Set(Key::kFilePath, inbox.path());
        // A free port for the file send; it is read back at the end to count the proxy requests
        // made for the file transfer.
        Settings().Set(Key::kSendPort, FreePort());
        const Route& route = GetParam();
        if (route.fromEnvironment) {
            qputenv("all_proxy", EnvironmentUrl(proxy, route.mode).toUtf8());
        } else {
            // Settings route: the type string follows the kind, the host is loopback and the port
            // is the proxy's own. User and password are set only for Mode::Credentials.
            Settings().Set(Key::kProxyType, route.kind == Kind::Socks5 ? "socks5" : "http");
            Settings().Set(Key::kProxyHost, "127.0.0.1");
            Settings().Set(Key::kProxyPort, proxy.Port());
            if (route.mode == Mode::Credentials) {
                Settings().Set(Key::kProxyUser, QString::fromUtf8(proxy.user));
                Settings().Set(Key::kProxyPassword, QString::fromUtf8(proxy.password));
            }
        }
        // As a sign-in does: the service and the proxy as the settings say now.
        for (FileClient* client : {&demo, &pal})
            ConfigureSession(client->client.ns, ServiceConfig::Read(Settings()));
    }
    // Resets both sources of proxy configuration so that the next test, parameterized or not,
    // starts with no proxy.
    ~ProxyEndToEnd() override {
        ClearProxyEnvironment();
        ProxyConfig::SetConfigured(std::nullopt);
    }

    LocalService service{Accounts()};
    QTemporaryDir inbox, outbox;
    // GetParam() is usable during member initialization in a TestWithParam fixture, so the proxy
    // exists before the constructor body calls its Port() and Url().
    LoopbackProxy proxy{GetParam().kind, GetParam().mode};
    FileClient demo{kDemo}, pal{kFriend};
};

// Drives a whole session through the proxy. Both clients sign in and demo sees pal online. Demo
// then opens a conversation and sends text, and offers a 100000-byte file that pal accepts into
// inbox. Finally the proxy's request log is counted per destination port.
TEST_P(ProxyEndToEnd, SignInConversationAndFileAllGoThroughTheProxy) {
    ASSERT_TRUE(demo.client.SignIn(kDemo));
    ASSERT_TRUE(pal.client.SignIn(kFriend));
    ASSERT_TRUE(
        WaitUntil([&] { return demo.client.model.Find(kFriend)->status == Presence::kOnline; }));

    Conversation* mine = demo.client.router.OpenConversation(kFriend);
    // The second argument gives this wait the longer limit 10000. mine is checked for null inside
    // the predicate because OpenConversation may return none.
    ASSERT_TRUE(WaitUntil([&] { return mine && !mine->IsWaiting(); }, 10000));
    mine->Send(QStringLiteral("프록시 너머로"));
    ASSERT_TRUE(WaitUntil([&] { return pal.client.With(kDemo) != nullptr; }));
    Conversation* theirs = pal.client.With(kDemo);
    ASSERT_TRUE(WaitUntil(
        [&] { return pal.client.View(theirs).log.join('\n').contains("프록시 너머로"); }));

    const QString path = outbox.filePath(QStringLiteral("through.txt"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(100000, 'p'));
    }
    mine->OfferFiles({path});
    ASSERT_TRUE(WaitUntil([&] { return !theirs->Transfers().empty(); }));
    // The last transfer in the list is the offer just made; get() only borrows it from the
    // container.
    CFileTrans* offer = theirs->Transfers().back().get();
    ASSERT_TRUE(theirs->AcceptTransfer(offer));
    // Completion is judged first by the transfer's byte counter reaching the file size. Then the
    // file must appear under kFilePath, which the constructor set to inbox.
    ASSERT_TRUE(WaitUntil([&] { return offer->transferred == offer->fileSize; }, 30000));
    QFile received(QDir(inbox.path()).filePath(QStringLiteral("through.txt")));
    ASSERT_TRUE(WaitUntil([&] { return received.exists(); }));
    EXPECT_EQ(received.size(), 100000);

    // Two clients: dispatch and Passport (nexus, login) each, the file once;
    // the notification servers and switchboards are the rest.
    const DevServerProcess& server = service.server;
    // Exactly 2: each client asks once for the dispatch port. On failure the whole request log is
    // printed.
    EXPECT_EQ(proxy.AskedForPort(server.dispatchPort()), 2)
        << proxy.Asked().join(' ').toStdString();
    // At least 4 for the HTTPS port: two Passport requests (nexus and login) for each of the two
    // clients.
    EXPECT_GE(proxy.AskedForPort(server.httpsPort()), 4);
    EXPECT_EQ(proxy.AskedForPort(quint16(Settings().Get(Key::kSendPort))), 1);
    // The lower bound 2 + 4 + 1 + 2 + 2 = 11 counts dispatch, Passport and the file, plus at least
    // two notification and two switchboard connections.
    EXPECT_GE(proxy.Asked().size(), 2 + 4 + 1 + 2 + 2);
    // Carried equal to Asked means the proxy relayed every request it received.
    EXPECT_EQ(proxy.Carried(), proxy.Asked().size());
}

// Four routes cover both proxy kinds, both configuration sources, and both open and credential
// modes, with each kind once per source.
INSTANTIATE_TEST_SUITE_P(
    Routes, ProxyEndToEnd,
    ::testing::Values(
        Route{"Socks5FromSettings", Kind::Socks5, Mode::Open, false},
        Route{"HttpFromSettingsWithCredentials", Kind::Http, Mode::Credentials, false},
        Route{"Socks5FromEnvironmentWithCredentials", Kind::Socks5, Mode::Credentials, true},
        Route{"HttpFromEnvironment", Kind::Http, Mode::Open, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The sign-in stops at a proxy that will not let us through, and says why.
TEST(ProxyRefusal, SignInNamesTheProxyAsTheReason) {
    // Each row configures one proxy and starts a fresh session. The session must report
    // kProxyFailed with the row's ProxyFailure and must not also report a lost connection.
    ClearProxyEnvironment();
    LoopbackProxy socksRefusing(Kind::Socks5, Mode::Refuse), httpRefusing(Kind::Http, Mode::Refuse);
    LoopbackProxy socksLocked(Kind::Socks5, Mode::Credentials),
        httpLocked(Kind::Http, Mode::Credentials);
    // The port is free and nothing listens on it, so a proxy configured there cannot be reached.
    const quint16 closed = FreePort();
    // Builds the ProxyConfig through the same FromSettings path the settings use; the default
    // empty user and password mean no credentials.
    const auto at = [](const char* type, quint16 port, QString user = {}, QString password = {}) {
        return ProxyConfig::FromSettings(QString::fromLatin1(type), QStringLiteral("127.0.0.1"),
                                         port, user, password);
    };
    const struct {
        const char* what;
        std::optional<ProxyConfig> proxy;
        ProxyFailure failure;
    } cases[] = {
        {"SOCKS5 refuses", at("socks5", socksRefusing.Port()), ProxyFailure::Refused},
        {"HTTP answers 403", at("http", httpRefusing.Port()), ProxyFailure::Refused},
        {"SOCKS5 wants credentials", at("socks5", socksLocked.Port()), ProxyFailure::Credentials},
        {"HTTP answers 407", at("http", httpLocked.Port()), ProxyFailure::Credentials},
        {"SOCKS5, wrong password", at("socks5", socksLocked.Port(), "proxyuser", "wrong"),
         ProxyFailure::Credentials},
        {"HTTP, wrong password", at("http", httpLocked.Port(), "proxyuser", "wrong"),
         ProxyFailure::Credentials},
        {"nobody at the proxy's port", at("socks5", closed), ProxyFailure::Unreachable},
        {"a kind we cannot speak", at("socks4", socksRefusing.Port()), ProxyFailure::Unusable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ProxyConfig::SetConfigured(c.proxy);
        RecordingOwner owner;
        SOCK_NS ns(&owner);
        // This example host name goes to the proxy unresolved, as the loop after the cases checks.
        ns.SetDispatchServer(QStringLiteral("messenger.example"), 1863);
        ASSERT_TRUE(ns.Connect(QStringLiteral("me@x.test"), QStringLiteral("pw")));
        ASSERT_TRUE(owner.waitFor(SOCK_NS::kProxyFailed, 10000));
        EXPECT_EQ(owner.find(SOCK_NS::kProxyFailed)->data.toInt(), int(c.failure));
        EXPECT_EQ(owner.count(SOCK_NS::kConnectionLost), 0);
        EXPECT_FALSE(ProxyFailureText(c.failure).isEmpty());
    }
    // None of the four proxies relayed a single connection.
    for (const LoopbackProxy* proxy : {&socksRefusing, &httpRefusing, &socksLocked, &httpLocked}) {
        EXPECT_EQ(proxy->Carried(), 0);
        // The proxy was asked for the service by name: ours need not resolve it.
        for (const QString& asked : proxy->Asked())
            EXPECT_EQ(asked, QStringLiteral("messenger.example:1863"));
    }
    ProxyConfig::SetConfigured(std::nullopt);
}

// The Passport request meets the same proxies through the HTTP client.
TEST(ProxyRefusal, PassportNamesTheProxyAsTheReason) {
    // The Passport client takes its proxy from https_proxy. Each row sets that variable and
    // expects the outcome Unreachable, with the specific proxyFailure telling the cases apart.
    ClearProxyEnvironment();
    LoopbackProxy refusing(Kind::Http, Mode::Refuse), locked(Kind::Socks5, Mode::Credentials);
    PassportConfig config;
    config.nexusUrl = QStringLiteral("https://nexus.example/rdr/pprdr.asp");
    const struct {
        const char* what;
        QString proxy;
        ProxyFailure failure;
    } cases[] = {
        {"https_proxy refuses", refusing.Url(), ProxyFailure::Refused},
        {"https_proxy wants credentials", locked.Url(), ProxyFailure::Credentials},
        {"https_proxy of a kind we cannot speak", QStringLiteral("socks4://127.0.0.1:1"),
         ProxyFailure::Unusable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        qputenv("https_proxy", c.proxy.toUtf8());
        const PassportResult result = GetPassportTicket(
            config, QStringLiteral("me@x.test"), QStringLiteral("pw"), QStringLiteral("lc=1"));
        EXPECT_EQ(result.outcome, PassportResult::Outcome::Unreachable);
        EXPECT_EQ(result.proxyFailure, c.failure) << result.detail.toStdString();
    }
    // Only the refusing proxy's log is checked: one request, for the nexus host on port 443, the
    // HTTPS default, because the URL names no port.
    EXPECT_EQ(refusing.Asked(), QStringList{QStringLiteral("nexus.example:443")});
    ClearProxyEnvironment();
}

}  // namespace
