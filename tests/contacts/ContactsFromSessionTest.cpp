/*
 * Drives a real SOCK_NS session against a scripted server and checks that the server's lines reach
 * the contact model and the tree. SOCK_NS posts its events to Hub, which hands each one to the
 * model and counts the alarms and add notices the model does not take itself. SignIn plays the
 * server's side of the sign-in exchange on connection 0, line by line, until the client reports
 * its first status. The model sends its commands through SockNsListCommands, so they travel over
 * the same socket, where the test reads them back.
 */
#include "contacts/SockNsListCommands.h"
#include "net/SOCK_NS.h"
#include "tests/contacts/ContactTestFixture.h"
#include "tests/support/ScriptedServer.h"

using namespace quillon;
using namespace quillon::test;

namespace {

// Stands in for the main window: hands the session's events to the model.
class Hub : public QObject {
  public:
    ContactModel* model = nullptr;
    int popups = 0;
    int notices = 0;

  protected:
    void customEvent(QEvent* event) override {
        // Events that are not user events, and any event that arrives before a model is set, are
        // dropped here.
        UserEvent* e = AsUserEvent(event);
        if (!e || !model)
            return;
        // Only events the model leaves unhandled are counted below.
        if (model->ApplySessionEvent(e->code(), e->text()))
            return;
        switch (e->code()) {
            case ContactModel::kAlarm:
                ++popups;
                break;
            case ContactModel::kAddNotice:
                ++notices;
                break;
            default:
                break;
        }
    }
};

class ContactsFromSessionTest : public ContactFixture {
  protected:
    // Signs in at `server` (as dispatch and notification server at once) up
    // to the first status after the list `list` has been sent.
    void SignIn(const QByteArray& list) {
        // A fixed ticket stands in for the web sign-in, so no request leaves the test.
        ns.SetTicketSource([](const QString&, const QString&, const QString&) {
            return QStringLiteral("t=T&p=P");
        });
        ns.SetDispatchServer(QStringLiteral("127.0.0.1"), server.port());
        ASSERT_TRUE(ns.Connect(QStringLiteral("me@x.test"), QStringLiteral("pw")));
        // Each server.send answers the line the client was last seen to write; waiting for the
        // tail first keeps both sides in step.
        ASSERT_TRUE(server.waitForConnection(0));
        ASSERT_TRUE(server.waitForTail(0, "MSNP8 CVR0\n"));
        server.send(0, "VER 0 MSNP8 CVR0\r\n");
        ASSERT_TRUE(server.waitForTail(0, "me@x.test\r\n"));
        server.send(0, "CVR 1 6.0.0602 6.0.0602 1.0.0000 http://x http://x\r\n");
        ASSERT_TRUE(server.waitForTail(0, "TWN I me@x.test\r\n"));
        server.send(0, "USR 2 TWN S lc=1\r\n");
        ASSERT_TRUE(server.waitForTail(0, " \r\n"));
        server.send(0, "USR 3 OK me@x.test Me 1 0\r\n");
        ASSERT_TRUE(server.waitForTail(0, "SYN 4 0\r\n"));
        server.send(0, list);
        // The client sets its status only after it has taken in the whole list, so by now the
        // groups and contacts are in the model.
        ASSERT_TRUE(server.waitForTail(0, "CHG 5 NLN 0\r\n"));
    }

    ScriptedServer server;
    Hub hub;
    // Declared after the hub and server, so both exist before the session starts.
    SOCK_NS ns{&hub};
    SockNsListCommands wire{ns};
    // Built on the fixture's tree and clock, with commands going over the wire rather than being
    // recorded.
    ContactModel sessionModel{tree, wire, &hub, clock};
};

TEST_F(ContactsFromSessionTest, ServerLinesReachTheModelAndTree) {
    SetConfig(Key::kGroupType, 1);
    SetConfig(Key::kGroupOffline, 0);
    // Set before signing in, since Hub drops every event that arrives while model is null.
    hub.model = &sessionModel;
    SignIn(
        "SYN 4 9 2 2\r\nLSG 0 Friends 0\r\nLSG 1 My%20Work 0\r\n"
        "LST ann@x.test Ann%20Lee 11 0,1\r\nLST fan@x.test Big%20Fan 8\r\n");
    EXPECT_EQ(tree.Groups(), (QStringList{"0", "1"}));
    EXPECT_EQ(sessionModel.Groups().at("1"), "My Work");
    EXPECT_EQ(tree.ParentsOf("ann@x.test"), (QStringList{"0", "1"}));
    ASSERT_TRUE(WaitUntil([&] { return hub.notices == 1; }));

    // Four presence changes for Ann, ending online under the new friendly name; one alarm is
    // expected from them.
    server.send(0,
                "ILN 6 BSY ann@x.test Ann%20Lee\r\nNLN NLN ann@x.test Ann%20Kim\r\n"
                "FLN ann@x.test\r\nNLN NLN ann@x.test Ann%20Kim\r\n");
    ASSERT_TRUE(WaitUntil([&] { return hub.popups == 1; }));
    const ContactRecord* ann = sessionModel.Find("ann@x.test");
    EXPECT_EQ(ann->status, Presence::kOnline);
    EXPECT_EQ(ann->friendlyName, "Ann Kim");

    // A new contact is allowed at once, on the wire.
    server.send(0, "ADD 0 FL 10 new@x.test New%20One 1\r\n");
    ASSERT_TRUE(WaitUntil([&] { return server.received(0).contains("AL new@x.test new@x.test"); }));
    EXPECT_EQ(tree.ParentsOf("new@x.test"), QStringList{"1"});

    server.send(0,
                "REM 0 FL 11 ann@x.test 0\r\nADG 0 12 Team 5 0\r\n"
                "REG 0 13 5 Team%20B 0\r\nRMG 0 14 0\r\n");
    // The removal of group 0 is the last of the four lines, so once it is seen the earlier ones
    // have been applied too.
    ASSERT_TRUE(WaitUntil([&] { return sessionModel.Groups().count("0") == 0; }));
    EXPECT_EQ(ann->groupIds, QStringList{"1"});
    EXPECT_EQ(sessionModel.Groups().at("5"), "Team B");
    EXPECT_EQ(tree.items.at("5").label, "Team B");
    EXPECT_EQ(tree.Groups(), (QStringList{"1", "5"}));
}

}  // namespace
