#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QString>

#include "tests/devserver/NsClient.h"
#include "tests/devserver/SbClient.h"
#include "tests/support/DevServerProcess.h"
#include "tests/support/TestUtil.h"

namespace quillon::test {
namespace {

// Amy, Ben and Cat let each other in. Dan blocks Amy; Eve lets in only her
// allow list, which is empty; Hal goes hidden; Oz never signs in. The echo
// bot never signs in either, and is online all the same.
const QByteArray kAccounts = R"({"accounts": [
  {"account": "amy@x.test", "password": "pw", "friendlyName": "Amy A",
   "fl": [{"account": "ben@x.test"}, {"account": "echo@quillon.test"}],
   "al": ["ben@x.test", "cat@x.test"]},
  {"account": "ben@x.test", "password": "pw", "friendlyName": "Ben",
   "fl": [{"account": "amy@x.test"}], "al": ["amy@x.test", "cat@x.test"]},
  {"account": "cat@x.test", "password": "pw", "friendlyName": "고양이",
   "al": ["amy@x.test", "ben@x.test"]},
  {"account": "dan@x.test", "password": "pw", "friendlyName": "Dan", "bl": ["amy@x.test"]},
  {"account": "eve@x.test", "password": "pw", "friendlyName": "Eve", "blp": "BL"},
  {"account": "hal@x.test", "password": "pw", "friendlyName": "Hal"},
  {"account": "oz@x.test", "password": "pw", "friendlyName": "Oz"},
  {"account": "echo@quillon.test", "password": "echo", "friendlyName": "메아리 봇"}
]})";

QByteArray Utf8(const char16_t* text) {
    return QString::fromUtf16(text).toUtf8();
}

QByteArray TextPayload(const QByteArray& text) {
    return "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=UTF-8\r\n"
           "X-MMS-IM-Format: FN=Tahoma; EF=; CO=0; CS=0; PF=0\r\n\r\n" +
           text;
}

QByteArray TypingPayload(const QByteArray& account) {
    return "MIME-Version: 1.0\r\nContent-Type: text/x-msmsgscontrol\r\nTypingUser: " + account +
           "\r\n\r\n";
}

class DevServerSwitchboard : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(server.start(kAccounts)); }

    void online(NsClient& client, const QByteArray& account, const QByteArray& status = "NLN") {
        ASSERT_TRUE(client.signIn(server, account, QStringLiteral("pw"))) << account.constData();
        client.syncList();
        client.goOnline(status);
    }

    // A conversation opened by `account`; fails the test when it could not be.
    void open(SbClient& sb, NsClient& ns, const QByteArray& account) {
        const QByteArray reply = sb.open(ns, account);
        ASSERT_TRUE(reply.startsWith("USR " + sb.lastTrid() + " OK " + account + ' '))
            << reply.constData();
    }

    // The next RNG on `ns`, skipping presence lines before it.
    static QByteArray ring(NsClient& ns) {
        const QList<QByteArray> lines = ns.readLinesUntil("RNG ");
        return lines.isEmpty() ? QByteArray() : lines.last();
    }

    // `callee` (signed in on `calleeNs`) called into `caller`'s conversation and answering.
    void bringIn(SbClient& caller, const QByteArray& callee, NsClient& calleeNs,
                 SbClient& calleeSb) {
        const QByteArray ringing = caller.request("CAL", callee);
        ASSERT_TRUE(ringing.startsWith("CAL " + caller.lastTrid() + " RINGING "))
            << ringing.constData();
        const QByteArray rng = ring(calleeNs);
        ASSERT_EQ(SessionIdOf(rng), SessionIdOf(ringing)) << rng.constData();
        const QList<QByteArray> answered = calleeSb.answer(rng, callee);
        ASSERT_FALSE(answered.isEmpty());
        ASSERT_EQ(answered.last(), "ANS " + calleeSb.lastTrid() + " OK");
    }

    // Proves that `sb` was sent nothing more: a request's answer comes next.
    static void expectNothingPending(SbClient& sb, const QByteArray& ownAccount) {
        const QByteArray reply = sb.request("CAL", ownAccount);
        EXPECT_EQ(reply, "215 " + sb.lastTrid());
    }

    DevServerProcess server;
};

TEST_F(DevServerSwitchboard, TwoAccountsMeetTalkInviteAThirdAndLeave) {
    NsClient amyNs, benNs, catNs;
    online(amyNs, "amy@x.test");
    online(benNs, "ben@x.test");
    online(catNs, "cat@x.test");

    SbClient amy, ben, cat;
    EXPECT_EQ(amy.open(amyNs, "amy@x.test"), "USR 1 OK amy@x.test Amy%20A");
    const QByteArray ringing = amy.request("CAL", "ben@x.test");
    ASSERT_TRUE(QRegularExpression(QStringLiteral(R"(^CAL 2 RINGING \d+$)"))
                    .match(QString::fromLatin1(ringing))
                    .hasMatch())
        << ringing.constData();
    const QByteArray sessionId = SessionIdOf(ringing);

    // The callee is rung through the notification server with a cookie of its own.
    const QByteArray rng = ring(benNs);
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^RNG %1 127\.0\.0\.1:\d+ CKI )"
                                                  R"(\d{8}\.\d{10}\.\d{5} amy@x\.test Amy%20A$)")
                                       .arg(QString::fromLatin1(sessionId)))
                    .match(QString::fromLatin1(rng))
                    .hasMatch())
        << rng.constData();
    EXPECT_EQ(ben.answer(rng, "ben@x.test"),
              (QList<QByteArray>{"IRO 1 1 1 amy@x.test Amy%20A", "ANS 1 OK"}));
    EXPECT_EQ(amy.readLine(), "JOI ben@x.test Ben");

    // Messages go to the other side with the sender's account and name; only
    // A and D ask for an answer.
    struct Sent {
        SbClient* from;
        SbClient* to;
        char ack;
        QByteArray header;
        QByteArray payload;
        QByteArray answer;  // empty when none is due
    };
    const QByteArray korean = TextPayload(Utf8(u"안녕하세요, 벤 😀"));
    const Sent sent[] = {
        {&amy, &ben, 'N', "MSG amy@x.test Amy%20A ", korean, {}},
        {&ben, &amy, 'A', "MSG ben@x.test Ben ", TextPayload("hi"), "ACK"},
        {&amy, &ben, 'U', "MSG amy@x.test Amy%20A ", TypingPayload("amy@x.test"), {}},
        {&ben, &amy, 'D', "MSG ben@x.test Ben ", "MIME-Version: 1.0\r\n\r\nx", "ACK"},
    };
    for (const Sent& s : sent) {
        s.from->sendMessage(s.ack, s.payload);
        const QByteArray trid = s.from->lastTrid();
        QByteArray line, payload;
        ASSERT_TRUE(s.to->readMessage(&line, &payload)) << s.ack << ' ' << line.constData();
        EXPECT_EQ(line, s.header + QByteArray::number(s.payload.size()));
        EXPECT_EQ(payload, s.payload);
        if (!s.answer.isEmpty()) {
            EXPECT_EQ(s.from->readLine(), s.answer + ' ' + trid);
        }
    }
    expectNothingPending(amy, "amy@x.test");
    expectNothingPending(ben, "ben@x.test");

    // Ben brings Cat in: she is shown both, in the order they came, and both see her come.
    bringIn(ben, "cat@x.test", catNs, cat);
    EXPECT_EQ(cat.readLine(0), "");  // the lines were all read by answer()
    EXPECT_EQ(amy.readLine(), "JOI cat@x.test " + Utf8(u"고양이"));
    EXPECT_EQ(ben.readLine(), "JOI cat@x.test " + Utf8(u"고양이"));

    cat.sendMessage('A', TextPayload("meow"));
    EXPECT_EQ(cat.readLine(), "ACK " + cat.lastTrid());
    for (SbClient* other : {&amy, &ben}) {
        QByteArray line, payload;
        ASSERT_TRUE(other->readMessage(&line, &payload));
        EXPECT_EQ(line,
                  "MSG cat@x.test " + Utf8(u"고양이") + ' ' + QByteArray::number(payload.size()));
    }

    // Leaving by OUT and by hanging up; whoever is left alone gets NAK for an A message.
    amy.sendLine("OUT");
    EXPECT_TRUE(amy.waitClosed());
    EXPECT_EQ(ben.readLine(), "BYE amy@x.test");
    EXPECT_EQ(cat.readLine(), "BYE amy@x.test");
    cat.socket().abort();
    EXPECT_EQ(ben.readLine(), "BYE cat@x.test");
    ben.sendMessage('A', TextPayload("anyone?"));
    EXPECT_EQ(ben.readLine(), "NAK " + ben.lastTrid());
}

TEST_F(DevServerSwitchboard, TheIroListNamesEveryoneAlreadyThere) {
    NsClient amyNs, benNs, catNs;
    online(amyNs, "amy@x.test");
    online(benNs, "ben@x.test");
    online(catNs, "cat@x.test");
    SbClient amy, ben, cat;
    open(amy, amyNs, "amy@x.test");
    bringIn(amy, "ben@x.test", benNs, ben);
    ASSERT_EQ(amy.readLine(), "JOI ben@x.test Ben");
    ASSERT_TRUE(amy.request("CAL", "cat@x.test").startsWith("CAL 3 RINGING "));
    EXPECT_EQ(cat.answer(ring(catNs), "cat@x.test"),
              (QList<QByteArray>{"IRO 1 1 2 amy@x.test Amy%20A", "IRO 1 2 2 ben@x.test Ben",
                                 "ANS 1 OK"}));
}

TEST_F(DevServerSwitchboard, LogInNeedsTheCookieIssuedForThatAccountAndConversation) {
    NsClient amyNs, benNs;
    online(amyNs, "amy@x.test");
    online(benNs, "ben@x.test");
    SbClient amy;
    open(amy, amyNs, "amy@x.test");
    ASSERT_TRUE(amy.request("CAL", "ben@x.test").contains("RINGING"));
    const QList<QByteArray> rng = ring(benNs).split(' ');
    ASSERT_EQ(rng.size(), 7);
    const QByteArray address = rng[2], cookie = rng[4], session = rng[1];

    const QList<QByteArray> xfr = benNs.request("XFR", "SB").split(' ');
    ASSERT_EQ(xfr.size(), 6);
    const QByteArray benXfrCookie = xfr[5];

    struct Case {
        const char* what;
        QByteArray line;
    };
    const Case cases[] = {
        {"forged cookie", "USR 1 ben@x.test 12345678.1234567890.12345"},
        {"another account's cookie", "USR 1 amy@x.test " + benXfrCookie},
        {"an invitation's cookie for a new conversation", "USR 1 ben@x.test " + cookie},
        {"a new conversation's cookie to join one",
         "ANS 1 ben@x.test " + benXfrCookie + ' ' + session},
        {"the invitation for someone else", "ANS 1 amy@x.test " + cookie + ' ' + session},
        {"another session id", "ANS 1 ben@x.test " + cookie + " 1" + session},
        {"unknown account", "ANS 1 nobody@x.test " + cookie + ' ' + session},
        {"words missing", "ANS 1 ben@x.test " + cookie},
    };
    for (const Case& c : cases) {
        LineClient client;
        ASSERT_TRUE(client.connectTo(static_cast<quint16>(address.split(':')[1].toUInt())));
        client.sendLine(c.line);
        EXPECT_EQ(client.readLine(), "911 1") << c.what;
        EXPECT_TRUE(client.waitClosed()) << c.what;
    }

    // None of that used up the real one, which works once.
    const QByteArray rngLine =
        "RNG " + session + ' ' + address + " CKI " + cookie + " amy@x.test Amy%20A";
    SbClient ben;
    EXPECT_EQ(ben.answer(rngLine, "ben@x.test").value(1), "ANS 1 OK");
    SbClient again;
    EXPECT_EQ(again.answer(rngLine, "ben@x.test"), QList<QByteArray>{"911 1"});
}

TEST_F(DevServerSwitchboard, AnEmptyConversationIsGoneWithItsPendingInvitations) {
    NsClient amyNs, benNs;
    online(amyNs, "amy@x.test");
    online(benNs, "ben@x.test");
    SbClient amy;
    open(amy, amyNs, "amy@x.test");
    ASSERT_TRUE(amy.request("CAL", "ben@x.test").contains("RINGING"));
    const QByteArray rng = ring(benNs);
    amy.sendLine("OUT");
    ASSERT_TRUE(amy.waitClosed());

    SbClient late;
    EXPECT_EQ(late.answer(rng, "ben@x.test"), QList<QByteArray>{"911 1"});
    EXPECT_TRUE(late.waitClosed());
}

TEST_F(DevServerSwitchboard, CallsAreRefusedAsTheServiceDoes) {
    NsClient amyNs, benNs, danNs, eveNs, halNs;
    online(amyNs, "amy@x.test");
    online(benNs, "ben@x.test");
    online(danNs, "dan@x.test");
    online(eveNs, "eve@x.test");
    online(halNs, "hal@x.test", "HDN");
    SbClient amy;
    open(amy, amyNs, "amy@x.test");

    struct Case {
        const char* what;
        QByteArray arguments;
        QByteArray error;
    };
    const Case cases[] = {
        {"unknown account", "nobody@x.test", "217"},
        {"never signed in", "oz@x.test", "217"},
        {"blocks the caller", "dan@x.test", "217"},
        {"lets in only its allow list", "eve@x.test", "217"},
        {"hidden", "hal@x.test", "217"},
        {"malformed account", "no-at-sign", "208"},
        {"the caller herself", "amy@x.test", "215"},
        {"no account at all", "", "201"},
    };
    for (const Case& c : cases) {
        const QByteArray reply = amy.request("CAL", c.arguments);
        EXPECT_EQ(reply, c.error + ' ' + amy.lastTrid()) << c.what;
    }
    // Nobody was rung.
    for (NsClient* ns : {&danNs, &eveNs, &halNs})
        EXPECT_TRUE(ns->unread().isEmpty());

    // Once in, a callee cannot be called again.
    SbClient ben;
    bringIn(amy, "ben@x.test", benNs, ben);
    EXPECT_EQ(amy.readLine(), "JOI ben@x.test Ben");
    EXPECT_EQ(amy.request("CAL", "BEN@x.test"), "215 11");

    // A caller who has gone hidden may not invite anyone.
    EXPECT_TRUE(amyNs.request("CHG", "HDN 0").endsWith(" HDN 0"));
    EXPECT_EQ(amy.request("CAL", "hal@x.test"), "913 12");
    EXPECT_EQ(amy.request("CAL", "echo@quillon.test"), "913 13");
}

TEST_F(DevServerSwitchboard, MalformedOrOversizedInputClosesOnlyThatConnection) {
    NsClient amyNs, benNs;
    online(amyNs, "amy@x.test");
    online(benNs, "ben@x.test");
    SbClient amy, ben;
    open(amy, amyNs, "amy@x.test");
    bringIn(amy, "ben@x.test", benNs, ben);
    ASSERT_EQ(amy.readLine(), "JOI ben@x.test Ben");

    // The largest payload a client may send goes through; one byte more ends
    // the sender's connection, and the other side sees it leave.
    const QByteArray largest = TextPayload(QByteArray(1664 - TextPayload("").size(), 'x'));
    ASSERT_EQ(largest.size(), 1664);
    amy.sendMessage('N', largest);
    QByteArray line, payload;
    ASSERT_TRUE(ben.readMessage(&line, &payload));
    EXPECT_EQ(payload, largest);
    ben.sendMessage('N', largest + 'x');
    EXPECT_TRUE(ben.waitClosed());
    EXPECT_EQ(amy.readLine(), "BYE ben@x.test");

    // Strangers and clients that break the rules, before and after log-in.
    const quint16 sbPort = amy.socket().peerPort();
    QByteArray garbage(20000, Qt::Uninitialized);
    for (qsizetype i = 0; i < garbage.size(); ++i)
        garbage[i] = static_cast<char>((i * 7919) >> 3);
    struct Case {
        const char* what;
        bool logIn;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"message before log-in", false, "MSG 1 N 5\r\nhello"},
        {"call before log-in", false, "CAL 1 amy@x.test\r\n"},
        {"no transaction id", false, "USR\r\n"},
        {"binary noise", false, garbage},
        {"line over 4096 bytes", false, "USR 1 " + QByteArray(5000, 'a') + "\r\n"},
        {"huge length", true, "MSG 9 N 99999999999\r\n"},
        {"negative length", true, "MSG 9 N -5\r\n"},
        {"empty message", true, "MSG 9 N 0\r\n"},
        {"unknown acknowledgement", true, "MSG 9 X 5\r\nhello"},
        {"length missing", true, "MSG 9 N\r\n"},
    };
    for (const Case& c : cases) {
        SbClient client;
        if (c.logIn)
            open(client, amyNs, "amy@x.test");
        else
            ASSERT_TRUE(client.connectTo(sbPort)) << c.what;
        client.send(c.bytes);
        EXPECT_TRUE(client.waitClosed()) << c.what;
    }

    // A message cut off by a hang-up is dropped with its sender.
    SbClient cut;
    open(cut, benNs, "ben@x.test");
    cut.send("MSG 2 N 500\r\nMIME-Version: 1.0\r\n");
    cut.socket().abort();

    // Amy's conversation goes on, and new ones can be made.
    amy.sendMessage('A', TextPayload("still here"));
    EXPECT_EQ(amy.readLine(), "NAK " + amy.lastTrid());
    SbClient fresh;
    open(fresh, benNs, "ben@x.test");
}

TEST_F(DevServerSwitchboard, TheEchoBotIsOnlineJoinsWhenCalledAndEchoes) {
    // Online to those who list it, though nobody signed in as it.
    NsClient amyNs, benNs;
    ASSERT_TRUE(amyNs.signIn(server, "amy@x.test", QStringLiteral("pw")));
    amyNs.syncList();
    const QByteArray echoPresence = "NLN echo@quillon.test " + Utf8(u"메아리%20봇") + " 0";
    EXPECT_TRUE(amyNs.goOnline().contains("ILN " + amyNs.lastTrid() + ' ' + echoPresence));
    online(benNs, "ben@x.test");
    EXPECT_TRUE(
        benNs.request("ADD", "FL echo@quillon.test echo@quillon.test 0").startsWith("ADD "));
    EXPECT_EQ(benNs.readLine(), "ILN " + benNs.lastTrid() + ' ' + echoPresence);

    SbClient amy;
    open(amy, amyNs, "amy@x.test");
    EXPECT_TRUE(amy.request("CAL", "echo@quillon.test").startsWith("CAL 2 RINGING "));
    const QByteArray botHeader = "MSG echo@quillon.test " + Utf8(u"메아리%20봇") + ' ';
    EXPECT_EQ(amy.readLine(), "JOI echo@quillon.test " + Utf8(u"메아리%20봇"));

    // Typing notices and invitations get no answer; a text gets a typing
    // notice, then the same text in the bot's font.
    amy.sendMessage('U', TypingPayload("amy@x.test"));
    amy.sendMessage('N',
                    "MIME-Version: 1.0\r\nContent-Type: text/x-msmsgsinvite; charset=UTF-8\r\n\r\n"
                    "Invitation-Command: INVITE\r\nInvitation-Cookie: 1\r\n\r\n");
    const QByteArray text = Utf8(u"안녕, 메아리! ünïcode");
    amy.sendMessage('A', TextPayload(text));
    EXPECT_EQ(amy.readLine(), "ACK " + amy.lastTrid());

    const QByteArray reply =
        "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=UTF-8\r\n"
        "X-MMS-IM-Format: FN=%EA%B5%B4%EB%A6%BC; EF=; CO=0; CS=81; PF=0\r\n\r\n" +
        Utf8(u"메아리: ") + text;
    QByteArray line, payload;
    ASSERT_TRUE(amy.readMessage(&line, &payload));
    EXPECT_EQ(line, botHeader + QByteArray::number(payload.size()));
    EXPECT_EQ(payload, TypingPayload("echo@quillon.test"));
    ASSERT_TRUE(amy.readMessage(&line, &payload));
    EXPECT_EQ(line, botHeader + QByteArray::number(reply.size()));
    EXPECT_EQ(payload, reply);

    // A text as long as a client may send still gets an answer within that
    // limit, cut between characters.
    const QByteArray longText = QString(600, QChar(u'가')).toUtf8();
    amy.sendMessage('N', TextPayload(longText).left(1664));
    ASSERT_TRUE(amy.readMessage(&line, &payload));  // typing
    ASSERT_TRUE(amy.readMessage(&line, &payload));
    EXPECT_LE(payload.size(), 1664);
    const QByteArray body = payload.mid(payload.indexOf("\r\n\r\n") + 4);
    EXPECT_TRUE(body.startsWith(Utf8(u"메아리: 가가")));
    EXPECT_EQ(QString::fromUtf8(body).toUtf8(), body);  // whole characters only
    EXPECT_EQ(body.size() % 3, 2);                      // "메아리: " is 11 bytes, then 3 each
}

TEST_F(DevServerSwitchboard, SbDropHangsUpEveryConnectionOfTheAccountAfterItsAnswers) {
    NsClient amyNs, benNs, catNs;
    online(amyNs, "amy@x.test");
    online(benNs, "ben@x.test");
    online(catNs, "cat@x.test");

    // Refused while the account has no switchboard, and without an account.
    EXPECT_FALSE(server.sendControl("sb-drop amy@x.test"));
    EXPECT_FALSE(server.sendControl("sb-drop"));
    EXPECT_FALSE(server.sendControl("sb-drop amy@x.test now"));

    // Amy is in two conversations: with Ben and with Cat.
    SbClient amyWithBen, amyWithCat, ben, cat;
    open(amyWithBen, amyNs, "amy@x.test");
    bringIn(amyWithBen, "ben@x.test", benNs, ben);
    EXPECT_EQ(amyWithBen.readLine(), "JOI ben@x.test Ben");
    open(amyWithCat, amyNs, "amy@x.test");
    bringIn(amyWithCat, "cat@x.test", catNs, cat);
    EXPECT_EQ(amyWithCat.readLine(), "JOI cat@x.test " + Utf8(u"고양이"));

    // A message asking for an answer just before the drop: relayed and
    // acknowledged, and the acknowledgement reaches Amy before the close.
    amyWithBen.sendMessage('A', TextPayload("last words"));
    QByteArray line, payload;
    ASSERT_TRUE(ben.readMessage(&line, &payload));
    EXPECT_EQ(payload, TextPayload("last words"));
    ASSERT_TRUE(server.sendControl("sb-drop AMY@x.test"));
    EXPECT_EQ(amyWithBen.readLine(), "ACK " + amyWithBen.lastTrid());
    EXPECT_TRUE(amyWithBen.waitClosed());
    EXPECT_TRUE(amyWithCat.waitClosed());
    // The others are told she left, and stay connected.
    EXPECT_EQ(ben.readLine(), "BYE amy@x.test");
    EXPECT_EQ(cat.readLine(), "BYE amy@x.test");
    expectNothingPending(ben, "ben@x.test");

    // Nothing of hers is left to drop.
    EXPECT_FALSE(server.sendControl("sb-drop amy@x.test"));
}

}  // namespace
}  // namespace quillon::test
