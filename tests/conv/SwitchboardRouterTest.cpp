#include "contacts/ContactModel.h"
#include "contacts/ContactTreeSink.h"
#include "contacts/ListCommands.h"
#include "conv/SwitchboardRouter.h"
#include "tests/conv/ConversationFixture.h"

using namespace quillon;
using namespace quillon::test;

namespace {

// The router only reads the model; its tree and list commands go nowhere.
class NoTree final : public ContactTreeSink {
  public:
    void InsertGroup(const QString&, const QString&, bool, bool) override {}
    void InsertContact(const QString&, const QString&, const ContactRecord&) override {}
    void RenameGroup(const QString&, const QString&) override {}
    void Update(const QString&) override {}
    void Delete(const QString&) override {}
    void DeleteAll() override {}
    bool Exists(const QString&) const override { return false; }
};

class NoCommands final : public ListCommands {
  public:
    bool AddContact(const QString&, const QString&, const QString&) override { return true; }
    bool RemoveContact(const QString&, const QString&, const QString&) override { return true; }
    bool AddGroup(const QString&) override { return true; }
    bool RemoveGroup(const QString&) override { return true; }
    bool RenameGroup(const QString&, const QString&) override { return true; }
};

// A contact list with a@x.test and b@x.test (both online, a with a custom
// name), the router the session would hold, and two scripted
// switchboards.
class RouterTest : public SettingsFixture {
  protected:
    RouterTest() {
        model.ApplySessionEvent(EV("LST"), QStringLiteral("a@x.test A%20A 11 0"));
        model.ApplySessionEvent(EV("LST"), QStringLiteral("b@x.test Bee 11 0"));
        model.ApplySessionEvent(EV("ILN"), QStringLiteral("NLN a@x.test A%20A"));
        model.ApplySessionEvent(EV("ILN"), QStringLiteral("NLN b@x.test Bee"));
        model.SetCustomName(QStringLiteral("a@x.test"), QStringLiteral("Ace"));
        model.SetPresenceObserver(&router);
        router.SetOwnIdentity(QStringLiteral("me@x.test"), QStringLiteral("Me"));
        router.SetOwnFont(TahomaFont());
        router.SetCreatedHandler([this](Conversation& c) { created.push_back(&c); });
    }

    // Logs `conv` in on switchboard connection `index` and lets `account` join.
    void Join(ScriptedServer& server, int index, const QByteArray& account) {
        ASSERT_TRUE(server.waitForConnection(index));
        ASSERT_TRUE(server.waitForTail(index, " 1.1\r\n"));
        server.send(index, "USR 0 OK me@x.test Me\r\nJOI " + account + " Name\r\n");
    }

    NoTree tree;
    NoCommands commands;
    RecordingOwner mainWindow;
    ManualClock clock;
    ContactModel model{tree, commands, &mainWindow, clock};
    int requests = 0;
    bool signedIn = true;  // the notification session can send the request
    SwitchboardRouter router{model, [this] { return signedIn && (++requests, true); }, clock};
    std::vector<Conversation*> created;
    ScriptedServer first, second;
};

}  // namespace

TEST_F(RouterTest, TwoConversationsWaitingForASwitchboardGetOneAnswerEachInOrder) {
    Conversation* a = router.OpenConversation(QStringLiteral("a@x.test"));
    Conversation* b = router.OpenConversation(QStringLiteral("b@x.test"));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(requests, 2);
    EXPECT_EQ(created, std::vector<Conversation*>({a, b}));
    const Participant* p = a->FirstParticipant();
    EXPECT_EQ(p->friendlyName, "A A");
    EXPECT_EQ(p->customName, "Ace");
    EXPECT_EQ(p->status, Presence::kOnline);

    EXPECT_EQ(router.OnReferral(Referral(first, "1.1")), a);
    EXPECT_EQ(router.OnReferral(Referral(second, "1.1")), b);
    // Everybody has one now: a third answer is dropped.
    EXPECT_EQ(router.OnReferral(Referral(first, "2.2")), nullptr);

    EXPECT_TRUE(first.waitForTail(0, "USR 0 me@x.test 1.1\r\n"));
    EXPECT_TRUE(second.waitForTail(0, "USR 0 me@x.test 1.1\r\n"));
    first.send(0, "USR 0 OK me@x.test Me\r\n");
    second.send(0, "USR 0 OK me@x.test Me\r\n");
    EXPECT_TRUE(first.waitForTail(0, "CAL 1 a@x.test\r\n"));
    EXPECT_TRUE(second.waitForTail(0, "CAL 1 b@x.test\r\n"));

    // Opening a conversation that has its switchboard asks for nothing.
    EXPECT_EQ(router.OpenConversation(QStringLiteral("a@x.test")), a);
    EXPECT_EQ(requests, 2);
    EXPECT_EQ(router.OpenConversation(QStringLiteral("stranger@x.test")), nullptr);
    EXPECT_EQ(router.Conversations().size(), 2u);
}

TEST_F(RouterTest, AnAnswerGoesOnlyToAConversationThatAskedForIt) {
    Conversation* a = router.OpenConversation(QStringLiteral("a@x.test"));
    ASSERT_EQ(router.OnReferral(Referral(first, "1.1")), a);
    Join(first, 0, "a@x.test");
    ASSERT_TRUE(WaitUntil([&] { return !a->IsWaiting(); }));
    first.close(0);  // the switchboard ended the idle conversation
    ASSERT_TRUE(WaitUntil([&] { return !a->HasSwitchboard(); }));

    Conversation* b = router.OpenConversation(QStringLiteral("b@x.test"));
    EXPECT_EQ(router.OnReferral(Referral(second, "1.1")), b);
    EXPECT_FALSE(a->HasSwitchboard());

    // A refused request reaches the conversation that asked, which stops
    // waiting for an answer.
    a->RequestSwitchboard();
    RecordingView view;
    a->SetView(&view);
    router.OnSwitchboardRefused(EV("800"), QStringLiteral("7"));
    EXPECT_EQ(view.Take(), QStringList({"error 800 7"}));
    EXPECT_FALSE(a->IsAwaitingSwitchboard());
    EXPECT_EQ(router.OnReferral(Referral(first, "3.3")), nullptr);
    a->SetView(nullptr);
}

TEST_F(RouterTest, AnInvitationFromAContactIsAnsweredInItsConversation) {
    Conversation* a = router.OnInvitation(
        QStringLiteral("11752013 127.0.0.1:%1 CKI 1.1 a@x.test A%20A").arg(first.port()));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(requests, 0);
    EXPECT_EQ(created, std::vector<Conversation*>({a}));
    EXPECT_TRUE(first.waitForTail(0, "ANS 0 me@x.test 1.1 11752013\r\n"));
    first.send(0, "IRO 0 1 1 a@x.test A%20A\r\nANS 0 OK\r\n");
    ASSERT_TRUE(WaitUntil([&] { return !a->IsWaiting(); }));
    // The custom name comes from the contact list through the router.
    EXPECT_EQ(a->FirstParticipant()->customName, "Ace");

    // The same caller again: the same conversation, on the new switchboard.
    EXPECT_EQ(router.OnInvitation(
                  QStringLiteral("99 127.0.0.1:%1 CKI 1.1 a@x.test A%20A").arg(second.port())),
              a);
    EXPECT_TRUE(second.waitForTail(0, "ANS 1 me@x.test 1.1 99\r\n"));
    EXPECT_EQ(router.Conversations().size(), 1u);
}

TEST_F(RouterTest, InvitationsFromStrangersAndMalformedTextsAreIgnored) {
    const QString port = QString::number(first.port());
    for (const QString& text :
         {QStringLiteral("1 127.0.0.1:%1 CKI 1.1 stranger@x.test S").arg(port),
          QStringLiteral("1 127.0.0.1:%1 CKI 1.1").arg(port),
          QStringLiteral("1 127.0.0.1 CKI 1.1 a@x.test A"), QStringLiteral("1"), QString()}) {
        EXPECT_EQ(router.OnInvitation(text), nullptr) << text.toStdString();
    }
    EXPECT_TRUE(router.Conversations().empty());
    EXPECT_TRUE(created.empty());
    EXPECT_EQ(first.connectionCount(), 0);

    // A malformed XFR does not use up the conversation that waits.
    Conversation* a = router.OpenConversation(QStringLiteral("a@x.test"));
    EXPECT_EQ(router.OnReferral(QStringLiteral("nonsense")), nullptr);
    EXPECT_TRUE(a->IsAwaitingSwitchboard());
}

TEST_F(RouterTest, AContactComingOnlineRevivesItsConversations) {
    Conversation* a = router.OpenConversation(QStringLiteral("a@x.test"));
    ASSERT_EQ(requests, 1);

    // Offline: only the status changes.
    model.ApplySessionEvent(EV("FLN"), QStringLiteral("FLN a@x.test"));
    EXPECT_EQ(a->FirstParticipant()->status, Presence::kOffline);
    EXPECT_EQ(requests, 1);

    // Online again while the switchboard asked for is still on its way: no
    // second request.
    model.ApplySessionEvent(EV("NLN"), QStringLiteral("NLN a@x.test New%20Name"));
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(a->FirstParticipant()->status, Presence::kOnline);
    EXPECT_EQ(a->FirstParticipant()->friendlyName, "New Name");

    // Connected but alone: the contact is called in again.
    ASSERT_EQ(router.OnReferral(Referral(first, "1.1")), a);
    Join(first, 0, "a@x.test");
    ASSERT_TRUE(WaitUntil([&] { return !a->IsWaiting(); }));
    first.send(0, "BYE a@x.test 1\r\n");
    ASSERT_TRUE(WaitUntil([&] { return a->IsWaiting(); }));
    model.ApplySessionEvent(EV("NLN"), QStringLiteral("NLN a@x.test New%20Name"));
    EXPECT_TRUE(first.waitForTail(0, "CAL 2 a@x.test\r\n"));
    EXPECT_EQ(requests, 1);

    // Without a switchboard, coming online asks for one.
    a->Session().Close();
    model.ApplySessionEvent(EV("FLN"), QStringLiteral("FLN a@x.test"));
    model.ApplySessionEvent(EV("NLN"), QStringLiteral("NLN a@x.test New%20Name"));
    EXPECT_EQ(requests, 2);

    // Conversations with other contacts are not touched.
    model.ApplySessionEvent(EV("NLN"), QStringLiteral("NLN b@x.test Bee"));
    EXPECT_EQ(requests, 2);
}

TEST_F(RouterTest, RemovingAConversationTellsWhetherMessagesWereUnsent) {
    Conversation* a = router.OpenConversation(QStringLiteral("a@x.test"));
    Conversation* b = router.OpenConversation(QStringLiteral("b@x.test"));
    a->Send(QStringLiteral("never sent"));
    EXPECT_TRUE(router.Remove(a));
    EXPECT_FALSE(router.Remove(b));
    EXPECT_FALSE(router.Remove(b));  // already gone
    ProcessEvents();
    EXPECT_TRUE(router.Conversations().empty());
}

TEST_F(RouterTest, NoConversationWaitsForARequestThatCouldNotGoOutOrWentWithTheService) {
    signedIn = false;
    Conversation* a = router.OpenConversation(QStringLiteral("a@x.test"));
    Conversation* b = router.OpenConversation(QStringLiteral("b@x.test"));
    ASSERT_TRUE(a && b);
    EXPECT_FALSE(a->IsAwaitingSwitchboard());
    a->Send(QStringLiteral("waiting"));
    EXPECT_TRUE(a->IsHeld());
    // An answer nobody asked for is dropped.
    EXPECT_EQ(router.OnReferral(Referral(first)), nullptr);

    // Back: only the conversation with texts to send asks.
    signedIn = true;
    router.OnServiceBack();
    EXPECT_EQ(requests, 1);
    EXPECT_TRUE(a->IsAwaitingSwitchboard());
    EXPECT_FALSE(b->IsAwaitingSwitchboard());

    // Lost again before the answer: it will not come, and the next answer is
    // for whoever asks next.
    router.OnServiceLost();
    EXPECT_FALSE(a->IsAwaitingSwitchboard());
    b->RequestSwitchboard();
    EXPECT_EQ(router.OnReferral(Referral(first)), b);
}
