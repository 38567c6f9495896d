/*
 * Tests the sign-in ticket exchange, the HTTPS GET helper and the certificate loader against
 * in-process HTTPS servers on loopback. A suite-wide fixture makes two self-signed certificates
 * and writes only the first one to a temporary CA file. Each test starts handler servers through
 * HttpsServerThread, and every request they get is recorded in a mutex-guarded log tagged with the
 * server's port. The test then calls GetPassportTicket or HttpGet with a config aimed at those
 * servers and checks both the result and what each server was asked. Bare QTcpServer listeners
 * that never speak TLS cover the timeout, cancellation and clear-text cases.
 */
#include "net/Passport.h"
#include "platform/HttpClient.h"
#include "tests/net/HttpsServerThread.h"
#include "tools/devserver/http/HttpsServer.h"
#include "tools/devserver/http/SelfSignedCert.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

using quillon::GetPassportTicket;
using quillon::HttpGet;
using quillon::HttpRequest;
using quillon::HttpResponse;
using quillon::PassportConfig;
using quillon::UrlEncode;
using quillon::devserver::CertificateAndKey;
using quillon::devserver::CreateSelfSignedCertificate;
using quillon::devserver::HttpReply;
using quillon::devserver::HttpsServer;
using quillon::devserver::LoadOrCreateCertificate;
namespace devserver = quillon::devserver;

namespace {

// One request as a server received it. Tests read an empty authorization as a request that carried
// no credentials.
struct Seen {
    quint16 port;
    QByteArray target;
    QByteArray authorization;
};

// What the servers were asked, written on their thread and read on the test's.
class Log {
  public:
    // Called from the server thread's handler, so the append happens under the mutex.
    void add(Seen seen) {
        QMutexLocker lock(&m_mutex);
        m_seen.push_back(std::move(seen));
    }
    // Returns a copy made under the lock, so the test thread can iterate while servers keep
    // appending.
    std::vector<Seen> all() const {
        QMutexLocker lock(&m_mutex);
        return m_seen;
    }
    // Filters a snapshot by port and keeps arrival order, which lets tests check each hop's target
    // in sequence.
    std::vector<Seen> at(quint16 port) const {
        std::vector<Seen> result;
        for (const Seen& seen : all()) {
            if (seen.port == port)
                result.push_back(seen);
        }
        return result;
    }

  private:
    // Mutable so the const readers can lock it.
    mutable QMutex m_mutex;
    std::vector<Seen> m_seen;
};

// The reason phrase depends only on the status: 200 gives "OK", 302 gives "Found", and every other
// status, including 431 or 503, gets "Unauthorized". Tests check only the numeric status.
HttpReply Reply(int status, QList<QPair<QByteArray, QByteArray>> headers) {
    HttpReply reply;
    reply.status = status;
    reply.reason = status == 200 ? "OK" : status == 302 ? "Found" : "Unauthorized";
    reply.headers = std::move(headers);
    return reply;
}

// Appends the port and path to the https loopback prefix, so the URL names the exact server that
// serve() bound.
QByteArray Https(quint16 port, const QByteArray& path) {
    return "https://127.0.0.1:" + QByteArray::number(port) + path;
}

class HttpsFixture : public ::testing::Test {
  protected:
    // Runs once per suite. Both certificates carry the same names and differ only in their keys.
    // Because only m_trusted goes into ca.pem, a server using m_stranger must fail verification.
    static void SetUpTestSuite() {
        // Only loopback peers here; a proxy from the environment must not intercept them.
        qputenv("no_proxy", "127.0.0.1,localhost");
        qputenv("NO_PROXY", "127.0.0.1,localhost");
        m_trusted = new CertificateAndKey(CreateSelfSignedCertificate(
            {QStringLiteral("localhost"), QStringLiteral("127.0.0.1")}));
        m_stranger = new CertificateAndKey(CreateSelfSignedCertificate(
            {QStringLiteral("localhost"), QStringLiteral("127.0.0.1")}));
        m_caDir = new QTemporaryDir;
        QFile file(m_caDir->filePath(QStringLiteral("ca.pem")));
        // ASSERT in a static function only returns early, so a failed open leaves ca.pem missing
        // for the whole suite.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(m_trusted->certificate.toPem());
    }
    // The suite owns these raw pointers; they are freed once after the last test of the suite.
    static void TearDownTestSuite() {
        delete m_trusted;
        delete m_stranger;
        delete m_caDir;
    }

    // Stops each test early if certificate generation failed, so the failure is not reported later
    // as a TLS error.
    void SetUp() override {
        ASSERT_FALSE(m_trusted->isNull());
        ASSERT_FALSE(m_stranger->isNull());
    }

    // Every client config in these tests uses this file, so m_trusted is the only certificate they
    // accept.
    static QString caFile() { return m_caDir->filePath(QStringLiteral("ca.pem")); }

    // A server with the trusted certificate whose answers are logged with its port.
    quint16 serve(std::function<HttpReply(const devserver::HttpRequest&, quint16 self)> answer,
                  const CertificateAndKey* pair = nullptr) {
        // The handler is built before the bound port is known. It captures a shared pointer that
        // is filled in after add() returns; a plain copy of the port would stay 0.
        auto port = std::make_shared<quint16>(0);
        const quint16 bound = m_servers.add(
            pair ? *pair : *m_trusted, [this, port, answer](const devserver::HttpRequest& request) {
                m_log.add({*port, request.target, request.header("Authorization")});
                return answer(request, *port);
            });
        *port = bound;  // the handler runs only once a client connects, after this
        return bound;
    }

    // Static inline members are shared by all tests of the suite and set in SetUpTestSuite.
    static inline CertificateAndKey* m_trusted = nullptr;
    static inline CertificateAndKey* m_stranger = nullptr;
    static inline QTemporaryDir* m_caDir = nullptr;
    // Each test gets a new fixture, so the log starts empty in every test.
    Log m_log;
    // Members are destroyed in reverse order of declaration, so m_servers goes before m_log, which
    // its handlers write into.
    quillon::test::HttpsServerThread m_servers;
};

// The cases show that each character of the reserved set becomes uppercase %XX. A bare "%" and
// non-ASCII text are kept as they are, and an empty string stays empty.
TEST(UrlEncode, EncodesExactlyTheSixteenReservedCharacters) {
    const struct {
        QString in;
        QString out;
    } cases[] = {
        {QStringLiteral(" @&,%"), QStringLiteral("%20%40%26%2C%")},
        {QStringLiteral(";?/:#&=+$, <>~.@"),
         QStringLiteral("%3B%3F%2F%3A%23%26%3D%2B%24%2C%20%3C%3E%7E%2E%40")},
        {QStringLiteral("user@example.com"), QStringLiteral("user%40example%2Ecom")},
        {QStringLiteral("Az09-_!*'()\"%[]{}|\\^`"), QStringLiteral("Az09-_!*'()\"%[]{}|\\^`")},
        {QStringLiteral("비밀 번호"), QStringLiteral("비밀%20번호")},
        {QString(), QString()},
    };
    // The input is streamed so a failure names its case.
    for (const auto& c : cases)
        EXPECT_EQ(UrlEncode(c.in), c.out) << c.in.toStdString();
}

// The whole sign-in: a nexus that redirects once, a login server that sends
// the client on to a second login server, which hands out the ticket.
class PassportExchange : public HttpsFixture, public ::testing::WithParamInterface<bool> {
  protected:
    // The real service spells header names in mixed case; HTTP/2 peers send them
    // in lower case. Both must work.
    QByteArray name(const QByteArray& canonical) const {
        // The parameter true selects lower-case names, matching the LowerCase instance.
        return GetParam() ? canonical.toLower() : canonical;
    }

    // Servers start in reverse order of the chain because each answer embeds the next server's
    // port. The handlers read the member ports when a request arrives, after all three have been
    // assigned.
    void SetUp() override {
        HttpsFixture::SetUp();
        // The ticket is sent single-quoted after from-PP inside Authentication-Info.
        m_secondLogin = serve([this](const devserver::HttpRequest&, quint16) {
            return Reply(200, {{name("Authentication-Info"),
                                "Passport1.4 da-status=success,tname=MSPAuth,from-PP='" + m_ticket +
                                    "',ru=http://messenger.msn.com"}});
        });
        m_firstLogin = serve([this](const devserver::HttpRequest&, quint16) {
            return Reply(302, {{name("Location"), Https(m_secondLogin, "/ppsecure/post.srf")}});
        });
        // The first request is redirected to another path on the same server. Any other path gets
        // PassportURLs, whose DALogin has no scheme.
        m_nexus = serve([this](const devserver::HttpRequest& request, quint16 self) {
            if (request.target == "/rdr/pprdr.asp")
                return Reply(302, {{name("Location"), Https(self, "/moved/pprdr.asp")}});
            return Reply(200,
                         {{name("PassportURLs"), "DARealm=Passport.Net,DALogin=127.0.0.1:" +
                                                     QByteArray::number(m_firstLogin) +
                                                     "/login2.srf,DAReg=example.invalid/reg"}});
        });
        m_config.nexusUrl = QString::fromLatin1(Https(m_nexus, "/rdr/pprdr.asp"));
        m_config.caFile = caFile();
    }

    PassportConfig m_config;
    // The '*', '!', '&' and '$' characters show that the ticket is returned exactly as quoted,
    // with no decoding.
    QByteArray m_ticket = "t=5bS*Zi9Ad!&p=3gW5$";
    quint16 m_nexus = 0, m_firstLogin = 0, m_secondLogin = 0;
};

TEST_P(PassportExchange, FollowsBothStepsAndSendsTheCredentialsToEveryLoginServer) {
    const QString challenge = QStringLiteral(
        "lc=1033,id=507,tw=40,fs=1,ru=http%3A%2F%2Fmessenger%2Emsn%2Ecom,ct=1062764229,kpp=1,"
        "kv=5,ver=2.1.0173.1,tpf=43f8a4c8ed940c04e3740be46c4d1619");
    QString ticket;
    // This overload writes the ticket into the out-parameter.
    GetPassportTicket(m_config, QStringLiteral("user@example.com"), QStringLiteral("p a@s&s,%"),
                      challenge, ticket);
    EXPECT_EQ(ticket, QString::fromLatin1(m_ticket));

    // Two nexus hops, the original target and the redirect target. Neither hop may carry
    // credentials.
    const std::vector<Seen> nexus = m_log.at(m_nexus);
    ASSERT_EQ(nexus.size(), 2u);
    EXPECT_EQ(nexus[0].target, "/rdr/pprdr.asp");
    EXPECT_EQ(nexus[1].target, "/moved/pprdr.asp");
    EXPECT_TRUE(nexus[0].authorization.isEmpty());

    // The password "p a@s&s,%" encodes to "p%20a%40s%26s%2C%": space, '@', '&' and ',' are escaped
    // and the trailing '%' is kept. The challenge is appended unchanged after the pwd pair.
    const QByteArray expected =
        "Passport1.4 OrgVerb=GET,OrgURL=http%3A%2F%2Fmessenger%2Emsn%2Ecom,"
        "sign-in=user%40example%2Ecom,pwd=p%20a%40s%26s%2C%," +
        challenge.toLatin1();
    const std::vector<Seen> first = m_log.at(m_firstLogin);
    const std::vector<Seen> second = m_log.at(m_secondLogin);
    // Each login server is asked exactly once, and both get the same Authorization, so the
    // credentials are sent again on the login redirect.
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(first[0].target, "/login2.srf");
    EXPECT_EQ(first[0].authorization, expected);
    EXPECT_EQ(second[0].target, "/ppsecure/post.srf");
    EXPECT_EQ(second[0].authorization, expected);
}

// Runs the exchange once with mixed-case and once with lower-case header names, each under a
// readable suffix.
INSTANTIATE_TEST_SUITE_P(HeaderNameCase, PassportExchange, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "LowerCase" : "MixedCase"; });

class PassportFailure : public HttpsFixture {
  protected:
    // A nexus naming a login server whose answer the test chooses.
    PassportConfig withLogin(
        std::function<HttpReply(const devserver::HttpRequest&, quint16)> login) {
        // The login server starts first so the nexus handler can capture its port by value.
        const quint16 loginPort = serve(std::move(login));
        const quint16 nexus = serve([loginPort](const devserver::HttpRequest&, quint16) {
            return Reply(200,
                         {{"PassportURLs",
                           "DALogin=127.0.0.1:" + QByteArray::number(loginPort) + "/login2.srf"}});
        });
        PassportConfig config;
        config.nexusUrl = QString::fromLatin1(Https(nexus, "/rdr/pprdr.asp"));
        config.caFile = caFile();
        return config;
    }

    // Pre-filling the ticket with "stale" lets an expected empty result show that a failed call
    // clears the out-parameter.
    static QString Ticket(const PassportConfig& config) {
        QString ticket = QStringLiteral("stale");
        GetPassportTicket(config, QStringLiteral("user@example.com"), QStringLiteral("secret"),
                          QStringLiteral("lc=1033,id=507"), ticket);
        return ticket;
    }
};

// Each case is a login answer that must give no ticket: a 401, a missing from-PP, an unclosed
// quote, an empty quoted value, or the marker in upper case. The last case shows that the marker
// is matched with case.
TEST_F(PassportFailure, LoginAnswersWithoutACompleteTicketGiveNone) {
    const struct {
        const char* what;
        int status;
        QList<QPair<QByteArray, QByteArray>> headers;
    } cases[] = {
        {"wrong password",
         401,
         {{"WWW-Authenticate", "Passport1.4 da-status=failed,srealm=Passport.NET"}}},
        {"no from-PP", 200, {{"Authentication-Info", "Passport1.4 da-status=success"}}},
        {"no closing quote",
         200,
         {{"Authentication-Info", "Passport1.4 da-status=success,from-PP='t=abc&p=def"}}},
        {"empty ticket", 200, {{"Authentication-Info", "Passport1.4 from-PP=''"}}},
        {"marker spelled in another case",
         200,
         {{"Authentication-Info", "Passport1.4 FROM-PP='t=abc'"}}},
    };
    for (const auto& c : cases) {
        // The handler runs on the server thread, so it gets its own copies of the case's status
        // and headers through the [=] capture.
        const int status = c.status;
        const auto headers = c.headers;
        // Each case gets a fresh login server and nexus, so earlier answers cannot leak into it.
        const PassportConfig config = withLogin(
            [=](const devserver::HttpRequest&, quint16) { return Reply(status, headers); });
        EXPECT_EQ(Ticket(config), QString()) << c.what;
    }
}

// The nexus answers with no header, no DALogin, an empty DALogin, or only a differently named
// header.
TEST_F(PassportFailure, NexusAnswersWithoutALoginServerGiveNoTicket) {
    const QList<QPair<QByteArray, QByteArray>> cases[] = {
        {},
        {{"PassportURLs", "DARealm=Passport.Net,DAReg=example.invalid/reg"}},
        {{"PassportURLs", "DARealm=Passport.Net,DALogin=,DAReg=x"}},
        {{"X-PassportURLs-Copy", "DALogin=127.0.0.1/login2.srf"}},
    };
    for (const auto& headers : cases) {
        const quint16 nexus = serve(
            [headers](const devserver::HttpRequest&, quint16) { return Reply(200, headers); });
        PassportConfig config;
        config.nexusUrl = QString::fromLatin1(Https(nexus, "/rdr/pprdr.asp"));
        config.caFile = caFile();
        EXPECT_EQ(Ticket(config), QString());
        EXPECT_EQ(m_log.at(nexus).size(), 1u);
    }
    // The total count equals the number of nexus requests, so no request ever reached a login
    // server.
    EXPECT_EQ(m_log.all().size(), std::size(cases)) << "no login server was asked";
}

// An empty log means the handler never ran, so verification failed before any request was sent,
// and the DALogin it names was never used.
TEST_F(PassportFailure, ServerWhoseCertificateIsNotTrustedIsNeverAsked) {
    const quint16 nexus = serve(
        [](const devserver::HttpRequest&, quint16) {
            return Reply(200, {{"PassportURLs", "DALogin=127.0.0.1:1/login2.srf"}});
        },
        m_stranger);
    PassportConfig config;
    config.nexusUrl = QString::fromLatin1(Https(nexus, "/rdr/pprdr.asp"));
    config.caFile = caFile();
    EXPECT_EQ(Ticket(config), QString());
    EXPECT_TRUE(m_log.all().empty());
}

// With maxRedirects 3, a server that always redirects to itself is asked 4 times: the first
// request plus three followed redirects.
TEST_F(PassportFailure, RedirectLoopsEndAtTheBound) {
    const auto loop = [](const devserver::HttpRequest&, quint16 self) {
        return Reply(302, {{"Location", Https(self, "/again")}});
    };

    PassportConfig nexusLoop;
    const quint16 nexus = serve(loop);
    nexusLoop.nexusUrl = QString::fromLatin1(Https(nexus, "/rdr/pprdr.asp"));
    nexusLoop.caFile = caFile();
    nexusLoop.maxRedirects = 3;
    EXPECT_EQ(Ticket(nexusLoop), QString());
    EXPECT_EQ(m_log.at(nexus).size(), 4u);

    // Only login requests carry Authorization, so counting non-empty values leaves out the 4 nexus
    // requests above. The bound of 4 applies to the login hops separately.
    PassportConfig loginLoop = withLogin(loop);
    loginLoop.maxRedirects = 3;
    EXPECT_EQ(Ticket(loginLoop), QString());
    const std::vector<Seen> all = m_log.all();
    const auto logins = std::count_if(all.begin(), all.end(),
                                      [](const Seen& s) { return !s.authorization.isEmpty(); });
    EXPECT_EQ(logins, 4);
}

TEST_F(PassportFailure, LoginRedirectToPlainHttpIsNotFollowed) {
    // Following it would send the password in clear text.
    QTcpServer plain;
    ASSERT_TRUE(plain.listen(QHostAddress::LocalHost));
    const QByteArray target =
        "http://127.0.0.1:" + QByteArray::number(plain.serverPort()) + "/login2.srf";
    const PassportConfig config = withLogin([target](const devserver::HttpRequest&, quint16) {
        return Reply(302, {{"Location", target}});
    });
    EXPECT_EQ(Ticket(config), QString());
    // A zero wait that returns false shows the client never connected to the clear-text port.
    EXPECT_FALSE(plain.waitForNewConnection(0));
}

TEST_F(PassportFailure, SilentServerCannotHoldTheSignInBeyondTheExchangeTimeout) {
    // Accepts connections (the kernel completes them) but never speaks TLS.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    PassportConfig config;
    config.nexusUrl = QStringLiteral("https://127.0.0.1:%1/rdr/pprdr.asp").arg(silent.serverPort());
    config.caFile = caFile();
    // The result must come well under half of totalTimeoutMs. The 300 ms per-exchange limit has to
    // end the wait, not the overall limit.
    config.exchangeTimeoutMs = 300;
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(Ticket(config), QString());
    EXPECT_LT(clock.elapsed(), config.totalTimeoutMs / 2);
}

using HttpClient = HttpsFixture;

// With redirects followed, headers holds only the final hop's raw block, from its status line to
// the blank line. "first" must be absent. Without following, the 302 and its own headers come
// back.
TEST_F(HttpClient, HeadersAreThoseOfTheLastHopOnly) {
    const quint16 port = serve([](const devserver::HttpRequest& request, quint16 self) {
        if (request.target == "/first")
            return Reply(302, {{"Location", Https(self, "/last")}, {"X-Hop", "first"}});
        return Reply(200, {{"X-Hop", "last"}});
    });
    HttpRequest request;
    request.url = QString::fromLatin1(Https(port, "/first"));
    request.caFile = caFile();

    request.followRedirects = true;
    const HttpResponse followed = HttpGet(request);
    ASSERT_TRUE(followed.ok) << followed.error.toStdString();
    EXPECT_EQ(followed.status, 200);
    // redirects counts hops followed; one 302 here gives 1.
    EXPECT_EQ(followed.redirects, 1);
    EXPECT_TRUE(followed.headers.startsWith("HTTP/1.1 200")) << followed.headers.toStdString();
    EXPECT_TRUE(followed.headers.contains("X-Hop: last\r\n"));
    EXPECT_FALSE(followed.headers.contains("first"));
    EXPECT_TRUE(followed.headers.endsWith("\r\n\r\n"));

    request.followRedirects = false;
    const HttpResponse single = HttpGet(request);
    ASSERT_TRUE(single.ok);
    EXPECT_EQ(single.status, 302);
    EXPECT_TRUE(single.headers.contains("X-Hop: first\r\n"));
}

// A CR LF inside one header line makes the call fail before anything is sent; the empty log shows
// that no request reached the handler.
TEST_F(HttpClient, RefusesHeaderLinesThatWouldSplitIntoMore) {
    const quint16 port =
        serve([](const devserver::HttpRequest&, quint16) { return Reply(200, {}); });
    HttpRequest request;
    request.url = QString::fromLatin1(Https(port, "/"));
    request.caFile = caFile();
    request.headers = {"Authorization: x\r\nX-Injected: 1"};
    const HttpResponse response = HttpGet(request);
    EXPECT_FALSE(response.ok);
    EXPECT_TRUE(m_log.all().empty());
}

// A 64 KiB header line is answered with 431 and the handler never runs. ok is still true for that
// 431, so ok reports that an answer arrived, not that the status was a success.
TEST_F(HttpClient, ServerAnswersAnOversizedHeaderWithAnErrorInsteadOfBufferingIt) {
    const quint16 port =
        serve([](const devserver::HttpRequest&, quint16) { return Reply(200, {}); });
    HttpRequest request;
    request.url = QString::fromLatin1(Https(port, "/"));
    request.caFile = caFile();
    request.headers = {"X-Big: " + QByteArray(64 * 1024, 'a')};
    const HttpResponse response = HttpGet(request);
    ASSERT_TRUE(response.ok) << response.error.toStdString();
    EXPECT_EQ(response.status, 431);
    EXPECT_TRUE(m_log.all().empty());
}

// The tls subdirectory does not exist yet in the new temporary directory, and the first call must
// still produce a usable pair.
TEST(SelfSignedCert, KeyStaysPrivateAndThePairIsReusedUntilItIsBroken) {
    QTemporaryDir dir;
    const QString cert = dir.filePath(QStringLiteral("tls/cert.pem"));
    const QString key = dir.filePath(QStringLiteral("tls/key.pem"));

    const CertificateAndKey created = LoadOrCreateCertificate(cert, key);
    ASSERT_FALSE(created.isNull());
    struct stat keyStat {};
    ASSERT_EQ(::stat(QFile::encodeName(key).constData(), &keyStat), 0);
    // Only the permission bits are compared: read and write for the owner, nothing for group or
    // others.
    EXPECT_EQ(keyStat.st_mode & 0777, 0600u);
    EXPECT_TRUE(created.certificate.subjectAlternativeNames().contains(
        QSsl::IpAddressEntry, QStringLiteral("127.0.0.1")));

    // A second call with an intact pair returns the same certificate instead of making a new one.
    EXPECT_EQ(LoadOrCreateCertificate(cert, key).certificate, created.certificate);

    // A key that does not belong to the certificate makes a new pair.
    const CertificateAndKey other = CreateSelfSignedCertificate({QStringLiteral("localhost")});
    // The certificate file is left alone and only the key is replaced, so the mismatch alone must
    // force a new pair.
    QFile keyFile(key);
    ASSERT_TRUE(keyFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
    keyFile.write(other.key.toPem());
    keyFile.close();
    const CertificateAndKey renewed = LoadOrCreateCertificate(cert, key);
    ASSERT_FALSE(renewed.isNull());
    EXPECT_NE(renewed.certificate, created.certificate);
}

}  // namespace

namespace {

using Outcome = quillon::PassportResult::Outcome;

// Uses the GetPassportTicket overload that returns a PassportResult, with an outcome and a detail,
// instead of filling an out-parameter.
class PassportOutcome : public HttpsFixture {
  protected:
    PassportConfig withNexus(std::function<HttpReply(const devserver::HttpRequest&, quint16)> nexus,
                             const CertificateAndKey* pair = nullptr) {
        PassportConfig config;
        config.nexusUrl =
            QString::fromLatin1(Https(serve(std::move(nexus), pair), "/rdr/pprdr.asp"));
        config.caFile = caFile();
        return config;
    }
    // DALogin is inserted verbatim, so tests choose the scheme, or no scheme at all.
    PassportConfig naming(const QByteArray& daLogin) {
        return withNexus([daLogin](const devserver::HttpRequest&, quint16) {
            return Reply(200, {{"PassportURLs", "DARealm=Passport.Net,DALogin=" + daLogin +
                                                    ",DAReg=example.invalid/reg"}});
        });
    }
    // Returns the port of a login server that answers every request with the given status and
    // headers.
    quint16 login(int status, QList<QPair<QByteArray, QByteArray>> headers) {
        return serve(
            [=](const devserver::HttpRequest&, quint16) { return Reply(status, headers); });
    }
    static quillon::PassportResult Run(const PassportConfig& config) {
        return GetPassportTicket(config, QStringLiteral("user@example.com"),
                                 QStringLiteral("secret"), QStringLiteral("lc=1033,id=507"));
    }
};

// The quote is closed, so the expected ticket is exactly t=OK&p=1.
const QList<QPair<QByteArray, QByteArray>> kTicketHeaders{
    {"Authentication-Info", "Passport1.4 da-status=success,from-PP='t=OK&p=1'"}};

}  // namespace

// Today's nexus writes the login server with its scheme, the historical one
// without; only https may carry the password.
TEST_F(PassportOutcome, LoginServerIsTakenWithOrWithoutItsScheme) {
    // One login server serves all three runs, and each run gets its own nexus through naming().
    const quint16 server = login(200, kTicketHeaders);
    const QByteArray where = "127.0.0.1:" + QByteArray::number(server) + "/login2.srf";
    // Covers no scheme, lower-case https and upper-case HTTPS, so the scheme is matched without
    // regard to case.
    for (const QByteArray& daLogin : {where, "https://" + where, "HTTPS://" + where}) {
        SCOPED_TRACE(daLogin.constData());
        const quillon::PassportResult result = Run(naming(daLogin));
        EXPECT_EQ(result.outcome, Outcome::Ticket) << result.detail.toStdString();
        EXPECT_EQ(result.ticket, "t=OK&p=1");
    }
    const std::vector<Seen> asked = m_log.at(server);
    // Every request's target is the bare path, so the scheme prefix never ends up in the path.
    ASSERT_EQ(asked.size(), 3u);
    for (const Seen& seen : asked)
        EXPECT_EQ(seen.target, "/login2.srf");
}

TEST_F(PassportOutcome, LoginServerWithoutHttpsIsNeverAsked) {
    QTcpServer plain;
    ASSERT_TRUE(plain.listen(QHostAddress::LocalHost));
    const QByteArray where = "127.0.0.1:" + QByteArray::number(plain.serverPort()) + "/login2.srf";
    // An http, an ftp and a file location must each end as Unreachable before any connection is
    // made.
    for (const QByteArray& daLogin :
         {"http://" + where, "ftp://" + where, QByteArray("file:///etc/passwd")}) {
        SCOPED_TRACE(daLogin.constData());
        const quillon::PassportResult result = Run(naming(daLogin));
        EXPECT_EQ(result.outcome, Outcome::Unreachable);
        EXPECT_TRUE(result.ticket.isEmpty());
    }
    EXPECT_FALSE(plain.waitForNewConnection(0));
    // The nexus requests were logged, and none of them carried credentials.
    for (const Seen& seen : m_log.all())
        EXPECT_TRUE(seen.authorization.isEmpty()) << "the password went nowhere";
}

// A refused password and a service out of reach are told apart.
TEST_F(PassportOutcome, FailuresAreRefusedOrUnreachable) {
    QTcpServer silent;  // the kernel accepts; TLS never starts
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    const auto at = [](quint16 port) {
        return "127.0.0.1:" + QByteArray::number(port) + "/login2.srf";
    };
    struct Case {
        const char* what;
        PassportConfig config;
        Outcome outcome;
    };
    PassportConfig silentNexus;
    silentNexus.nexusUrl = QStringLiteral("https://127.0.0.1:%1/rdr").arg(silent.serverPort());
    silentNexus.caFile = caFile();
    silentNexus.exchangeTimeoutMs = 500;
    // gone is destroyed at the end of the block, so nothing listens on the port it held.
    PassportConfig closedNexus;
    {
        QTcpServer gone;
        gone.listen(QHostAddress::LocalHost);
        closedNexus.nexusUrl = QStringLiteral("https://127.0.0.1:%1/rdr").arg(gone.serverPort());
    }
    // Only a 401 and a 200 without a ticket count as Refused. A 503, a missing DALogin, an
    // untrusted certificate, a closed port and a timeout all count as Unreachable.
    const Case cases[] = {
        {"401", naming(at(login(401, {{"WWW-Authenticate", "Passport1.4 da-status=failed"}}))),
         Outcome::Refused},
        {"answer without a ticket",
         naming(at(login(200, {{"Authentication-Info", "Passport1.4 da-status=failed"}}))),
         Outcome::Refused},
        {"login server error", naming(at(login(503, {}))), Outcome::Unreachable},
        {"nexus without DALogin", withNexus([](const devserver::HttpRequest&, quint16) {
             return Reply(200, {{"PassportURLs", "DARealm=Passport.Net"}});
         }),
         Outcome::Unreachable},
        {"untrusted certificate",
         withNexus([](const devserver::HttpRequest&, quint16) { return Reply(200, {}); },
                   m_stranger),
         Outcome::Unreachable},
        {"nothing listening", closedNexus, Outcome::Unreachable},
        {"no answer in time", silentNexus, Outcome::Unreachable},
    };
    // Every failure, refused or unreachable, must leave the ticket empty.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const quillon::PassportResult result = Run(c.config);
        EXPECT_EQ(result.outcome, c.outcome) << result.detail.toStdString();
        EXPECT_TRUE(result.ticket.isEmpty());
    }
}

// The exchange runs on a worker thread because it blocks on the silent server, and the cancel
// comes from the test thread.
TEST_F(PassportOutcome, CancelStopsAnExchangeThatHangs) {
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    PassportConfig config;
    config.nexusUrl = QStringLiteral("https://127.0.0.1:%1/rdr").arg(silent.serverPort());
    config.caFile = caFile();
    quillon::HttpCancel cancel;
    quillon::PassportResult result;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        result = GetPassportTicket(config, QStringLiteral("user@example.com"),
                                   QStringLiteral("secret"), QStringLiteral("lc=1"), &cancel);
        done = true;
    });
    // The request is under way once the server has its connection.
    EXPECT_TRUE(silent.waitForNewConnection(10000));
    // Still running once connected shows the call was blocked, not already finished, when Cancel
    // is called.
    EXPECT_FALSE(done);
    cancel.Cancel();
    // The worker is joined before result is read, so it is no longer written while the test checks
    // it.
    worker.join();
    EXPECT_EQ(result.outcome, Outcome::Cancelled);

    // Cancelled before it starts, nothing is asked.
    EXPECT_EQ(GetPassportTicket(config, QStringLiteral("a"), QStringLiteral("b"),
                                QStringLiteral("c"), &cancel)
                  .outcome,
              Outcome::Cancelled);
    // The same cancel object, already cancelled, makes the next call return at once without
    // opening a connection.
    EXPECT_FALSE(silent.waitForNewConnection(0));
}
