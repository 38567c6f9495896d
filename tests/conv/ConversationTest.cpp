#include <QTcpServer>

#include "conv/Conversation.h"
#include "tests/conv/ConversationFixture.h"

using namespace quillon;
using namespace quillon::test;

namespace {

// A conversation opened with a@x.test ("A B", whom the user calls "Buddy"),
// and a scripted switchboard for it.
class ConversationTest : public SettingsFixture {
  protected:
    ConversationTest() {
        owner.answer = [](const UserEvent& e) -> QVariant {
            if (e.code() == Conversation::kCustomNameQuery && e.text() == "a@x.test")
                return QStringLiteral("Buddy");
            return QString();
        };
        conv.SetView(&view);
        conv.SetOwnIdentity(QStringLiteral("me@x.test"), QStringLiteral("Me"));
        conv.SetOwnFont(TahomaFont());
        conv.AddParticipant({"a@x.test", "A B", "", Presence::kOnline});
    }

    // Connects to the switchboard, logs in and calls a@x.test.
    void LogIn() {
        ASSERT_TRUE(conv.OnReferral(Referral(server)));
        ASSERT_TRUE(server.waitForConnection(0));
        EXPECT_EQ(wire.Next("USR 0 me@x.test 17.42\r\n"), "USR 0 me@x.test 17.42\r\n");
        server.send(0, "USR 0 OK me@x.test Me\r\n");
        EXPECT_EQ(wire.Next("CAL 1 a@x.test\r\n"), "CAL 1 a@x.test\r\n");
    }

    // The switchboard sends `line`; waits until the view heard `report`.
    void Receive(const QByteArray& line, const QString& report) {
        server.send(0, line);
        EXPECT_TRUE(WaitUntil([&] { return view.log.contains(report); })) << report.toStdString();
    }

    QStringList Accounts() const {
        QStringList out;
        for (const auto& [account, p] : conv.Participants())
            out << account;
        return out;
    }

    ScriptedServer server;
    RecordingOwner owner;
    ManualClock clock;
    RecordingView view;
    Conversation conv{&owner, clock};
    WireReader wire{server, 0};
};

}  // namespace

TEST_F(ConversationTest, MessagesTypedBeforeTheFirstJoinGoOutInOrderRightAfterIt) {
    conv.Send(QStringLiteral("first"));
    conv.Send(QStringLiteral("두 번째"));
    // Shown at once, held back while nobody is present.
    EXPECT_EQ(view.Take(), QStringList({"own first", "own 두 번째"}));
    EXPECT_TRUE(conv.HasPendingMessages());
    EXPECT_EQ(conv.PendingMessages().size(), 2u);

    LogIn();
    EXPECT_TRUE(wire.Idle());
    server.send(0, "JOI a@x.test A%20B\r\n");
    EXPECT_EQ(wire.NextText(), TextCommand(2, "first"));
    EXPECT_EQ(wire.NextText(), TextCommand(3, "두 번째"));
    EXPECT_FALSE(conv.HasPendingMessages());
    EXPECT_FALSE(conv.IsWaiting());
    EXPECT_EQ(view.Take(),
              QStringList({"status 0 채팅방 접속중...", "status 1 친구 초대중...",
                           "status 2 A B 님이 입장하셨습니다.", "joined a@x.test again"}));
    EXPECT_EQ(conv.FirstParticipant()->customName, "Buddy");

    // Somebody is present now: the next message goes straight out.
    conv.Send(QStringLiteral("now"));
    EXPECT_EQ(wire.NextText(), TextCommand(4, "now"));
    EXPECT_FALSE(conv.HasPendingMessages());
}

TEST_F(ConversationTest, TheLastParticipantStaysAndIsCalledBackAfterTheTypingInterval) {
    LogIn();
    Receive("JOI a@x.test A%20B\r\n", "joined a@x.test again");
    Receive("JOI b@x.test Bee\r\n", "joined b@x.test new");
    view.Take();

    Receive("BYE b@x.test\r\n", "left b@x.test");
    EXPECT_EQ(view.Take(), QStringList({"status 3 Bee", "left b@x.test"}));
    EXPECT_EQ(Accounts(), QStringList({"a@x.test"}));
    EXPECT_FALSE(conv.IsWaiting());

    // An account that is not listed changes nothing; an idle close of the last
    // one writes no status line and keeps it listed.
    Receive("BYE nobody@x.test\r\nBYE a@x.test 1\r\n", "left a@x.test idle only");
    EXPECT_EQ(view.Take(), QStringList({"left a@x.test idle only"}));
    EXPECT_EQ(Accounts(), QStringList({"a@x.test"}));
    EXPECT_TRUE(conv.IsWaiting());

    // Alone on an open switchboard, a key press calls the contact back, at
    // most once per interval.
    clock.now += 1;
    conv.OnKeyPress();
    EXPECT_EQ(wire.Next("CAL 2 a@x.test\r\n"), "CAL 2 a@x.test\r\n");
    clock.now += Conversation::kTypingInterval;
    conv.OnKeyPress();
    EXPECT_TRUE(wire.Idle());
    clock.now += 1;
    conv.OnKeyPress();
    EXPECT_EQ(wire.Next("CAL 3 a@x.test\r\n"), "CAL 3 a@x.test\r\n");

    // Messages typed meanwhile wait for the join again.
    conv.Send(QStringLiteral("back?"));
    EXPECT_TRUE(wire.Idle());
    EXPECT_TRUE(conv.HasPendingMessages());
    server.send(0, "JOI a@x.test A%20B\r\n");
    EXPECT_EQ(wire.NextText(), TextCommand(4, "back?"));
}

TEST_F(ConversationTest, TypingNoticeAtMostEveryFiveSecondsAndAtOnceAfterASend) {
    LogIn();
    Receive("JOI a@x.test A%20B\r\n", "joined a@x.test again");

    conv.OnKeyPress();  // no time has passed since the conversation began
    EXPECT_TRUE(wire.Idle());
    clock.now += 1;
    conv.OnKeyPress();
    EXPECT_EQ(wire.Next(TypingCommand(2)), TypingCommand(2));
    clock.now += Conversation::kTypingInterval;  // not later than allowed yet
    conv.OnKeyPress();
    EXPECT_TRUE(wire.Idle());
    clock.now += 1;
    conv.OnKeyPress();
    EXPECT_EQ(wire.Next(TypingCommand(3)), TypingCommand(3));

    conv.Send(QStringLiteral("x"));
    EXPECT_EQ(wire.NextText(), TextCommand(4, "x"));
    conv.OnKeyPress();
    EXPECT_EQ(wire.Next(TypingCommand(5)), TypingCommand(5));
}

TEST_F(ConversationTest, AnswerLogsInWithAnsAndAReusedConversationKeepsCounting) {
    ASSERT_TRUE(conv.AnswerInvitation(QStringLiteral("11752013"), Referral(server, "9.8")));
    ASSERT_TRUE(server.waitForConnection(0));
    EXPECT_EQ(wire.Next("ANS 0 me@x.test 9.8 11752013\r\n"), "ANS 0 me@x.test 9.8 11752013\r\n");
    Receive("IRO 0 1 1 a@x.test A%20B\r\nANS 0 OK\r\n", "joined a@x.test again");
    conv.Send(QStringLiteral("hi"));
    EXPECT_EQ(wire.NextText(), TextCommand(1, "hi"));
    // Acknowledged: nothing is left to send again after the close.
    server.send(0, "ACK 1\r\n");
    ASSERT_TRUE(WaitUntil([&] { return conv.UnacknowledgedCount() == 0; }));

    server.close(0);
    ASSERT_TRUE(WaitUntil([&] { return !conv.HasSwitchboard(); }));
    EXPECT_TRUE(view.log.contains("closed"));

    // The next key press asks for a new switchboard, which the user requested:
    // USR this time, and the transaction ids go on.
    clock.now += 1;
    conv.OnKeyPress();
    EXPECT_EQ(owner.count(Conversation::kRoom), 1);
    EXPECT_TRUE(conv.IsAwaitingSwitchboard());
    EXPECT_TRUE(conv.Session().SessionId().isEmpty());
    ASSERT_TRUE(conv.OnReferral(Referral(server, "17.43")));
    EXPECT_FALSE(conv.IsAwaitingSwitchboard());
    ASSERT_TRUE(server.waitForConnection(1));
    WireReader second(server, 1);
    EXPECT_EQ(second.Next("USR 2 me@x.test 17.43\r\n"), "USR 2 me@x.test 17.43\r\n");
    server.send(1, "USR 2 OK me@x.test Me\r\n");
    EXPECT_EQ(second.Next("CAL 3 a@x.test\r\n"), "CAL 3 a@x.test\r\n");
}

TEST_F(ConversationTest, AFailedConnectLeavesNoSwitchboardSoTheNextKeyPressAsksAgain) {
    QTcpServer refusing;
    ASSERT_TRUE(refusing.listen(QHostAddress::LocalHost));
    const quint16 port = refusing.serverPort();
    refusing.close();

    conv.Send(QStringLiteral("queued"));
    ASSERT_TRUE(conv.OnReferral(QStringLiteral("127.0.0.1:%1 CKI 1.2").arg(port)));
    ASSERT_TRUE(WaitUntil([&] { return view.log.contains("closed"); }));
    EXPECT_FALSE(conv.HasSwitchboard());
    EXPECT_TRUE(conv.HasPendingMessages());

    clock.now += 1;
    conv.OnKeyPress();
    EXPECT_EQ(owner.count(Conversation::kRoom), 1);
}

TEST_F(ConversationTest, ReceivedMessagesNameTheSenderAsTheUserSeesIt) {
    LogIn();
    Receive("JOI a@x.test A%20B\r\n", "joined a@x.test again");
    view.Take();

    const QByteArray hello =
        "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=UTF-8\r\n"
        "X-MMS-IM-Format: FN=Arial; EF=B; CO=ff; CS=0; PF=22\r\n\r\n안녕";
    const QByteArray typing =
        "MIME-Version: 1.0\r\nContent-Type: text/x-msmsgscontrol\r\nTypingUser: c@x.test\r\n\r\n";
    const QByteArray plain = "MIME-Version: 1.0\r\nContent-Type: text/plain\r\n\r\nyo";
    server.send(0, "MSG a@x.test A%20B " + QByteArray::number(hello.size()) + "\r\n" + hello);
    server.send(0, "MSG c@x.test C%20D " + QByteArray::number(typing.size()) + "\r\n" + typing);
    server.send(0, "MSG c@x.test C%20D " + QByteArray::number(plain.size()) + "\r\n" + plain);
    server.send(0, "217 9\r\n");
    ASSERT_TRUE(WaitUntil([&] { return view.log.size() == 4; }));
    // A participant by custom and friendly name (the default name display); a
    // sender who is not listed by the name on the MSG line.
    EXPECT_EQ(view.Take(),
              QStringList({"msg Buddy A B: 안녕", "status 4 C D 님이 메세지 입력중 입니다.",
                           "msg C D: yo", "error 217 9"}));
}

TEST_F(ConversationTest, MalformedTextsChangeNothing) {
    for (const char* text :
         {"", "127.0.0.1 CKI 1.2", "127.0.0.1:0 CKI 1.2", "127.0.0.1:70000 CKI 1.2",
          "127.0.0.1:1863 XYZ 1.2", "127.0.0.1:1863 CKI", ":1863 CKI 1.2", "a b:1863 CKI 1.2"}) {
        EXPECT_FALSE(conv.OnReferral(QLatin1String(text))) << text;
        EXPECT_FALSE(conv.HasSwitchboard()) << text;
    }
    EXPECT_FALSE(conv.AnswerInvitation(QString(), Referral(server)));

    // Session events without the data they need.
    SendUserEvent(&conv, EV("JOI"), QString());
    SendUserEvent(&conv, EV("BYE"), QString());
    SendUserEvent(&conv, EV("BYE"), QStringLiteral("stranger@x.test"));
    SendUserEvent(&conv, EV("MSG"), QVariant());
    SendUserEvent(&conv, EV("TYPE"), QStringLiteral("not a record"));
    EXPECT_EQ(view.Take(), QStringList());
    EXPECT_EQ(conv.Participants().size(), 1u);
    EXPECT_TRUE(conv.IsWaiting());

    // A BYE with nobody listed is ignored too.
    Conversation empty(&owner, clock);
    empty.SetView(&view);
    SendUserEvent(&empty, EV("BYE"), QStringLiteral("a@x.test"));
    EXPECT_EQ(view.Take(), QStringList());
    EXPECT_TRUE(empty.IsWaiting());
}

TEST_F(ConversationTest, CloseTellsWhetherMessagesWereStillQueued) {
    EXPECT_FALSE(conv.HasPendingMessages());
    conv.Send(QStringLiteral("unsent"));
    EXPECT_TRUE(conv.HasPendingMessages());
    EXPECT_TRUE(conv.Close());
    EXPECT_FALSE(conv.HasPendingMessages());
    EXPECT_FALSE(conv.Close());
}

namespace {

// The partner left the switchboard; a call to bring them back is refused with
// 217, or with any other error number that answers our call.
class RefusedCallTest : public ConversationTest,
                        public ::testing::WithParamInterface<const char*> {};

}  // namespace

TEST_P(RefusedCallTest, TextsForAPartnerWhoLeftSayTheyWaitAndGoOutWhenThePartnerIsBack) {
    LogIn();
    Receive("JOI a@x.test A%20B\r\n", "joined a@x.test again");
    Receive("BYE a@x.test\r\n", "left a@x.test only");
    view.Take();

    // Nobody is called yet: a text sent now waits, and says so at once.
    conv.Send(QStringLiteral("first"));
    EXPECT_EQ(view.Take(), QStringList({"own first", "held 1"}));

    // Typing calls the partner back; while that call is under way a text is
    // not announced as waiting ...
    clock.now += 1;
    conv.OnKeyPress();
    EXPECT_EQ(wire.Next("CAL 2 a@x.test\r\n"), "CAL 2 a@x.test\r\n");
    conv.Send(QStringLiteral("second"));
    EXPECT_EQ(view.Take(), QStringList({"own second"}));

    // ... the refusal is, with everything that waits, and so is every text
    // after it.
    Receive(QByteArray(GetParam()) + " 2\r\n", "held 2");
    EXPECT_EQ(view.Take(), QStringList({"error 217 2", "held 2"}));
    conv.Send(QStringLiteral("third"));
    EXPECT_EQ(view.Take(), QStringList({"own third", "held 3"}));
    EXPECT_EQ(conv.PendingMessages().size(), 3u);
    EXPECT_TRUE(wire.Idle());

    // An error number that answers none of our calls refuses nobody. The
    // partner comes back: the texts go out in order, none reported lost.
    Receive("208 77\r\nJOI a@x.test A%20B\r\n", "joined a@x.test again");
    EXPECT_EQ(view.Take(),
              QStringList({"status 2 A B 님이 입장하셨습니다.", "joined a@x.test again"}));
    EXPECT_EQ(wire.NextText(), TextCommand(3, "first"));
    EXPECT_EQ(wire.NextText(), TextCommand(4, "second"));
    EXPECT_EQ(wire.NextText(), TextCommand(5, "third"));
    EXPECT_FALSE(conv.HasPendingMessages());
    EXPECT_TRUE(view.notDelivered.empty());
}

// 217 not online, 216 blocked, 208 no such account, 713 calling too fast.
INSTANTIATE_TEST_SUITE_P(Refusals, RefusedCallTest, ::testing::Values("217", "216", "208", "713"),
                         [](const auto& info) { return std::string(info.param); });

// The notification connection goes: the switchboard that is still up carries
// on. When it goes too, its unacknowledged text and what is typed meanwhile
// wait, said so, with no switchboard asked for that could not be; once the
// service is back they go out on a new one, the first with its message id
// again so that a copy the partner already has is not shown twice.
TEST_F(ConversationTest, TextsOutliveTheServiceAndGoOutWhenItIsBack) {
    bool signedIn = true;
    owner.answer = [&](const UserEvent& e) -> QVariant {
        return e.code() == Conversation::kRoom ? QVariant(signedIn) : QVariant(QString());
    };
    LogIn();
    Receive("JOI a@x.test A%20B\r\n", "joined a@x.test again");
    view.Take();

    signedIn = false;
    conv.OnServiceLost();
    conv.Send(QStringLiteral("sent"));
    EXPECT_EQ(wire.NextText(), TextCommand(2, "sent"));
    const QByteArray sentId = wire.lastId;
    EXPECT_EQ(view.Take(), QStringList({"own sent"}));

    server.close(0);
    ASSERT_TRUE(WaitUntil([&] { return view.log.contains("closed"); }));
    EXPECT_EQ(view.Take(), QStringList({"held 1", "closed"}));
    EXPECT_FALSE(conv.IsAwaitingSwitchboard());
    conv.Send(QStringLiteral("typed"));
    clock.now += 1;
    conv.OnKeyPress();
    EXPECT_EQ(view.Take(), QStringList({"own typed", "held 2"}));
    EXPECT_FALSE(conv.IsAwaitingSwitchboard());

    // Back: one request, however often it is told.
    signedIn = true;
    const int asked = owner.count(Conversation::kRoom);
    conv.OnServiceBack();
    conv.OnServiceBack();
    EXPECT_EQ(owner.count(Conversation::kRoom), asked + 1);
    ASSERT_TRUE(conv.IsAwaitingSwitchboard());

    ASSERT_TRUE(conv.OnReferral(Referral(server, "17.43")));
    ASSERT_TRUE(server.waitForConnection(1));
    WireReader second(server, 1);
    EXPECT_EQ(second.Next("USR 3 me@x.test 17.43\r\n"), "USR 3 me@x.test 17.43\r\n");
    server.send(1, "USR 3 OK me@x.test Me\r\n");
    EXPECT_EQ(second.Next("CAL 4 a@x.test\r\n"), "CAL 4 a@x.test\r\n");
    server.send(1, "JOI a@x.test A%20B\r\n");
    EXPECT_EQ(second.NextText(), TextCommand(5, "sent"));
    EXPECT_EQ(second.lastId, sentId);
    EXPECT_EQ(second.NextText(), TextCommand(6, "typed"));
    server.send(1, "ACK 5\r\nACK 6\r\n");
    ASSERT_TRUE(WaitUntil([&] { return !conv.HasUndeliveredMessages(); }));
    EXPECT_TRUE(view.notDelivered.empty());
}
