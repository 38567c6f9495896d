/*
 * Drives a devserver child process over raw TCP lines to check the dispatch and notification
 * protocol: the version handshake, the redirect, ticket sign-in, list sync, status changes,
 * refusals and survival of malformed input. The DevServerProtocol tests share one server process,
 * started once per suite and held in static members. The helpers build on each other:
 * notificationPort follows the dispatch redirect, challenge uses it to reach the login challenge,
 * and signIn finishes with a ticket. Each helper reads replies in the exact order the server sends
 * them. The last test starts a server of its own with a custom account set to check list counts
 * and list bits.
 */
#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QRegularExpression>
#include <memory>

#include "tests/devserver/LineClient.h"
#include "tests/devserver/PassportFetch.h"
#include "tests/support/DevServerProcess.h"

namespace quillon::test {
namespace {

// The leading and trailing spaces let it sit directly between "CVR 1" and the account, as in "CVR
// 1" + kCvr + account.
const QByteArray kCvr = " 0x0412 winnt 5.1 i386 MSNMSGR 5.0.0515 MSMSGS ";

class DevServerProtocol : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // The process is owned through this raw pointer until TearDownTestSuite deletes it.
        server = new DevServerProcess;
        // The result is only stored, not asserted, so that SetUp can fail each test on its own.
        started = server->start();
    }
    // Checked per test so that a server that did not start fails every test
    // instead of skipping them.
    void SetUp() override { ASSERT_TRUE(started) << "quillon-devserver did not start"; }
    // Resetting the pointer leaves no dangling server for a later suite run in the same process.
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }

    // The notification server, found the way a client finds it.
    static quint16 notificationPort() {
        // Returns 0 when the dispatch server cannot be reached, and also when the XFR line does
        // not match, because captured(1) is then empty and toUInt gives 0.
        LineClient dispatch;
        if (!dispatch.connectTo(server->dispatchPort()))
            return 0;
        // USR follows VER directly, with no CVR, so the only line before the redirect is the VER
        // echo.
        dispatch.send("VER 0 MSNP8 CVR0\n");
        dispatch.sendLine("USR 1 TWN I demo@quillon.test");
        // Discards the VER echo; the next line is the XFR redirect.
        dispatch.readLine();
        // Transaction id 1 matches the USR sent above; the regex is static so it is compiled once
        // for every call.
        static const QRegularExpression xfr(QStringLiteral(R"(^XFR 1 NS 127\.0\.0\.1:(\d+) )"));
        return static_cast<quint16>(
            xfr.match(QString::fromLatin1(dispatch.readLine())).captured(1).toUInt());
    }

    // Opens a notification connection and goes as far as the Passport challenge.
    static QByteArray challenge(LineClient& client, const QByteArray& account) {
        // An empty result means either the connection failed or the USR reply was not the
        // challenge form.
        if (!client.connectTo(notificationPort()))
            return {};
        client.send("VER 0 MSNP8 CVR0\n");
        // Discards the VER echo.
        client.readLine();
        client.sendLine("CVR 1" + kCvr + account);
        // Discards the CVR answer.
        client.readLine();
        client.sendLine("USR 2 TWN I " + account);
        const QByteArray reply = client.readLine();
        // "USR 2 TWN S " is 12 bytes, so mid(12) leaves just the challenge text.
        return reply.startsWith("USR 2 TWN S ") ? reply.mid(12) : QByteArray();
    }

    // Signs in with a ticket from the devserver's own login server; the USR
    // reply. The profile message behind it is read past.
    static QByteArray signIn(LineClient& client, const QByteArray& account,
                             const QString& password) {
        // Transaction ids 1 and 2 are used by challenge, which is why the ticket goes out as USR
        // 3.
        const QByteArray passportChallenge = challenge(client, account);
        const QByteArray ticket =
            FetchTicket(*server, QString::fromLatin1(account), password, passportChallenge);
        // Nothing is sent on an empty ticket, so the caller sees a null reply instead of a server
        // error.
        if (ticket.isEmpty())
            return {};
        // The ticket is followed by a single trailing space, as in every other ticket line in
        // these tests.
        client.sendLine("USR 3 TWN S " + ticket + ' ');
        const QByteArray reply = client.readLine();
        skipProfile(client);
        return reply;
    }

    // The header is "MSG Hotmail Hotmail <length>". Its prefix is 20 bytes, so mid(20) is the byte
    // count: "MSG Hotmail Hotmail 123" reads 123 payload bytes. On a malformed header the count
    // parses as 0.
    static void skipProfile(LineClient& client) {
        const QByteArray header = client.readLine();
        EXPECT_TRUE(header.startsWith("MSG Hotmail Hotmail ")) << header.constData();
        client.readBytes(header.mid(20).toLongLong());
    }

    static DevServerProcess* server;
    static bool started;
};

DevServerProcess* DevServerProtocol::server = nullptr;
bool DevServerProtocol::started = false;

// The dispatch server echoes VER, answers CVR, redirects USR with XFR, then hangs up. The redirect
// must work as a real notification address.
TEST_F(DevServerProtocol, DispatchSendsTheClientOnToTheNotificationServerAndHangsUp) {
    LineClient dispatch;
    ASSERT_TRUE(dispatch.connectTo(server->dispatchPort()));
    dispatch.send("VER 0 MSNP8 CVR0\n");  // the client ends this one line with LF alone
    EXPECT_EQ(dispatch.readLine(), "VER 0 MSNP8 CVR0");
    dispatch.sendLine("CVR 1" + kCvr + "demo@quillon.test");
    EXPECT_EQ(dispatch.readLine(),
              "CVR 1 6.0.0602 6.0.0602 1.0.0000 http://127.0.0.1/ http://127.0.0.1/");
    dispatch.sendLine("USR 2 TWN I demo@quillon.test");
    const QString xfr = QString::fromLatin1(dispatch.readLine());
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral(R"(^XFR 2 NS 127\.0\.0\.1:(\d+) 0 127\.0\.0\.1:(\d+)$)"))
            .match(xfr);
    ASSERT_TRUE(match.hasMatch()) << xfr.toStdString();
    // The second address in XFR is the dispatch server itself.
    EXPECT_EQ(match.captured(2).toUInt(), server->dispatchPort());
    EXPECT_TRUE(dispatch.waitClosed());

    LineClient notification;
    ASSERT_TRUE(notification.connectTo(static_cast<quint16>(match.captured(1).toUInt())));
    notification.send("VER 0 MSNP8 CVR0\n");
    EXPECT_EQ(notification.readLine(), "VER 0 MSNP8 CVR0");
}

TEST_F(DevServerProtocol, SignInWithTicketThenListStatusAndPing) {
    LineClient client;
    const QByteArray passportChallenge = challenge(client, "demo@quillon.test");
    // The challenge carries a numeric ct and a 32-digit lowercase hex tpf; the rest is fixed.
    EXPECT_TRUE(
        QRegularExpression(
            QStringLiteral("^lc=1033,id=507,tw=40,fs=1,ru=http%3A%2F%2Fmessenger%2Emsn%"
                           "2Ecom,ct=\\d+,kpp=1,kv=5,ver=2\\.1\\.0173\\.1,tpf=[0-9a-f]{32}$"))
            .match(QString::fromLatin1(passportChallenge))
            .hasMatch())
        << passportChallenge.constData();
    const QByteArray ticket = FetchTicket(*server, QStringLiteral("demo@quillon.test"),
                                          QStringLiteral("demo"), passportChallenge);
    ASSERT_FALSE(ticket.isEmpty());
    client.sendLine("USR 3 TWN S " + ticket + ' ');
    // The friendly name is percent-encoded UTF-8, with a space as %20.
    EXPECT_EQ(client.readLine(),
              "USR 3 OK demo@quillon.test " + QStringLiteral("데모%20사용자").toUtf8() + " 1 0");
    skipProfile(client);

    client.sendLine("SYN 4 0");
    // The SYN reply has five words: SYN, trid, list version, contact count and group count.
    const QList<QByteArray> syn = client.readLine().split(' ');
    ASSERT_EQ(syn.size(), 5);
    EXPECT_EQ(syn[0], "SYN");
    EXPECT_EQ(syn[1], "4");
    const int contacts = syn[3].toInt();
    const int groups = syn[4].toInt();
    QList<QByteArray> lsg, lst;
    // After the counted lines, a ping's answer marks the end of what the server sent.
    client.sendLine("PNG");
    // Anything other than LSG or LST must be a GTC or BLP setting or the ping answer itself.
    for (const QByteArray& line : client.readLinesUntil("QNG")) {
        if (line.startsWith("LSG "))
            lsg.append(line);
        else if (line.startsWith("LST "))
            lst.append(line);
        else
            EXPECT_TRUE(line.startsWith("GTC ") || line.startsWith("BLP ") || line == "QNG 50")
                << line.constData();
    }
    // The counts from the SYN header must match the lines that were actually sent.
    EXPECT_EQ(lsg.size(), groups);
    EXPECT_EQ(lst.size(), contacts);
    EXPECT_TRUE(lsg.contains("LSG 1 " + QStringLiteral("친한%20친구").toUtf8() + " 0"));
    EXPECT_TRUE(
        lst.contains("LST friend@quillon.test " + QStringLiteral("친구").toUtf8() + " 11 1"));

    // With and without the capabilities field, the status is echoed. The first
    // is followed by the contacts online (only the demo contact, which always
    // is) and the client challenge.
    client.sendLine("CHG 5 NLN 0");
    EXPECT_EQ(client.readLine(), "CHG 5 NLN 0");
    EXPECT_EQ(client.readLine(),
              "ILN 5 NLN echo@quillon.test " + QStringLiteral("메아리%20봇").toUtf8() + " 0");
    EXPECT_TRUE(client.readLine().startsWith("CHL 0 "));
    // Without the capabilities field, the echo still ends in " 0".
    client.sendLine("CHG 6 BSY");
    EXPECT_EQ(client.readLine(), "CHG 6 BSY 0");
    // FLN is not a status a client may set, and is refused with error 201 under the same
    // transaction id.
    client.sendLine("CHG 7 FLN 0");
    EXPECT_EQ(client.readLine(), "201 7");
    client.sendLine("OUT");
    EXPECT_TRUE(client.waitClosed());
}

// Each case brings a ticket that looks valid but is the wrong one. Each must get 911 under the USR
// transaction id, then a closed connection.
TEST_F(DevServerProtocol, OnlyATicketOfThisServerForThisAccountSignsIn) {
    struct Case {
        const char* name;
        std::function<QByteArray(const QByteArray& challenge)> ticket;
    };
    // The third case's lambda captures this by reference, so the spent ticket stays alive outside
    // the lambda.
    QByteArray used;
    const Case cases[] = {
        {"forged", [](const QByteArray&) { return QByteArray("t=forged&p=forged"); }},
        {"issued for another account",
         [](const QByteArray& c) {
             return FetchTicket(*server, QStringLiteral("friend@quillon.test"),
                                QStringLiteral("friend"), c);
         }},
        {"already used",
         [&](const QByteArray& c) {
             LineClient first;
             // The ticket is fetched with the outer connection's challenge but spent on the
             // separate connection `first`. By the time the loop sends it again, it has already
             // signed in once.
             used = FetchTicket(*server, QStringLiteral("demo@quillon.test"),
                                QStringLiteral("demo"), c);
             challenge(first, "demo@quillon.test");
             first.sendLine("USR 3 TWN S " + used + ' ');
             EXPECT_TRUE(first.readLine().startsWith("USR 3 OK "));
             skipProfile(first);
             return used;
         }},
    };
    for (const Case& c : cases) {
        LineClient client;
        const QByteArray passportChallenge = challenge(client, "demo@quillon.test");
        ASSERT_FALSE(passportChallenge.isEmpty()) << c.name;
        const QByteArray ticket = c.ticket(passportChallenge);
        ASSERT_FALSE(ticket.isEmpty()) << c.name;
        client.sendLine("USR 3 TWN S " + ticket + ' ');
        EXPECT_EQ(client.readLine(), "911 3") << c.name;
        EXPECT_TRUE(client.waitClosed()) << c.name;
    }
}

// Queries the login server directly over HTTPS. Its URL is derived from the nexus URL by swapping
// the path, and the credentials go in the request's authorization text.
TEST_F(DevServerProtocol, LoginServerRefusesWrongCredentialsWithoutATicket) {
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("demo@quillon.test"), QStringLiteral("wrong")},
        {QStringLiteral("demo@quillon.test"), QStringLiteral("")},
        {QStringLiteral("nobody@quillon.test"), QStringLiteral("demo")},
    };
    // A fixed challenge without tpf; the credentials alone must already cause the refusal.
    const QByteArray challengeText = "lc=1033,id=507,tw=40,fs=1,ct=1,kpp=1,kv=5,ver=2.1.0173.1";
    for (const auto& [account, password] : cases) {
        const HttpAnswer answer =
            HttpsGet(*server,
                     server->nexusUrl().replace(QStringLiteral("/rdr/pprdr.asp"),
                                                QStringLiteral("/login2.srf")),
                     "Passport1.4 OrgVerb=GET,sign-in=" + account.toUtf8().replace("@", "%40") +
                         ",pwd=" + password.toUtf8() + ',' + challengeText);
        EXPECT_EQ(answer.status, 401) << account.toStdString();
        EXPECT_TRUE(answer.wwwAuthenticate.startsWith("Passport1.4 da-status=failed"));
        // A refusal must carry no "from-PP" ticket text.
        EXPECT_FALSE(answer.authenticationInfo.contains("from-PP"));
    }
}

TEST_F(DevServerProtocol, RefusesWhatComesOutOfOrderBeforeSignIn) {
    struct Case {
        const char* name;
        QList<QByteArray> lines;
        QByteArray lastReply;  // what comes just before the close; empty: nothing
    };
    const Case cases[] = {
        {"unsupported protocol", {"VER 0 MSNP2 CVR0"}, "VER 0 0"},
        {"anything before VER", {"CVR 0 x"}, {}},
        {"no transaction id", {"VER"}, {}},
        {"transaction id not a number", {"VER x MSNP8"}, {}},
        {"list before sign-in", {"VER 0 MSNP8 CVR0", "SYN 1 0"}, "VER 0 MSNP8 CVR0"},
        {"status before sign-in", {"VER 0 MSNP8 CVR0", "CHG 1 NLN 0"}, "VER 0 MSNP8 CVR0"},
        {"ticket before challenge", {"VER 0 MSNP8 CVR0", "USR 1 TWN S t=1&p=2"}, "911 1"},
        {"unknown account", {"VER 0 MSNP8 CVR0", "USR 1 TWN I nobody@quillon.test"}, "911 1"},
        {"not an account", {"VER 0 MSNP8 CVR0", "USR 1 TWN I \x01\x02"}, "911 1"},
        {"other method", {"VER 0 MSNP8 CVR0", "USR 1 MD5 I demo@quillon.test"}, "911 1"},
    };
    // Looked up once and reused by every case.
    const quint16 port = notificationPort();
    for (const Case& c : cases) {
        LineClient client;
        ASSERT_TRUE(client.connectTo(port)) << c.name;
        for (const QByteArray& line : c.lines)
            client.sendLine(line);
        EXPECT_TRUE(client.waitClosed()) << c.name;
        QByteArray last, line;
        // readLine(100) returns null once nothing more is buffered. `last` keeps the final line,
        // so an empty expected reply means nothing arrived before the close.
        while (!(line = client.readLine(100)).isNull())
            last = line;
        EXPECT_EQ(last, c.lastReply) << c.name;
    }
}

TEST_F(DevServerProtocol, SurvivesOverlongLinesAndGarbage) {
    const quint16 nsPort = notificationPort();
    // 64 KiB of random bytes, different on every run.
    QByteArray garbage(64 * 1024, Qt::Uninitialized);
    for (char& c : garbage)
        c = static_cast<char>(QRandomGenerator::global()->bounded(256));
    const QByteArray attacks[] = {
        "VER 0 MSNP8 " + QByteArray(5000, 'A') + "\r\n",
        QByteArray(5000, 'B'),  // no line end at all
        garbage,
        QByteArray("\0\0\0\r\n\r\r\r\n  \n\xff\xfe VER \x00 1\r\n", 24),
        "VER 0 MSNP8\r\nMSG 1 N 99999999999\r\n",
        "VER 0 MSNP8\r\nUSR 1 TWN I " + QByteArray(4000, '@') + "\r\n",
    };
    // Every payload is tried on both ports. A new connection must then still get its VER answered,
    // which shows the server kept serving.
    for (quint16 port : {server->dispatchPort(), nsPort}) {
        for (const QByteArray& attack : attacks) {
            LineClient stranger;
            ASSERT_TRUE(stranger.connectTo(port));
            stranger.send(attack);
            // The result is ignored on purpose; the comment gives the reason.
            stranger.waitClosed(2000);  // some leave it open: those need no close

            LineClient next;
            ASSERT_TRUE(next.connectTo(port));
            next.send("VER 0 MSNP8 CVR0\r\n");
            EXPECT_EQ(next.readLine(), "VER 0 MSNP8 CVR0");
        }
    }

    // A line over 4096 bytes ends the connection.
    LineClient longLine;
    ASSERT_TRUE(longLine.connectTo(nsPort));
    // VER is answered first; only the over-long CVR line that follows ends the connection.
    longLine.send("VER 0 MSNP8 CVR0\r\nCVR 1 " + QByteArray(5000, 'x') + "\r\n");
    EXPECT_EQ(longLine.readLine(), "VER 0 MSNP8 CVR0");
    EXPECT_TRUE(longLine.waitClosed());
    // The process must still be running after all of the above.
    EXPECT_EQ(server->process().state(), QProcess::Running);
}

// Signing in the same account again sends "OUT OTH" to the first connection and closes it. The
// second connection keeps working.
TEST_F(DevServerProtocol, SecondSignInEndsTheFirst) {
    LineClient first, second;
    ASSERT_TRUE(
        signIn(first, "friend@quillon.test", QStringLiteral("friend")).startsWith("USR 3 OK "));
    ASSERT_TRUE(
        signIn(second, "friend@quillon.test", QStringLiteral("friend")).startsWith("USR 3 OK "));
    EXPECT_EQ(first.readLine(), "OUT OTH");
    EXPECT_TRUE(first.waitClosed());
    second.sendLine("PNG");
    EXPECT_EQ(second.readLine(), "QNG 50");
}

// A server of its own, with lists that use every bit.
TEST(DevServerLists, SynCountsMatchTheLinesForEveryKindOfList) {
    // Uses a server of its own so that these accounts do not affect the shared one.
    DevServerProcess server;
    ASSERT_TRUE(server.start(R"({"accounts": [
        {"account": "me@x.test", "password": "pw", "friendlyName": "Me Myself",
         "groups": [{"id": 0, "name": "Other"}, {"id": 3, "name": "동료 들"}],
         "fl": [{"account": "pal@x.test", "groups": [0, 3]}, {"account": "gone@x.test"}],
         "al": ["pal@x.test"], "bl": ["pest@x.test"]},
        {"account": "pal@x.test", "password": "pw", "friendlyName": "Pal 100%", "fl": [{"account": "me@x.test"}]},
        {"account": "fan@x.test", "password": "pw", "fl": [{"account": "me@x.test"}]},
        {"account": "lonely@x.test", "password": "pw"}
    ]})"));

    struct Case {
        QByteArray account;
        QByteArray syn;
        QList<QByteArray> lists;
    };
    // The last LST number is a sum of list bits. gone is only on the forward list (1), pest only
    // blocked (4), and fan only lists me back (8). pal is on the forward and allow lists and lists
    // me back, so 1+2+8 = 11. "Pal 100%" encodes to Pal%20100%25, and a groupless account gets
    // group 0 "Other Contacts".
    const Case cases[] = {
        {"me@x.test",
         "SYN 4 1 4 2",
         {"LSG 0 Other 0", "LSG 3 " + QStringLiteral("동료%20들").toUtf8() + " 0",
          "LST pal@x.test Pal%20100%25 11 0,3", "LST gone@x.test gone@x.test 1 0",
          "LST pest@x.test pest@x.test 4", "LST fan@x.test fan@x.test 8"}},
        {"lonely@x.test", "SYN 4 1 0 1", {"LSG 0 Other%20Contacts 0"}},
    };
    for (const Case& c : cases) {
        LineClient client;
        ASSERT_TRUE(client.connectTo(server.dispatchPort()));
        client.send("VER 0 MSNP8 CVR0\n");
        client.sendLine("USR 1 TWN I " + c.account);
        client.readLine();
        // The redirect reads "XFR 1 NS host:port ..."; word 3 is host:port, and the port follows
        // the colon.
        const QString xfr = QString::fromLatin1(client.readLine());
        const quint16 nsPort =
            static_cast<quint16>(xfr.section(u' ', 3, 3).section(u':', 1).toUInt());

        LineClient ns;
        ASSERT_TRUE(ns.connectTo(nsPort));
        ns.send("VER 0 MSNP8 CVR0\n");
        ns.sendLine("USR 1 TWN I " + c.account);
        ns.readLine();
        const QByteArray ticket = FetchTicket(server, QString::fromLatin1(c.account),
                                              QStringLiteral("pw"), ns.readLine().mid(12));
        ns.sendLine("USR 2 TWN S " + ticket + ' ');
        ASSERT_TRUE(ns.readLine().startsWith("USR 2 OK ")) << c.account.constData();
        const QByteArray profile = ns.readLine();
        ASSERT_TRUE(profile.startsWith("MSG Hotmail Hotmail ")) << profile.constData();
        ns.readBytes(profile.mid(20).toLongLong());
        ns.sendLine("SYN 4 0");
        ns.sendLine("PNG");
        QList<QByteArray> lines = ns.readLinesUntil("QNG");
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_EQ(lines.takeFirst(), c.syn);
        // What remains is the LSG lines, then the LST lines, in the order they were sent.
        lines.removeIf([](const QByteArray& l) {
            return l.startsWith("GTC ") || l.startsWith("BLP ") || l.startsWith("QNG ");
        });
        EXPECT_EQ(lines, c.lists) << c.account.constData();

        // The list version the client already has gets no list again.
        ns.sendLine("SYN 5 1");
        // When the client's version is current, only the SYN line with that version comes back.
        EXPECT_EQ(ns.readLine(), "SYN 5 1");
    }
}

}  // namespace
}  // namespace quillon::test
