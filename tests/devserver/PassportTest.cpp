/*
 * Unit tests for the devserver's ticket store and HTTP login endpoints, run without sockets. The
 * PassportTickets tests drive time through FakeClock, whose function reads now through this, so
 * advancing it affects tickets already issued. The fixture loads four accounts from inline JSON,
 * fixes the port at 4443 and passes HttpRequest values straight to PassportEndpoints::handle(). It
 * then checks the status, the headers and whether the issued ticket redeems through the shared
 * PassportTickets instance.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "tools/devserver/AccountStore.h"
#include "tools/devserver/PassportEndpoints.h"
#include "tools/devserver/PassportTickets.h"

namespace quillon::devserver {
namespace {

struct FakeClock {
    qint64 now = 0;
    // The returned function captures this, so the FakeClock must outlive the PassportTickets
    // holding it.
    PassportTickets::Clock function() {
        return [this] { return now; };
    }
};

// A wrong account or an altered ticket fails without consuming it, since the matching redeem
// afterwards still succeeds; account matching ignores case and a second redeem fails.
TEST(PassportTickets, TicketSignsInItsOwnAccountOnceWithinItsLifetime) {
    FakeClock clock;
    PassportTickets tickets(clock.function(), PassportTickets::RandomAlphanumeric, 1000);
    const QByteArray ticket = tickets.issue(QStringLiteral("a@x.test"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^t=[A-Za-z0-9]+&p=[A-Za-z0-9]+$"))
                    .match(QString::fromLatin1(ticket))
                    .hasMatch())
        << ticket.constData();
    EXPECT_FALSE(tickets.redeem(QStringLiteral("b@x.test"), ticket));
    EXPECT_FALSE(tickets.redeem(QStringLiteral("a@x.test"), ticket + "x"));
    EXPECT_TRUE(tickets.redeem(QStringLiteral("A@X.test"), ticket));
    EXPECT_FALSE(tickets.redeem(QStringLiteral("a@x.test"), ticket));

    const QByteArray late = tickets.issue(QStringLiteral("a@x.test"));
    // Advancing by exactly the 1000 lifetime already rejects the ticket, so it is valid only for
    // times before issue plus lifetime.
    clock.now += 1000;
    EXPECT_FALSE(tickets.redeem(QStringLiteral("a@x.test"), late));
    // Neither the redeemed nor the expired ticket is still counted.
    EXPECT_EQ(tickets.outstanding(), 0);
}

TEST(PassportTickets, KeepsABoundedNumberDroppingTheOldest) {
    FakeClock clock;
    // The fourth argument caps the store at 4 tickets.
    PassportTickets tickets(clock.function(), PassportTickets::RandomAlphanumeric, 1000, 4);
    const QByteArray first = tickets.issue(QStringLiteral("a@x.test"));
    QByteArray last;
    for (int i = 0; i < 100; ++i) {
        last = tickets.issue(QStringLiteral("a@x.test"));
        // Redeeming on even i consumes 50 tickets and leaves 51 unredeemed, far above the cap of
        // 4.
        if (i % 2 == 0)
            tickets.redeem(QStringLiteral("a@x.test"), last);
    }
    EXPECT_LE(tickets.outstanding(), 4);
    // first is the oldest and must have been evicted, while last (i = 99, never redeemed) must
    // survive.
    EXPECT_FALSE(tickets.redeem(QStringLiteral("a@x.test"), first));
    EXPECT_TRUE(tickets.redeem(QStringLiteral("a@x.test"), last));
}

class PassportEndpointsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        QString error;
        // The passwords with spaces, reserved characters, a literal %41 and non-ASCII text
        // exercise the login decoder below.
        ASSERT_TRUE(accounts.load(R"({"accounts": [
            {"account": "demo@quillon.test", "password": "demo"},
            {"account": "odd@quillon.test", "password": "p w@&,%x"},
            {"account": "pct@quillon.test", "password": "%41"},
            {"account": "kor@quillon.test", "password": "비밀 번호"}]})",
                                  &error))
            << error.toStdString();
        // The port appears in the nexus and login URLs asserted below.
        endpoints.setPort(4443);
    }

    HttpReply get(const QByteArray& target, QList<QPair<QByteArray, QByteArray>> headers = {}) {
        HttpRequest request;
        request.method = "GET";
        request.target = target;
        request.headers = headers;
        return endpoints.handle(request);
    }

    // Names match without regard to case and the first match wins; a missing header gives an empty
    // array.
    static QByteArray header(const HttpReply& reply, const QByteArray& name) {
        for (const auto& [key, value] : reply.headers) {
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                return value;
        }
        return {};
    }

    // Uses the same from-PP=' extraction as FetchTicket, so both agree on what a ticket is.
    static QByteArray ticketOf(const HttpReply& reply) {
        const QByteArray info = header(reply, "Authentication-Info");
        const qsizetype start = info.indexOf("from-PP='");
        if (start < 0)
            return {};
        const qsizetype end = info.indexOf('\'', start + 9);
        return end < 0 ? QByteArray() : info.mid(start + 9, end - start - 9);
    }

    static QList<QPair<QByteArray, QByteArray>> credentials(
        const QByteArray& account, const QByteArray& password,
        const QByteArray& name = "Authorization") {
        // Only sign-in and pwd vary; the other parameters are fixed text placed around them.
        return {
            {name, "Passport1.4 OrgVerb=GET,OrgURL=http%3A%2F%2Fmessenger%2Emsn%2Ecom,sign-in=" +
                       account + ",pwd=" + password +
                       ",lc=1033,id=507,tw=40,fs=1,ru=http%3A%2F%2Fmessenger%2Emsn%2Ecom,ct=1,"
                       "kpp=1,kv=5,ver=2.1.0173.1,tpf=0123456789abcdef0123456789abcdef"}};
    }

    AccountStore accounts;
    PassportTickets tickets;
    // Declared after accounts and tickets, so both exist before endpoints is constructed with
    // them.
    PassportEndpoints endpoints{accounts, tickets};
};

TEST_F(PassportEndpointsTest, NexusRedirectsOnceThenNamesTheLoginServer) {
    EXPECT_EQ(endpoints.nexusUrl(), QStringLiteral("https://127.0.0.1:4443/rdr/pprdr.asp"));
    const HttpReply redirect = get("/rdr/pprdr.asp");
    EXPECT_EQ(redirect.status, 302);
    EXPECT_EQ(header(redirect, "Location"), "https://127.0.0.1:4443/rdr/nexus2");

    const HttpReply nexus = get("/rdr/nexus2");
    EXPECT_EQ(nexus.status, 200);
    EXPECT_TRUE(header(nexus, "Location").isEmpty());
    const QByteArray urls = header(nexus, "PassportURLs");
    // The login host named here is the one FetchTicket cuts out after DALogin=.
    EXPECT_TRUE(urls.startsWith("DARealm=Passport.Net,DALogin=127.0.0.1:4443/login2.srf,"))
        << urls.constData();
    EXPECT_EQ(get("/elsewhere").status, 404);
}

TEST_F(PassportEndpointsTest, LoginDecodesCredentialsAsTheClientEncodesThem) {
    struct Case {
        const char* name;
        QByteArray account;
        QByteArray password;
        QString ticketFor;  // empty: refused
    };
    // The encodings mirror Escape: '%' is never escaped, so the stored %41 is sent as %41 and
    // still matches, the bare %x passes as is, and the Korean password arrives as raw UTF-8 with
    // only the space encoded.
    const Case cases[] = {
        {"plain", "demo%40quillon%2Etest", "demo", "demo@quillon.test"},
        {"account in other case", "DEMO%40quillon%2Etest", "demo", "demo@quillon.test"},
        {"unencoded account", "demo@quillon.test", "demo", "demo@quillon.test"},
        {"escaped specials, bare percent", "odd%40quillon%2Etest", "p%20w%40%26%2C%x",
         "odd@quillon.test"},
        {"percent that looks like an escape", "pct%40quillon%2Etest", "%41", "pct@quillon.test"},
        {"utf-8 password", "kor%40quillon%2Etest", "비밀%20번호", "kor@quillon.test"},
        {"wrong password", "demo%40quillon%2Etest", "demo2", {}},
        {"empty password", "demo%40quillon%2Etest", "", {}},
        {"password case matters", "demo%40quillon%2Etest", "DEMO", {}},
        {"unknown account", "nobody%40quillon%2Etest", "demo", {}},
        {"no account", "", "demo", {}},
    };
    for (const Case& c : cases) {
        const HttpReply reply = get("/login2.srf", credentials(c.account, c.password));
        const QByteArray ticket = ticketOf(reply);
        // An empty ticketFor means refusal: 401, no ticket and a failed da-status in
        // WWW-Authenticate.
        if (c.ticketFor.isEmpty()) {
            EXPECT_EQ(reply.status, 401) << c.name;
            EXPECT_TRUE(ticket.isEmpty()) << c.name;
            EXPECT_TRUE(
                header(reply, "WWW-Authenticate").startsWith("Passport1.4 da-status=failed"))
                << c.name;
        } else {
            EXPECT_EQ(reply.status, 200) << c.name;
            // Redeeming under the stored lower-case account shows the ticket went to the right
            // account, including for the upper-case sign-in.
            EXPECT_TRUE(tickets.redeem(c.ticketFor, ticket)) << c.name;
        }
    }
}

TEST_F(PassportEndpointsTest, LoginNeedsAPassportCredential) {
    // Rejected headers: none, another scheme, a bare scheme, no password, empty pairs and 10000
    // commas with no scheme.
    const QList<QPair<QByteArray, QByteArray>> cases[] = {
        {},
        {{"Authorization", "Basic ZGVtbzpkZW1v"}},
        {{"Authorization", "Passport1.4"}},
        {{"Authorization", "Passport1.4 sign-in=demo%40quillon%2Etest"}},
        {{"Authorization", "Passport1.4 ,,,,=,=="}},
        {{"Authorization", QByteArray(10000, ',')}},
    };
    for (const auto& headers : cases) {
        const HttpReply reply = get("/login2.srf", headers);
        EXPECT_EQ(reply.status, 401);
        EXPECT_TRUE(ticketOf(reply).isEmpty());
    }
    // Header names are matched without regard to case.
    const HttpReply lower =
        get("/login2.srf", credentials("demo%40quillon%2Etest", "demo", "authorization"));
    EXPECT_EQ(lower.status, 200);
    EXPECT_EQ(get("/login2.srf", {}).status, 401);
    HttpRequest post;
    post.method = "POST";
    post.target = "/login2.srf";
    // A method other than GET on the login path gets 405 rather than 401.
    EXPECT_EQ(endpoints.handle(post).status, 405);
}

}  // namespace
}  // namespace quillon::devserver
