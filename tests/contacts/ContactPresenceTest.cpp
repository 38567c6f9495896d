/*
 * Checks what ContactModel does when presence events arrive for one contact that starts offline in
 * the online/offline arrangement. It checks where the contact is placed, which sign-in and
 * sign-out popups the owner receives, when a booked call is placed, and what a presence observer
 * and the presence tick see. PopupTexts reads the alarm records after posted events are delivered,
 * so tests clear the owner just before the event they check.
 */
#include "contacts/PresenceObserver.h"
#include "net/PopupItem.h"
#include "tests/contacts/ContactTestFixture.h"

using namespace quillon;
using namespace quillon::test;

namespace {

class ContactPresenceTest : public ContactFixture {
  protected:
    // Online/offline arrangement with one offline contact on FL.
    ContactPresenceTest() {
        SetConfig(Key::kGroupType, 0);
        model.ShowFixedGroups();
        // List value 11 in group 0, no presence yet.
        model.ApplySessionEvent(EV("LST"), QStringLiteral("kim@x.test Kim 11 0"));
    }

    // Text of every alarm record; each kAlarm record's object is taken to be a PopupItem.
    QStringList PopupTexts() {
        QStringList texts;
        for (const auto& r : Owner().records())
            if (r.code == ContactModel::kAlarm)
                texts.append(static_cast<const PopupItem*>(r.object.get())->Text());
        return texts;
    }
};

TEST_F(ContactPresenceTest, SignInPopupOnlyForNlnWhenEnabled) {
    struct Case {
        const char* what;
        EventCode code;
        int notiLogin;  // -1: unset, default on
        bool popup;
    };
    // Cases run in order and settings persist between them, so a case that sets nothing sees
    // whatever the case before it left.
    const Case cases[] = {
        {"initial presence", EV("ILN"), 1, false},
        {"came online, default", EV("NLN"), -1, true},
        {"came online", EV("NLN"), 1, true},
        {"came online, switched off", EV("NLN"), 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.notiLogin >= 0)
            SetConfig(Key::kNotifySignIn, c.notiLogin);
        // FLN first makes each case a change from offline, and clearing the owner drops earlier
        // popups.
        model.ApplySessionEvent(EV("FLN"), QStringLiteral("FLN kim@x.test"));
        Owner().clear();
        model.ApplySessionEvent(c.code, QStringLiteral("NLN kim@x.test Kim%20Online"));
        EXPECT_EQ(tree.ParentsOf("kim@x.test"), QStringList{"ONLINE"});
        EXPECT_EQ(model.Find("kim@x.test")->friendlyName, "Kim Online");
        // The popup text is the shown name, a blank line and a fixed sign-in message.
        EXPECT_EQ(PopupTexts(), c.popup
                                    ? QStringList{QStringLiteral("Kim Online\n\n로그인 하셨습니다")}
                                    : QStringList{});
    }
}

TEST_F(ContactPresenceTest, SignInPopupUsesTheDisplayNameAndClickCallsTheContact) {
    // The popup text puts the custom name before the friendly name.
    model.SetCustomName("kim@x.test", QStringLiteral("팀장님"));
    model.ApplySessionEvent(EV("NLN"), QStringLiteral("NLN kim@x.test Kim"));
    ASSERT_EQ(Owner().count(ContactModel::kAlarm), 1);
    const auto* alarm = owner.find(ContactModel::kAlarm);
    EXPECT_TRUE(alarm->posted);
    const auto* popup = static_cast<const PopupItem*>(alarm->object.get());
    EXPECT_EQ(popup->Text(), "팀장님 Kim\n\n로그인 하셨습니다");

    // The click records a call carrying the account; unlike the alarm, it is not posted.
    popup->Click();
    ASSERT_EQ(owner.count(ContactModel::kCall), 1);
    EXPECT_EQ(owner.find(ContactModel::kCall)->text(), "kim@x.test");
    EXPECT_FALSE(owner.find(ContactModel::kCall)->posted);

    // A click after the session ended still names only the account; the
    // owner's lookup then finds nothing to call.
    model.Clear();
    // After Clear the popup object is still held by the owner's record, and clicking again adds a
    // second call record.
    popup->Click();
    EXPECT_EQ(owner.count(ContactModel::kCall), 2);
    EXPECT_EQ(model.Find("kim@x.test"), nullptr);
}

TEST_F(ContactPresenceTest, ChangeBetweenOnlineStatesRedrawsInPlaceWithoutPopup) {
    model.ApplySessionEvent(EV("NLN"), QStringLiteral("BSY kim@x.test Kim"));
    Owner().clear();
    // Counts are cleared so only the NLN below is measured. A contact item's key is the account,
    // an underscore and the parent key.
    tree.ClearCounts();
    model.ApplySessionEvent(EV("NLN"), QStringLiteral("NLN kim@x.test Kim%20Back"));
    EXPECT_TRUE(PopupTexts().isEmpty());
    EXPECT_EQ(tree.updates["kim@x.test_ONLINE"], 1);
    EXPECT_TRUE(tree.inserts.empty());
    EXPECT_TRUE(tree.deletes.empty());
    EXPECT_EQ(model.Find("kim@x.test")->status, Presence::kOnline);
    EXPECT_EQ(model.Find("kim@x.test")->friendlyName, "Kim Back");
}

TEST_F(ContactPresenceTest, SignOutKeepsTheNameAndPopsUpOnlyWhenAsked) {
    for (int notiLogoff : {-1, 0, 1}) {
        SCOPED_TRACE(notiLogoff);
        if (notiLogoff >= 0)
            SetConfig(Key::kNotifySignOut, notiLogoff);
        // The loop starts with the setting unset, then 0, then 1; the popup appears only on the
        // pass with 1.
        model.ApplySessionEvent(EV("ILN"), QStringLiteral("AWY kim@x.test Last%20Name"));
        Owner().clear();
        model.ApplySessionEvent(EV("FLN"), QStringLiteral("FLN kim@x.test"));
        const ContactRecord* record = model.Find("kim@x.test");
        EXPECT_EQ(record->status, Presence::kOffline);
        EXPECT_EQ(record->friendlyName, "Last Name");
        EXPECT_EQ(tree.ParentsOf("kim@x.test"), QStringList{"OFFLINE"});
        EXPECT_EQ(PopupTexts(),
                  notiLogoff == 1 ? QStringList{QStringLiteral("Last Name\n\n로그아웃 하셨습니다")}
                                  : QStringList{});
    }
}

TEST_F(ContactPresenceTest, BookedCallIsPlacedOnceWhenTheContactComesOnline) {
    model.SetBookedCall("kim@x.test", true);
    // BSY is online but places no booked call. The first NLN places it and clears the flag, so the
    // second NLN places none.
    model.ApplySessionEvent(EV("NLN"), QStringLiteral("BSY kim@x.test Kim"));
    EXPECT_EQ(Owner().count(ContactModel::kCall), 0);
    EXPECT_TRUE(model.Find("kim@x.test")->bookedCall);

    model.ApplySessionEvent(EV("NLN"), QStringLiteral("NLN kim@x.test Kim"));
    model.ApplySessionEvent(EV("NLN"), QStringLiteral("NLN kim@x.test Kim"));
    ASSERT_EQ(Owner().count(ContactModel::kCall), 1);
    EXPECT_EQ(owner.find(ContactModel::kCall)->text(), "kim@x.test");
    EXPECT_FALSE(model.Find("kim@x.test")->bookedCall);
}

TEST_F(ContactPresenceTest, AStatusNobodyKnowsStillMeansSignedInButPlacesNoBookedCall) {
    model.SetBookedCall("kim@x.test", true);
    // An unknown status word counts as online and still pops up, but the booked call is not placed
    // and stays booked.
    model.ApplySessionEvent(EV("NLN"), QStringLiteral("XYZ kim@x.test Kim%20New"));
    const ContactRecord* record = model.Find("kim@x.test");
    EXPECT_EQ(record->status, Presence::kOnline);
    EXPECT_EQ(record->friendlyName, "Kim New");
    EXPECT_TRUE(record->bookedCall);
    EXPECT_EQ(tree.ParentsOf("kim@x.test"), QStringList{"ONLINE"});
    EXPECT_EQ(PopupTexts(), QStringList{QStringLiteral("Kim New\n\n로그인 하셨습니다")});
    EXPECT_EQ(owner.count(ContactModel::kCall), 0);

    // A longer word counts by its first three letters: this one signs out.
    model.ApplySessionEvent(EV("FLN"), QStringLiteral("FLNX kim@x.test"));
    EXPECT_EQ(record->status, Presence::kOffline);
    EXPECT_EQ(tree.ParentsOf("kim@x.test"), QStringList{"OFFLINE"});
}

TEST_F(ContactPresenceTest, ObserverHearsEveryPresenceAndTickOnlyKnownContacts) {
    struct Observer : PresenceObserver {
        void OnContactPresence(const QString& account, Presence status,
                               const QString& name) override {
            seen.append(account + '|' + PresenceToWire(status) + '|' + name);
        }
        QStringList seen;
    } observer;
    model.SetPresenceObserver(&observer);

    // A stranger's presence reaches the observer but makes no record and leaves the tick at 0.
    // Kim's events set the tick to the clock's time, 7000.
    clock.now = 5000;
    model.ApplySessionEvent(EV("NLN"), QStringLiteral("NLN stranger@x.test Who%20Knows"));
    EXPECT_EQ(model.LastPresenceTick(), 0u);
    EXPECT_EQ(model.Find("stranger@x.test"), nullptr);

    clock.now = 7000;
    model.ApplySessionEvent(EV("ILN"), QStringLiteral("IDL kim@x.test Kim"));
    model.ApplySessionEvent(EV("FLN"), QStringLiteral("FLN kim@x.test"));
    EXPECT_EQ(model.LastPresenceTick(), 7000u);
    // After FLN the observer gets an empty name.
    EXPECT_EQ(observer.seen, (QStringList{"stranger@x.test|NLN|Who Knows", "kim@x.test|IDL|Kim",
                                          "kim@x.test|FLN|"}));
}

}  // namespace
