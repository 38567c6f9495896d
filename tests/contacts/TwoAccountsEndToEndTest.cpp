/*
 * End-to-end test of two clients signed in to a LocalService. Each Client owns a session, the list
 * commands that go through it, and a ContactModel. Like the main window, it hands the session's
 * events to the model, and it also counts pop-ups and records its own status. The test checks
 * presence, list bits seen from both sides, and adding, renaming and removing groups. Every check
 * uses WaitUntil, because changes arrive as events.
 */
#include <gtest/gtest.h>
#include <QTemporaryDir>
#include <optional>

#include "app/ServiceConfig.h"
#include "contacts/ContactModel.h"
#include "contacts/SockNsListCommands.h"
#include "net/SOCK_NS.h"
#include "settings/SettingsStore.h"
#include "tests/contacts/ContactTestFixture.h"
#include "tests/support/LocalService.h"

using namespace quillon;
using namespace quillon::test;

namespace {

// One signed-in client: session, model and tree, with an owner that applies
// the session's events to the model as the main window does.
class Client : public QObject {
  public:
    // The owner is set before the session is configured, so every session event reaches
    // customEvent.
    Client() {
        ns.SetOwner(this);
        ConfigureSession(ns, ServiceConfig::Read(Settings()));
    }

    // Connect only starts the sign-in. This returns true once a CHG event has reported NLN, within
    // 30000 ms.
    bool SignIn(const QString& account, const QString& password) {
        return ns.Connect(account, password) && WaitUntil([&] { return status == "NLN"; }, 30000);
    }
    const ContactRecord* Contact(const QString& account) const { return model.Find(account); }
    // Returns nullopt when there is no record, which keeps "unknown" apart from any real status.
    std::optional<Presence> StatusOf(const QString& account) const {
        const ContactRecord* r = Contact(account);
        return r ? std::optional(r->status) : std::nullopt;
    }
    // Returns -1 when there is no record, because 0 is a valid, empty bitmask.
    int ListsOf(const QString& account) const {
        const ContactRecord* r = Contact(account);
        return r ? r->lists : -1;
    }
    // Returns the first id in Groups() order whose name matches, or an empty string when none
    // does.
    QString GroupIdNamed(const QString& name) const {
        for (const auto& [id, groupName] : model.Groups())
            if (groupName == name)
                return id;
        return {};
    }

    FakeTree tree;
    SOCK_NS ns;
    SockNsListCommands commands{ns};
    ContactModel model{tree, commands, this};
    QString status;
    int popups = 0;

  protected:
    // The model sees each event first; only events it does not consume go on. STAT is answered
    // with NLN, CHG stores this client's own status, and kAlarm counts a pop-up.
    void customEvent(QEvent* event) override {
        UserEvent* e = AsUserEvent(event);
        if (!e || model.ApplySessionEvent(e->code(), e->text()))
            return;
        if (e->code() == EV("STAT"))
            e->setResult(QStringLiteral("NLN"));
        else if (e->code() == EV("CHG"))
            status = e->text();
        else if (e->code() == ContactModel::kAlarm)
            ++popups;
    }
};

class TwoAccountsEndToEndTest : public ::testing::Test {
  protected:
    TwoAccountsEndToEndTest() { EXPECT_TRUE(service.started); }

    LocalService service;
};

const QString kDemo = QStringLiteral("demo@quillon.test");
const QString kFriend = QStringLiteral("friend@quillon.test");

}  // namespace

TEST_F(TwoAccountsEndToEndTest, StatusListsAndGroupsTravelBetweenTwoClients) {
    Client demo, pal;
    ASSERT_TRUE(demo.SignIn(kDemo, "demo"));
    EXPECT_EQ(demo.StatusOf(kFriend), Presence::kOffline);

    // The friend signs in: the demo client sees NLN with a pop-up, the friend
    // sees the demo client through its initial list, without one.
    ASSERT_TRUE(pal.SignIn(kFriend, "friend"));
    // Presence has to arrive in both directions before the pop-up counts are checked.
    ASSERT_TRUE(WaitUntil([&] { return demo.StatusOf(kFriend) == Presence::kOnline; }));
    ASSERT_TRUE(WaitUntil([&] { return pal.StatusOf(kDemo) == Presence::kOnline; }));
    // Only demo gets a pop-up. pal learns of demo through its initial list.
    EXPECT_TRUE(WaitUntil([&] { return demo.popups == 1; }));
    EXPECT_EQ(pal.popups, 0);
    const QString friendName = demo.Contact(kFriend)->friendlyName;
    EXPECT_EQ(friendName, QStringLiteral("친구"));

    ASSERT_TRUE(pal.ns.SetStatus(Presence::kBusy));
    ASSERT_TRUE(WaitUntil([&] { return demo.StatusOf(kFriend) == Presence::kBusy; }));
    ASSERT_TRUE(pal.ns.SetStatus(Presence::kHidden));
    // Hidden looks offline to others, and the friendly name already known is kept.
    ASSERT_TRUE(WaitUntil([&] { return demo.StatusOf(kFriend) == Presence::kOffline; }));
    EXPECT_EQ(demo.Contact(kFriend)->friendlyName, friendName);
    ASSERT_TRUE(pal.ns.SetStatus(Presence::kOnline));
    ASSERT_TRUE(WaitUntil([&] { return demo.StatusOf(kFriend) == Presence::kOnline; }));

    // Removing the friend from every group clears FL but keeps the record;
    // the friend's client loses the RL bit.
    for (const QString& gid : demo.Contact(kFriend)->groupIds)
        ASSERT_TRUE(demo.ns.RemoveContact("FL", kFriend, gid));
    // FL clears only after the contact is gone from every group it was in. The record stays, and
    // pal's view of demo loses RL.
    ASSERT_TRUE(WaitUntil([&] { return (demo.ListsOf(kFriend) & kListFL) == 0; }));
    EXPECT_NE(demo.Contact(kFriend), nullptr);
    ASSERT_TRUE(WaitUntil([&] { return (pal.ListsOf(kDemo) & kListRL) == 0; }));

    // Adding the contact back into group "0" restores FL with exactly that group, and RL on the
    // other side.
    ASSERT_TRUE(demo.ns.AddContact("FL", kFriend, "0"));
    ASSERT_TRUE(WaitUntil([&] { return (demo.ListsOf(kFriend) & kListFL) != 0; }));
    EXPECT_EQ(demo.Contact(kFriend)->groupIds, QStringList{"0"});
    ASSERT_TRUE(WaitUntil([&] { return (pal.ListsOf(kDemo) & kListRL) != 0; }));

    // The service assigns the new group's id, so the test finds it by name. Rename and removal are
    // then followed by that id.
    ASSERT_TRUE(demo.ns.AddGroup(QStringLiteral("새 그룹")));
    ASSERT_TRUE(WaitUntil([&] { return !demo.GroupIdNamed(QStringLiteral("새 그룹")).isEmpty(); }));
    const QString gid = demo.GroupIdNamed(QStringLiteral("새 그룹"));
    ASSERT_TRUE(demo.ns.RenameGroup(gid, QStringLiteral("바뀐 이름")));
    ASSERT_TRUE(WaitUntil([&] { return demo.GroupIdNamed(QStringLiteral("바뀐 이름")) == gid; }));
    ASSERT_TRUE(demo.ns.RemoveGroup(gid));
    ASSERT_TRUE(WaitUntil([&] { return demo.model.Groups().count(gid) == 0; }));
}
