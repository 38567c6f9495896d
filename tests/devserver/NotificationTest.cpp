/*
 * Runs the development server as a separate process and tests its notification service through
 * NsClient connections: presence as allowed by each contact's lists, list and group changes with
 * their version numbers, error replies, switchboard addresses, the profile message, challenges,
 * mail notices, persistence across a restart and a very large list. The fixture starts the server
 * on kAccounts before each test, and online() signs a client in, downloads its list and optionally
 * sets a status. Replies are matched by the transaction id NsClient used last, and unread()
 * returns only what arrived since it was last asked, so each check sees exactly what one step
 * caused.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QTcpSocket>

#include "tests/devserver/NsClient.h"
#include "tests/support/DevServerProcess.h"
#include "tests/support/TestUtil.h"

namespace quillon::test {
namespace {

// Amy watches Ben, Cat and Dan. Cat blocks Amy; Dan shows himself only to
// those on his allow list (privacy mode BL), which is empty.
const QByteArray kAccounts = R"({"accounts": [
  {"account": "amy@x.test", "password": "pw", "friendlyName": "Amy A",
   "groups": [{"id": 0, "name": "Other"}, {"id": 1, "name": "Friends"}],
   "fl": [{"account": "ben@x.test", "groups": [1]}, {"account": "cat@x.test"},
          {"account": "dan@x.test"}],
   "al": ["ben@x.test", "cat@x.test", "dan@x.test"]},
  {"account": "ben@x.test", "password": "pw", "friendlyName": "Ben",
   "fl": [{"account": "amy@x.test"}], "al": ["amy@x.test"]},
  {"account": "cat@x.test", "password": "pw", "friendlyName": "Cat",
   "fl": [{"account": "amy@x.test"}], "bl": ["amy@x.test"]},
  {"account": "dan@x.test", "password": "pw", "friendlyName": "Dan", "blp": "BL"},
  {"account": "eve@x.test", "password": "pw", "friendlyName": "Eve"}
]})";

class DevServerNotification : public ::testing::Test {
  protected:
    // A fresh server per test, so versions and statuses never carry over between tests.
    void SetUp() override { ASSERT_TRUE(server.start(kAccounts)); }

    // Signed in, list downloaded; online with `status` unless it is empty.
    void online(NsClient& client, const QByteArray& account, const QByteArray& status = "NLN") {
        ASSERT_TRUE(client.signIn(server, account, QStringLiteral("pw"))) << account.constData();
        // Signing in and downloading the list come before going online, since presence only flows
        // once a status is set.
        client.syncList();
        if (!status.isEmpty())
            client.goOnline(status);
    }

    DevServerProcess server;
};

// Returns one space-separated field as a number, or 0 when the field is missing; the field index
// depends on the reply, 3 for ADD and REM and 2 for SYN, ADG and REA.
int VersionOf(const QByteArray& reply, int field) {
    return reply.split(' ').value(field).toInt();
}

TEST_F(DevServerNotification, WatchersSeeStatusChangesAsTheirListsAllow) {
    NsClient amy, ben, cat, dan;
    online(amy, "amy@x.test", {});
    QList<QByteArray> first = amy.goOnline("NLN");
    ASSERT_EQ(first.size(), 2);  // nobody else is online yet
    // The CHG reply echoes the request's transaction id, the status and the trailing 0 it was sent
    // with.
    EXPECT_EQ(first[0], "CHG " + amy.lastTrid() + " NLN 0");

    // Ben comes online: he is told about Amy under his CHG's id, she about him.
    online(ben, "ben@x.test", {});
    const QList<QByteArray> benFirst = ben.goOnline("BSY");
    ASSERT_EQ(benFirst.size(), 3);
    // Amy's presence comes under Ben's CHG transaction id, while Amy is told about Ben with an NLN
    // line that carries no id.
    EXPECT_EQ(benFirst[1], "ILN " + ben.lastTrid() + " NLN amy@x.test Amy%20A 0");
    EXPECT_EQ(amy.unread(), QList<QByteArray>{"NLN BSY ben@x.test Ben 0"});

    // Cat blocks Amy and Dan lets in only his allow list: Amy hears of neither,
    // while both of them, who let her, are shown Amy.
    online(cat, "cat@x.test", {});
    // Cat is told about Amy, because Amy lets her, even though Cat blocks Amy.
    EXPECT_TRUE(cat.goOnline().contains("ILN " + cat.lastTrid() + " NLN amy@x.test Amy%20A 0"));
    online(dan, "dan@x.test");
    // Amy has heard nothing of Cat, who blocks her, or of Dan, whose allow list does not name her.
    EXPECT_TRUE(amy.unread().isEmpty());

    struct Step {
        const char* what;
        NsClient* who;
        QByteArray command, arguments;
        QList<QByteArray> amySees;
    };
    const Step steps[] = {
        {"status change", &ben, "CHG", "NLN 0", {"NLN NLN ben@x.test Ben 0"}},
        {"same status again", &ben, "CHG", "NLN 0", {}},
        {"hidden", &ben, "CHG", "HDN 0", {"FLN ben@x.test"}},
        {"back from hidden", &ben, "CHG", "AWY 0", {"NLN AWY ben@x.test Ben 0"}},
        {"new name", &ben, "REA", "ben@x.test Big%20Ben", {"NLN AWY ben@x.test Big%20Ben 0"}},
        {"off the allow list (privacy AL lets her see)", &ben, "REM", "AL amy@x.test", {}},
        {"blocked", &ben, "ADD", "BL amy@x.test amy@x.test", {"FLN ben@x.test"}},
        {"status while blocked", &ben, "CHG", "BSY 0", {}},
        {"unblocked", &ben, "REM", "BL amy@x.test", {"NLN BSY ben@x.test Big%20Ben 0"}},
        {"allowed by privacy-BL Dan",
         &dan,
         "ADD",
         "AL amy@x.test amy@x.test",
         {"NLN NLN dan@x.test Dan 0"}},
        {"Cat unblocks her", &cat, "REM", "BL amy@x.test", {"NLN NLN cat@x.test Cat 0"}},
        {"Cat blocks her again", &cat, "ADD", "BL amy@x.test amy@x.test", {"FLN cat@x.test"}},
    };
    for (const Step& step : steps) {
        // Each step is a request from one client; its reply must echo the command and id, and
        // Amy's unread lines must be exactly the listed notices.
        const QByteArray reply = step.who->request(step.command, step.arguments);
        EXPECT_TRUE(reply.startsWith(step.command + ' ' + step.who->lastTrid()))
            << step.what << ": " << reply.constData();
        EXPECT_EQ(amy.unread(), step.amySees) << step.what;
    }

    // Leaving: by OUT or by dropping the line; the blocking Cat leaves unseen.
    ben.sendLine("OUT");
    EXPECT_TRUE(ben.waitClosed());
    dan.socket().abort();
    cat.socket().abort();
    QSet<QByteArray> gone;
    // OUT closes the connection from the server side, while aborting drops it without a word, and
    // both must reach Amy as FLN; Cat, who blocks her, must not show up, so the set is checked for
    // exactly two members.
    ASSERT_TRUE(WaitUntil([&] {
        for (const QByteArray& line : amy.unread())
            gone.insert(line);
        return gone.size() >= 2;
    }));
    EXPECT_EQ(gone, (QSet<QByteArray>{"FLN ben@x.test", "FLN dan@x.test"}));
}

TEST_F(DevServerNotification, ListChangesCarryGrowingVersionsAndReachTheOtherSide) {
    NsClient amy, eve;
    online(amy, "amy@x.test");
    online(eve, "eve@x.test", "BRB");

    const QByteArray add = amy.request("ADD", "FL eve@x.test eve@x.test 0");
    const int v1 = VersionOf(add, 3);
    // The reply gives the new list version in field 3, followed by the address, display name and
    // group.
    EXPECT_EQ(add, "ADD " + amy.lastTrid() + " FL " + QByteArray::number(v1) + " eve@x.test Eve 0");
    // Her presence follows under the same id, and she learns she was added.
    EXPECT_EQ(amy.readLine(), "ILN " + amy.lastTrid() + " BRB eve@x.test Eve 0");
    const QList<QByteArray> eveSees = eve.unread();
    ASSERT_EQ(eveSees.size(), 1);
    // Eve is told under id 0, which marks a line the server sent unasked, that Amy put her on the
    // reverse list, together with Eve's own version.
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^ADD 0 RL \d+ amy@x\.test Amy%20A$)"))
                    .match(QString::fromLatin1(eveSees[0]))
                    .hasMatch())
        << eveSees[0].constData();
    const int eveVersion = VersionOf(eveSees[0], 3);

    struct Step {
        QByteArray command, arguments;
        QByteArray expected;  // %v stands for the version
        QList<QByteArray> eveSees;
    };
    const Step steps[] = {
        {"ADD", "FL eve@x.test eve@x.test 1", "ADD %t FL %v eve@x.test Eve 1", {}},
        {"ADD", "AL eve@x.test eve@x.test ", "ADD %t AL %v eve@x.test Eve", {}},
        {"REM", "FL eve@x.test 1", "REM %t FL %v eve@x.test 1", {}},
        {"REM",
         "FL eve@x.test",
         "REM %t FL %v eve@x.test",
         {"REM 0 RL " + QByteArray::number(eveVersion + 1) + " amy@x.test"}},
        {"REM", "AL eve@x.test ", "REM %t AL %v eve@x.test", {}},
    };
    int version = v1;
    for (const Step& step : steps) {
        const QByteArray reply = amy.request(step.command, step.arguments);
        const int next = VersionOf(reply, 3);
        // Every accepted change raises Amy's version by exactly one, whatever list it touched.
        EXPECT_EQ(next, version + 1) << reply.constData();
        version = next;
        QByteArray expected = step.expected;
        expected.replace("%t", amy.lastTrid()).replace("%v", QByteArray::number(next));
        EXPECT_EQ(reply, expected);
        EXPECT_EQ(eve.unread(), step.eveSees) << step.arguments.constData();
    }

    // The download shows the version reached; a client that has it gets no list.
    const QList<QByteArray> list = amy.syncList();
    EXPECT_EQ(VersionOf(list[0], 2), version);
    // Asking with the version already held gets only the SYN line back, without the list.
    const QByteArray current = amy.request("SYN", QByteArray::number(version));
    EXPECT_EQ(current, "SYN " + amy.lastTrid() + ' ' + QByteArray::number(version));
}

TEST_F(DevServerNotification, GroupsAreAddedRenamedAndRemoved) {
    NsClient amy;
    online(amy, "amy@x.test");
    auto expand = [&](QByteArray text, int version) {
        return text.replace("%t", amy.lastTrid()).replace("%v", QByteArray::number(version));
    };
    // Amy's file names groups 0 and 1, so the new group is given id 2.
    int version = VersionOf(amy.request("ADG", "Work%20mates 0"), 2);
    EXPECT_EQ(VersionOf(amy.request("REG", "2 Old%20work 0"), 2), version + 1);
    const struct {
        QByteArray command, arguments, expected;
    } steps[] = {
        {"ADG", "Night%20owls 0", "ADG %t %v Night%20owls 3 0"},
        {"ADD", "FL ben@x.test ben@x.test 3", "ADD %t FL %v ben@x.test Ben 3"},
        {"RMG", "1", "RMG %t %v 1"},  // the smallest free id is now 1 again
        {"ADG", "Again 0", "ADG %t %v Again 1 0"},
        {"REG", "0 Everyone%20else 0", "REG %t %v 0 Everyone%20else 0"},
        {"RMG", "3", "RMG %t %v 3"},
    };
    // Counts the REG before the table, so the ++version in the loop gives each step's expected
    // version.
    version += 1;
    for (const auto& step : steps) {
        const QByteArray reply = amy.request(step.command, step.arguments);
        EXPECT_EQ(reply, expand(step.expected, ++version)) << reply.constData();
    }

    // Ben lost both his groups and stays on the list in group 0.
    const QList<QByteArray> list = amy.syncList();
    EXPECT_TRUE(list.contains("LSG 0 Everyone%20else 0"));
    EXPECT_TRUE(list.contains("LSG 1 Again 0"));
    EXPECT_TRUE(list.contains("LSG 2 Old%20work 0"));
    EXPECT_FALSE(list.contains("LSG 3 Night%20owls 0"));
    // After group 3 was removed Ben had no groups left, so he is listed in group 0.
    EXPECT_TRUE(list.contains("LST ben@x.test Ben 11 0")) << list.join('\n').constData();

    // Thirty groups at most, group 0 included.
    QByteArray reply;
    // Up to 40 groups are added until the 223 reply comes; field 4 of the SYN line is the group
    // count, which stops at 30.
    for (int i = 0; i < 40 && !reply.startsWith("223 "); ++i)
        reply = amy.request("ADG", "g" + QByteArray::number(i) + " 0");
    EXPECT_EQ(reply, "223 " + amy.lastTrid());
    EXPECT_EQ(amy.syncList()[0].split(' ').value(4), "30");
}

TEST_F(DevServerNotification, RefusesBadChangesWithTheServiceErrorNumbersAndGoesOn) {
    NsClient amy;
    online(amy, "amy@x.test", {});
    const QByteArray longGroup(62, 'g');
    const struct {
        QByteArray command, arguments;
        int error;
    } cases[] = {
        {"XFR", "SB", 913},  // still hidden: no conversations
        {"ADD", "FL ben@x.test ben@x.test 9", 224},
        {"ADD", "FL ben@x.test ben@x.test x", 224},
        {"ADD", "FL ben@x.test ben@x.test 1", 215},
        {"ADD", "AL ben@x.test ben@x.test", 215},
        {"ADD", "BL ben@x.test ben@x.test", 219},
        {"ADD", "FL nobody@x.test nobody@x.test 0", 205},
        {"ADD", "FL not-an-account not-an-account 0", 201},
        {"ADD", "RL ben@x.test ben@x.test", 201},
        {"ADD", "FL ben@x.test", 201},
        {"ADD", "", 201},
        {"REM", "AL eve@x.test", 216},
        {"REM", "FL eve@x.test", 216},
        {"REM", "FL ben@x.test 0", 225},
        {"REM", "FL ben@x.test 7", 224},
        {"REM", "ZZ ben@x.test", 201},
        {"REM", "FL", 201},
        {"ADG", longGroup + " 0", 229},
        {"ADG", "", 201},
        {"REG", "7 Seven 0", 224},
        {"REG", "1 " + longGroup + " 0", 229},
        {"REG", "1", 201},
        {"RMG", "0", 230},
        {"RMG", "7", 224},
        {"RMG", "-1", 224},
        {"RMG", "", 201},
        {"REA", "amy@x.test " + QByteArray(388, 'n'), 209},
        {"REA", "ben@x.test Ben", 201},
        {"REA", "amy@x.test", 201},
        {"XFR", "NS", 201},
        {"CHG", "FLN 0", 201},
        {"FOO", "bar", 200},
    };
    for (const auto& c : cases) {
        const QByteArray reply = amy.request(c.command, c.arguments);
        EXPECT_EQ(reply, QByteArray::number(c.error) + ' ' + amy.lastTrid())
            << c.command.constData() << ' ' << c.arguments.constData();
    }
    // Nothing changed and the session goes on.
    const QList<QByteArray> list = amy.syncList();
    // The version is still 1, so no refused request changed the list, and the next ping still gets
    // its answer.
    EXPECT_EQ(VersionOf(list[0], 2), 1);
    EXPECT_EQ(amy.request("PNG").left(3), "QNG");
}

TEST_F(DevServerNotification, SwitchboardRequestsGetAnAddressAndFreshCookies) {
    NsClient amy;
    online(amy, "amy@x.test", "AWY");
    const QRegularExpression pattern(
        QStringLiteral(R"(^XFR (\d+) SB 127\.0\.0\.1:(\d+) CKI (\d{8}\.\d{10}\.\d{5})$)"));
    QSet<QString> cookies;
    for (int i = 0; i < 3; ++i) {
        const QString reply = QString::fromLatin1(amy.request("XFR", "SB"));
        const QRegularExpressionMatch match = pattern.match(reply);
        ASSERT_TRUE(match.hasMatch()) << reply.toStdString();
        EXPECT_EQ(match.captured(1), QString::fromLatin1(amy.lastTrid()));
        cookies.insert(match.captured(3));
        // The switchboard listens there.
        QTcpSocket switchboard;
        bool reached = false;
        QObject::connect(&switchboard, &QTcpSocket::connected, [&] { reached = true; });
        // Each reply's port is tried in turn, to show that a switchboard really listens there.
        switchboard.connectToHost(QHostAddress::LocalHost,
                                  static_cast<quint16>(match.captured(2).toUInt()));
        EXPECT_TRUE(WaitUntil([&] { return reached; }));
    }
    // Three requests, three different cookies: none is reused.
    EXPECT_EQ(cookies.size(), 3);
}

TEST_F(DevServerNotification, ProfileMessageHasItsExactLengthAndTheClientAddress) {
    NsClient amy;
    ASSERT_TRUE(amy.signIn(server, "amy@x.test", QStringLiteral("pw")));
    // signIn read exactly the announced number of bytes: the next line is whole.
    EXPECT_EQ(amy.request("PNG"), "QNG 50");
    const QByteArray profile = amy.profile();
    EXPECT_TRUE(profile.startsWith(
        "MIME-Version: 1.0\r\nContent-Type: text/x-msmsgsprofile; charset=UTF-8\r\n"));
    EXPECT_TRUE(profile.endsWith("\r\n\r\n"));
    EXPECT_TRUE(profile.contains("\r\nClientIP: 127.0.0.1\r\n"));
    // The client port in the profile must be this connection's own local port.
    EXPECT_TRUE(profile.contains("\r\nClientPort: " + QByteArray::number(amy.socket().localPort()) +
                                 "\r\n"));
    EXPECT_TRUE(profile.contains("\r\nEmailEnabled: 1\r\n"));
}

TEST_F(DevServerNotification, ChallengeAnswerMustBeRightOrTheConnectionCloses) {
    const struct {
        const char* name;
        std::function<QByteArray(const QByteArray& trid, const QByteArray& challenge)> answer;
        bool accepted;
    } cases[] = {
        {"right",
         [](const QByteArray& t, const QByteArray& c) {
             // The QRY line names the product id and a payload length of 32, then the answer
             // follows as that many raw bytes.
             return "QRY " + t + " ESQAL9F7K!57ERU9 32\r\n" + ChallengeAnswer(c);
         },
         true},
        {"wrong digest",
         [](const QByteArray& t, const QByteArray& c) {
             return "QRY " + t + " ESQAL9F7K!57ERU9 32\r\n" + ChallengeAnswer(c + "1");
         },
         false},
        {"upper-case digest",
         [](const QByteArray& t, const QByteArray& c) {
             // An answer that is only upper-cased is refused, so the digest must come in lower
             // case.
             return "QRY " + t + " ESQAL9F7K!57ERU9 32\r\n" + ChallengeAnswer(c).toUpper();
         },
         false},
        {"other product",
         [](const QByteArray& t, const QByteArray& c) {
             return "QRY " + t + " PROD0038W!61ZTF9 32\r\n" + ChallengeAnswer(c);
         },
         false},
        {"wrong length",
         [](const QByteArray& t, const QByteArray& c) {
             // The length says 33 and one extra byte is sent, which is refused even though the
             // digest is right.
             return "QRY " + t + " ESQAL9F7K!57ERU9 33\r\n" + ChallengeAnswer(c) + "0";
         },
         false},
        {"huge length",
         [](const QByteArray& t, const QByteArray&) {
             // A huge announced length closes the connection instead of leaving the server waiting
             // for that many bytes.
             return "QRY " + t + " ESQAL9F7K!57ERU9 99999999999\r\n";
         },
         false},
    };
    for (const auto& c : cases) {
        NsClient amy;
        online(amy, "amy@x.test");
        // Each case uses a new client, because a refused answer closes the connection.
        ASSERT_EQ(amy.challenge().size(), 20) << c.name;
        amy.send(c.answer(amy.nextTrid(), amy.challenge()));
        if (c.accepted) {
            EXPECT_EQ(amy.readLine(), "QRY " + amy.lastTrid()) << c.name;
            EXPECT_EQ(amy.request("PNG"), "QNG 50") << c.name;
        } else {
            EXPECT_TRUE(amy.waitClosed()) << c.name;
        }
    }

    // A challenge asked later is answered the same way, and is a new one.
    NsClient ben;
    online(ben, "ben@x.test");
    const QByteArray firstChallenge = ben.challenge();
    ben.answerChallenge(firstChallenge);
    EXPECT_EQ(ben.readLine(), "QRY " + ben.lastTrid());
    // The control channel makes the server send an unasked CHL under id 0; mid(6) removes the "CHL
    // 0 " prefix so only the challenge is left.
    ASSERT_TRUE(server.sendControl("challenge ben@x.test"));
    const QByteArray again = ben.readLine();
    ASSERT_TRUE(again.startsWith("CHL 0 "));
    EXPECT_NE(again.mid(6), firstChallenge);
    ben.answerChallenge(again.mid(6));
    EXPECT_EQ(ben.readLine(), "QRY " + ben.lastTrid());
}

TEST_F(DevServerNotification, MailNoticesComeThroughTheControlChannel) {
    NsClient amy;
    online(amy, "amy@x.test");
    const struct {
        QByteArray control;
        QByteArray type;
        QList<QByteArray> fields;
    } cases[] = {
        {"mail-initial amy@x.test 3",
         "text/x-msmsgsinitialemailnotification",
         {"Inbox-Unread: 3", "Folders-Unread: 0", "Inbox-URL: ", "Folders-URL: ", "Post-URL: "}},
        {"mail-new amy@x.test pen@pal.test Hello there",
         "text/x-msmsgsemailnotification",
         {"From: pen@pal.test", "From-Addr: pen@pal.test", "Subject: Hello there",
          "Dest-Folder: ACTIVE", "Post-URL: "}},
        {"mail-activity amy@x.test", "text/x-msmsgsactivemailnotification", {"Dest-Folder: "}},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(server.sendControl(c.control)) << c.control.constData();
        QByteArray header, payload;
        // Each notice comes as a service message whose payload must start with a MIME header of
        // its own content type.
        ASSERT_TRUE(amy.readServiceMessage(&header, &payload)) << c.control.constData();
        EXPECT_TRUE(payload.startsWith("MIME-Version: 1.0\r\nContent-Type: " + c.type +
                                       "; charset=UTF-8\r\n\r\n"))
            << payload.constData();
        for (const QByteArray& field : c.fields)
            EXPECT_TRUE(payload.contains("\r\n" + field)) << field.constData();
    }
    EXPECT_EQ(amy.request("PNG"), "QNG 50");  // each payload was exactly its length

    // Each of these control lines is refused, with a false result instead of a notice being sent.
    for (const QByteArray& refused :
         {QByteArray("mail-new eve@x.test a@b.test"), QByteArray("mail-initial amy@x.test many"),
          QByteArray("mail-initial"), QByteArray("reboot amy@x.test")})
        EXPECT_FALSE(server.sendControl(refused)) << refused.constData();
}

TEST_F(DevServerNotification, ListVersionsAndChangesSurviveARestart) {
    int version = 0;
    {
        NsClient amy;
        online(amy, "amy@x.test");
        amy.request("ADD", "FL eve@x.test eve@x.test 0");
        amy.request("ADG", "Kept 0");
        // REA gives its new version in field 2, and that is the last version before the restart.
        version = VersionOf(amy.request("REA", "amy@x.test New%20Amy"), 2);
    }
    ASSERT_TRUE(server.restart());

    NsClient amy, eve;
    ASSERT_TRUE(amy.signIn(server, "amy@x.test", QStringLiteral("pw")));
    // After the restart the version is unchanged, so the held version still gets a reply without
    // the list.
    const QByteArray current = amy.request("SYN", QByteArray::number(version));
    EXPECT_EQ(current, "SYN " + amy.lastTrid() + ' ' + QByteArray::number(version));
    const QList<QByteArray> list = amy.syncList();
    EXPECT_EQ(VersionOf(list[0], 2), version);
    EXPECT_TRUE(list.contains("LSG 2 Kept 0"));
    EXPECT_TRUE(list.contains("LST eve@x.test Eve 1 0"));
    ASSERT_TRUE(eve.signIn(server, "eve@x.test", QStringLiteral("pw")));
    // The rename made before the restart is what Eve sees now.
    EXPECT_TRUE(eve.syncList().contains("LST amy@x.test New%20Amy 8"));
    // And a change after the restart goes on from there.
    EXPECT_EQ(VersionOf(amy.request("ADG", "Next 0"), 2), version + 1);
}

TEST(DevServerBigList, TwentyThousandContactsInFiftyGroupsDownloadInOneGo) {
    QJsonArray groups, forward;
    // Fifty groups with ids 0 to 49, and contact i is placed in group i % 50.
    for (int g = 0; g < 50; ++g)
        groups.append(QJsonObject{{"id", QString::number(g)},
                                  {"name", QStringLiteral("Group number %1").arg(g)}});
    for (int i = 0; i < 20000; ++i)
        forward.append(
            QJsonObject{{"account", QStringLiteral("contact.with.a.long.name%1@bench.test").arg(i)},
                        {"groups", QJsonArray{QString::number(i % 50)}}});
    const QJsonObject me{{"account", "big@bench.test"},
                         {"password", "pw"},
                         {"groups", groups},
                         {"fl", forward},
                         {"al", QJsonArray{}}};
    DevServerProcess server;
    ASSERT_TRUE(server.start(
        QJsonDocument(QJsonObject{{"accounts", QJsonArray{me}}}).toJson(QJsonDocument::Compact)));

    NsClient big;
    ASSERT_TRUE(big.signIn(server, "big@bench.test", QStringLiteral("pw")));
    QElapsedTimer timer;
    timer.start();
    const QList<QByteArray> list = big.syncList();
    // More than the server's limit for a peer that does not read, in one reply.
    ASSERT_EQ(list.size(), 1 + 2 + 50 + 20000);
    EXPECT_EQ(list[0], "SYN " + big.lastTrid() + " 1 20000 50");
    // The last contact has no account record, so its name is its address; 19999 % 50 puts it in
    // group 49.
    EXPECT_EQ(list.last(),
              "LST contact.with.a.long.name19999@bench.test "
              "contact.with.a.long.name19999@bench.test 1 49");
    // A ping answered right after the download shows the long reply ended exactly where it should.
    EXPECT_EQ(big.request("PNG"), "QNG 50");
    std::printf("list of 20000 downloaded in %lld ms\n", static_cast<long long>(timer.elapsed()));
}

}  // namespace
}  // namespace quillon::test
