/*
 * Drives ContactModel with session events (list entries, presence, adds, removes and group
 * changes) and checks the results in three places: the fake tree, the recorded commands and the
 * owner's records. SignInWith writes the sort mode and the offline option to settings, then shows
 * the fixed groups and sends in groups 0 and 3, so placement is decided under those settings. The
 * expectations below pair each sort mode with an arrangement: 0 online/offline, 1 by group, 2 by
 * privacy list. Tests that loop over the same fixture call model.Clear first so no contact or
 * group carries over.
 */
#include "contacts/CMsgRL.h"
#include "tests/contacts/ContactTestFixture.h"

using namespace quillon;
using namespace quillon::test;

namespace {

class ContactListTest : public ContactFixture {
  protected:
    // Sort mode, fixed groups and the user's groups 0 and 3, as at sign-in.
    void SignInWith(int sortMode, int offlineTogether) {
        // Written first so the groups made next are made under this mode and option.
        SetConfig(Key::kGroupType, sortMode);
        SetConfig(Key::kGroupOffline, offlineTogether);
        model.ShowFixedGroups();
        // LSG text is id, name and a trailing field; %20 in a name becomes a space, so group 3 is
        // labelled My Work, as GroupEvents checks.
        model.ApplySessionEvent(EV("LSG"), QStringLiteral("0 Friends 0"));
        model.ApplySessionEvent(EV("LSG"), QStringLiteral("3 My%20Work 0"));
    }

    // Collects the add notices the owner has received; Owner() delivers posted events first, so
    // posted notices count too. A record whose object is not a CMsgRL gives a null entry, which
    // callers check.
    std::vector<const CMsgRL*> Notices() {
        std::vector<const CMsgRL*> notices;
        for (const auto& r : Owner().records())
            if (r.code == ContactModel::kAddNotice)
                notices.push_back(dynamic_cast<const CMsgRL*>(r.object.get()));
        return notices;
    }
};

TEST_F(ContactListTest, PlacementFollowsSortModeAndPresence) {
    struct Case {
        const char* what;
        int sortMode;
        int offlineTogether;
        QStringList groups;
        QStringList offlineParents;
        QStringList onlineParents;
    };
    const QStringList both = {"0", "3"};
    // Each case lists the expected group keys and Kim's parents while offline and while online.
    // Groups() returns keys in map order, so OFFLINE comes before ONLINE, and 0 and 3 come before
    // OFFLINE.
    const Case cases[] = {
        {"online/offline", 0, 1, {"OFFLINE", "ONLINE"}, {"OFFLINE"}, {"ONLINE"}},
        {"by group", 1, 0, {"0", "3"}, both, both},
        {"by group, offline together", 1, 1, {"0", "3", "OFFLINE"}, {"OFFLINE"}, both},
        {"privacy", 2, 1, {"LST_AL", "LST_BL", "LST_FL", "LST_RL"}, {"LST_FL"}, {"LST_FL"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Drops the previous case's groups and contact so each case starts from an empty tree.
        model.Clear();
        SignInWith(c.sortMode, c.offlineTogether);
        EXPECT_EQ(tree.Groups(), c.groups);

        // LST text is account, name, list value and comma-separated group ids: Kim is in groups 0
        // and 3 and starts offline.
        model.ApplySessionEvent(EV("LST"), QStringLiteral("kim@x.test Kim 11 0,3"));
        EXPECT_EQ(tree.ParentsOf("kim@x.test"), c.offlineParents);
        // ILN text is status word, account and name; the status here is NLN, so Kim counts as
        // online.
        model.ApplySessionEvent(EV("ILN"), QStringLiteral("NLN kim@x.test Kim"));
        EXPECT_EQ(tree.ParentsOf("kim@x.test"), c.onlineParents);
        // FLN brings back the offline placement of the same case.
        model.ApplySessionEvent(EV("FLN"), QStringLiteral("FLN kim@x.test"));
        EXPECT_EQ(tree.ParentsOf("kim@x.test"), c.offlineParents);
        // Every item shows the one record.
        for (const auto& [key, item] : tree.items) {
            // Group items have no record; each contact item must point at the model's one record,
            // found again by account.
            if (item.record) {
                EXPECT_EQ(item.record, model.Find("kim@x.test")) << key.toStdString();
            }
        }
    }
}

TEST_F(ContactListTest, ReverseListOnlyEntryGivesNoticeNotGroupItems) {
    for (int sortMode : {0, 1, 2}) {
        SCOPED_TRACE(sortMode);
        model.Clear();
        // Clears last round's notice so exactly one is counted in this round.
        owner.clear();
        SignInWith(sortMode, 0);
        // List value 8 with no groups is the reverse-list-only entry; Pal, with 9 and group 0, is
        // an ordinary contact.
        model.ApplySessionEvent(EV("LST"), QStringLiteral("new@x.test New%20Guy 8"));
        model.ApplySessionEvent(EV("LST"), QStringLiteral("pal@x.test Pal 9 0"));

        const auto notices = Notices();
        ASSERT_EQ(notices.size(), 1u);
        ASSERT_NE(notices[0], nullptr);
        EXPECT_EQ(notices[0]->Account(), "new@x.test");
        // The notice is the first record the owner got, and it arrived by posting.
        EXPECT_TRUE(Owner().records().front().posted);

        const QStringList newParents = tree.ParentsOf("new@x.test");
        // Only the privacy arrangement has a place (LST_RL) for the reverse-list-only contact; the
        // other modes show no item for it, yet the record exists with its decoded name and no
        // groups.
        EXPECT_EQ(newParents, sortMode == 2 ? QStringList{"LST_RL"} : QStringList{});
        // Indexed by sortMode 0, 1 and 2.
        const QStringList palParents[] = {{"OFFLINE"}, {"0"}, {"LST_FL"}};
        EXPECT_EQ(tree.ParentsOf("pal@x.test"), palParents[sortMode]);
        EXPECT_EQ(model.Find("new@x.test")->friendlyName, "New Guy");
        EXPECT_TRUE(model.Find("new@x.test")->groupIds.isEmpty());
    }
}

TEST_F(ContactListTest, RepeatedListEntryKeepsTheRecordItemsPointTo) {
    SignInWith(1, 0);
    model.ApplySessionEvent(EV("LST"), QStringLiteral("kim@x.test Kim 11 0"));
    // The pointer is kept to show that the second LST updates this record in place, so tree items
    // holding it stay valid.
    const ContactRecord* first = model.Find("kim@x.test");
    model.ApplySessionEvent(EV("LST"), QStringLiteral("kim@x.test Kim2 11 3"));
    EXPECT_EQ(model.Find("kim@x.test"), first);
    EXPECT_EQ(first->friendlyName, "Kim2");
    // The second entry's groups replace the first's: group 0 is gone and only 3 remains.
    EXPECT_EQ(tree.ParentsOf("kim@x.test"), QStringList{"3"});
}

TEST_F(ContactListTest, AddToForwardListCreatesContactAndAllowsIt) {
    SignInWith(1, 0);
    // ADD text is list, a number, account, name and an optional group id. An FL add creates the
    // record offline, on FL only, and sends one ADD to AL; that command has no group, so trimmed()
    // leaves no trailing space.
    model.ApplySessionEvent(EV("ADD"), QStringLiteral("FL 12 new@x.test New%20One 3"));
    ContactRecord* record = model.Find("new@x.test");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->friendlyName, "New One");
    EXPECT_EQ(record->status, Presence::kOffline);
    EXPECT_EQ(record->lists, kListFL);
    EXPECT_EQ(record->groupIds, QStringList{"3"});
    EXPECT_EQ(commands.sent, QStringList{"ADD AL new@x.test"});
    EXPECT_EQ(tree.ParentsOf("new@x.test"), QStringList{"3"});

    // Into a second group (no id means group 0); the same echo twice changes nothing.
    model.ApplySessionEvent(EV("ADD"), QStringLiteral("FL 13 new@x.test New%20One"));
    // The identical second echo neither adds group 0 twice nor sends anything.
    model.ApplySessionEvent(EV("ADD"), QStringLiteral("FL 13 new@x.test New%20One"));
    // An AL echo only sets the bit; commands.sent still holds just the command from the first add.
    model.ApplySessionEvent(EV("ADD"), QStringLiteral("AL 14 new@x.test New%20One"));
    // groupIds keeps arrival order, while ParentsOf sorts.
    EXPECT_EQ(record->groupIds, (QStringList{"3", "0"}));
    EXPECT_EQ(record->lists, kListFL | kListAL);
    EXPECT_EQ(commands.sent.size(), 1);
    EXPECT_EQ(tree.ParentsOf("new@x.test"), (QStringList{"0", "3"}));
}

TEST_F(ContactListTest, AddsForUnknownAccountsOnlyCreateOnForwardAndReverseList) {
    SignInWith(2, 1);
    // For an account not yet known, AL, BL and an unknown list word create no record.
    model.ApplySessionEvent(EV("ADD"), QStringLiteral("AL 1 a@x.test A"));
    model.ApplySessionEvent(EV("ADD"), QStringLiteral("BL 2 b@x.test B"));
    model.ApplySessionEvent(EV("ADD"), QStringLiteral("XL 3 c@x.test C"));
    EXPECT_TRUE(model.Contacts().empty());

    // An RL add creates the record with only the reverse-list bit, posts one notice, files it
    // under LST_RL in privacy mode and sends no command.
    model.ApplySessionEvent(EV("ADD"), QStringLiteral("RL 4 fan@x.test Big%20Fan"));
    ASSERT_NE(model.Find("fan@x.test"), nullptr);
    EXPECT_EQ(model.Find("fan@x.test")->lists, kListRL);
    EXPECT_EQ(Notices().size(), 1u);
    EXPECT_EQ(tree.ParentsOf("fan@x.test"), QStringList{"LST_RL"});
    EXPECT_TRUE(commands.sent.isEmpty());

    // Accepting the contact: the echoes move it to the friends' list, once.
    model.ApplySessionEvent(EV("ADD"), QStringLiteral("FL 5 fan@x.test Big%20Fan 0"));
    model.ApplySessionEvent(EV("ADD"), QStringLiteral("AL 6 fan@x.test Big%20Fan"));
    EXPECT_EQ(model.Find("fan@x.test")->lists, kListFL | kListAL | kListRL);
    // With FL, AL and RL all set, the contact moves from LST_RL to LST_FL; ParentsOf has one
    // entry, so it shows in one place only.
    EXPECT_EQ(tree.ParentsOf("fan@x.test"), QStringList{"LST_FL"});
}

TEST_F(ContactListTest, ReverseListChangesOfKnownContactsMoveThemBetweenPrivacyLists) {
    SignInWith(2, 1);
    // List value 3 without the reverse-list bit files Kim under LST_AL. Adding RL moves Kim to
    // LST_FL and removing RL moves Kim back. A known contact gets no notice for an RL add.
    model.ApplySessionEvent(EV("LST"), QStringLiteral("kim@x.test Kim 3 0"));
    EXPECT_EQ(tree.ParentsOf("kim@x.test"), QStringList{"LST_AL"});
    model.ApplySessionEvent(EV("ADD"), QStringLiteral("RL 7 kim@x.test Kim"));
    EXPECT_EQ(tree.ParentsOf("kim@x.test"), QStringList{"LST_FL"});
    EXPECT_TRUE(Notices().empty());
    model.ApplySessionEvent(EV("REM"), QStringLiteral("RL 8 kim@x.test"));
    EXPECT_EQ(tree.ParentsOf("kim@x.test"), QStringList{"LST_AL"});
}

TEST_F(ContactListTest, RemovingFromTheLastGroupKeepsTheRecordAndItsName) {
    SignInWith(1, 0);
    // Set before the contact exists; it must survive both group removals below.
    model.SetCustomName("kim@x.test", QStringLiteral("Boss"));
    model.ApplySessionEvent(EV("LST"), QStringLiteral("kim@x.test Kim 11 0,3"));
    const ContactRecord* record = model.Find("kim@x.test");

    // REM FL with a group id removes only that group: FL stays while group 3 remains.
    model.ApplySessionEvent(EV("REM"), QStringLiteral("FL 20 kim@x.test 0"));
    EXPECT_EQ(record->lists & kListFL, kListFL);
    EXPECT_EQ(tree.ParentsOf("kim@x.test"), QStringList{"3"});

    // Removing the last group clears FL and leaves the AL and RL bits of 11. In group mode no item
    // then shows, but the record and its custom name stay.
    model.ApplySessionEvent(EV("REM"), QStringLiteral("FL 21 kim@x.test 3"));
    EXPECT_EQ(model.Find("kim@x.test"), record);
    EXPECT_EQ(record->lists, kListAL | kListRL);
    EXPECT_TRUE(tree.ParentsOf("kim@x.test").isEmpty());
    EXPECT_EQ(record->customName, "Boss");
    EXPECT_EQ(model.LookUpCustomName("kim@x.test"), "Boss");

    // BL is not set, ZZ is no list and nobody is unknown, so only the AL removal takes effect and
    // one contact remains.
    model.ApplySessionEvent(EV("REM"), QStringLiteral("AL 22 kim@x.test"));
    model.ApplySessionEvent(EV("REM"), QStringLiteral("BL 23 kim@x.test"));
    model.ApplySessionEvent(EV("REM"), QStringLiteral("ZZ 24 kim@x.test"));
    model.ApplySessionEvent(EV("REM"), QStringLiteral("FL 25 nobody@x.test 0"));
    EXPECT_EQ(record->lists, kListRL);
    EXPECT_EQ(model.Contacts().size(), 1u);
}

TEST_F(ContactListTest, RemovingInPrivacyModeRefilesByTheBitsLeft) {
    SignInWith(2, 1);
    // List value 13 starts under LST_FL. Each removal refiles by the bits left: to LST_RL, then
    // LST_BL, then nowhere, while the record remains.
    model.ApplySessionEvent(EV("LST"), QStringLiteral("kim@x.test Kim 13 0"));
    EXPECT_EQ(tree.ParentsOf("kim@x.test"), QStringList{"LST_FL"});
    model.ApplySessionEvent(EV("REM"), QStringLiteral("FL 20 kim@x.test 0"));
    EXPECT_EQ(tree.ParentsOf("kim@x.test"), QStringList{"LST_RL"});
    model.ApplySessionEvent(EV("REM"), QStringLiteral("RL 21 kim@x.test"));
    EXPECT_EQ(tree.ParentsOf("kim@x.test"), QStringList{"LST_BL"});
    model.ApplySessionEvent(EV("REM"), QStringLiteral("BL 22 kim@x.test"));
    EXPECT_TRUE(tree.ParentsOf("kim@x.test").isEmpty());
    EXPECT_NE(model.Find("kim@x.test"), nullptr);
}

TEST_F(ContactListTest, GroupEvents) {
    SignInWith(1, 0);
    model.ApplySessionEvent(EV("LST"), QStringLiteral("kim@x.test Kim 11 3"));
    EXPECT_EQ(model.Groups().at("3"), "My Work");

    // ADG text is name, id and a trailing field; in group mode it adds a table entry and an
    // expanded, non-fixed group item.
    model.ApplySessionEvent(EV("ADG"), QStringLiteral("New%20Team 7 0"));
    EXPECT_EQ(model.Groups().at("7"), "New Team");
    EXPECT_EQ(tree.items.at("7").label, "New Team");
    EXPECT_TRUE(tree.items.at("7").expanded);
    EXPECT_FALSE(tree.items.at("7").fixed);

    model.ApplySessionEvent(EV("REG"), QStringLiteral("7 Old%20Team 0"));
    EXPECT_EQ(model.Groups().at("7"), "Old Team");
    EXPECT_EQ(tree.items.at("7").label, "Old Team");

    // RMG removes both the table entry and the tree item.
    model.ApplySessionEvent(EV("RMG"), QStringLiteral("7"));
    EXPECT_EQ(model.Groups().count("7"), 0u);
    EXPECT_FALSE(tree.Exists("7"));

    // A stranger's group id must not reach the program's own groups.
    SetConfig(Key::kGroupType, 0);
    // Rebuild in mode 0 shows the fixed ONLINE and OFFLINE groups. RMG and REG naming them must
    // leave them and their labels alone, and Kim stays under OFFLINE.
    model.Rebuild();
    model.ApplySessionEvent(EV("RMG"), QStringLiteral("ONLINE"));
    model.ApplySessionEvent(EV("REG"), QStringLiteral("OFFLINE Gone 0"));
    EXPECT_TRUE(tree.Exists("ONLINE"));
    EXPECT_EQ(tree.items.at("OFFLINE").label, "오프라인");
    EXPECT_EQ(tree.ParentsOf("kim@x.test"), QStringList{"OFFLINE"});

    // Outside group mode only the table changes.
    model.ApplySessionEvent(EV("ADG"), QStringLiteral("Later 9 0"));
    // In mode 0, ADG only adds to the group table and makes no tree item.
    EXPECT_EQ(model.Groups().at("9"), "Later");
    EXPECT_FALSE(tree.Exists("9"));
}

TEST_F(ContactListTest, GroupsArriveWithTheSavedExpandState) {
    SetConfig(Key::kGroupType, 1);
    SetConfig(Key::kGroupExpand, 1);
    // The saved state lists ids between colons. Ids 1 and 2 occur only inside 12, and the
    // expectations check that they are not read as expanded.
    Settings().Set(Key::kExpand, QStringLiteral(":3:12:"));
    for (const char* entry : {"1 One 0", "3 Three 0", "12 Twelve 0", "2 Two 0"})
        model.ApplySessionEvent(EV("LSG"), QString::fromLatin1(entry));
    EXPECT_FALSE(tree.items.at("1").expanded);
    EXPECT_TRUE(tree.items.at("3").expanded);
    EXPECT_TRUE(tree.items.at("12").expanded);
    EXPECT_FALSE(tree.items.at("2").expanded);
}

TEST_F(ContactListTest, RebuildPlacesEveryContactForTheNewMode) {
    SignInWith(1, 0);
    // A is in groups 0 and 3 and goes busy; B has list value 8 and no groups.
    model.ApplySessionEvent(EV("LST"), QStringLiteral("a@x.test A 11 0,3"));
    model.ApplySessionEvent(EV("LST"), QStringLiteral("b@x.test B 8"));
    model.ApplySessionEvent(EV("ILN"), QStringLiteral("BSY a@x.test A"));

    SetConfig(Key::kGroupType, 2);
    // Rebuild replaces the groups for the new mode and refiles every contact; B shows only under
    // LST_RL.
    model.Rebuild();
    EXPECT_EQ(tree.Groups(), (QStringList{"LST_AL", "LST_BL", "LST_FL", "LST_RL"}));
    EXPECT_EQ(tree.ParentsOf("a@x.test"), QStringList{"LST_FL"});
    EXPECT_EQ(tree.ParentsOf("b@x.test"), QStringList{"LST_RL"});

    SetConfig(Key::kGroupType, 1);
    SetConfig(Key::kGroupOffline, 1);
    // Back in group mode with offline together, busy A stays in both groups, and B gets no item at
    // all, not even under OFFLINE.
    model.Rebuild();
    EXPECT_EQ(tree.Groups(), (QStringList{"0", "3", "OFFLINE"}));
    EXPECT_EQ(tree.ParentsOf("a@x.test"), (QStringList{"0", "3"}));
    EXPECT_TRUE(tree.ParentsOf("b@x.test").isEmpty());
}

TEST_F(ContactListTest, ClearEmptiesEverything) {
    SignInWith(1, 0);
    model.SetCustomName("a@x.test", QStringLiteral("Al"));
    model.ApplySessionEvent(EV("LST"), QStringLiteral("a@x.test A 11 0"));
    // Also drops the custom name set before any contact existed, and every tree item.
    model.Clear();
    EXPECT_TRUE(model.Contacts().empty());
    EXPECT_TRUE(model.Groups().empty());
    EXPECT_TRUE(model.CustomNames().empty());
    EXPECT_TRUE(tree.items.empty());
}

TEST_F(ContactListTest, MalformedTextsChangeNothingAndDoNotCrash) {
    SignInWith(2, 1);
    // Each text is fed to every event kind below; none may create a contact, send a command or add
    // a group to the tree.
    const QString texts[] = {
        QString(),
        QStringLiteral(""),
        QStringLiteral("   \r\n \n"),
        QStringLiteral("only"),
        QStringLiteral("two tokens"),
        QStringLiteral("\x01\x02 \x7f"),
        QString::fromUtf8("\xEF\xBF\xBD\xEF\xBF\xBD"),
        QStringLiteral("FL 99999999999999999999999"),
        QStringLiteral("ONLINE"),
        QStringLiteral(",,,"),
    };
    for (const QString& text : texts) {
        model.ApplySessionEvent(EV("LST"), text);
        model.ApplySessionEvent(EV("LSG"), text);
        for (EventCode code : {EV("ILN"), EV("NLN"), EV("FLN")})
            model.ApplySessionEvent(code, text);
        model.ApplySessionEvent(EV("ADD"), text);
        model.ApplySessionEvent(EV("REM"), text);
        model.ApplySessionEvent(EV("ADG"), text);
        model.ApplySessionEvent(EV("RMG"), text);
        model.ApplySessionEvent(EV("REG"), text);
    }
    // "two tokens" and the like are group entries (id and name) and nothing else.
    EXPECT_TRUE(model.Contacts().empty());
    // Group entries may reach the table, but privacy mode makes no group item, so the tree keeps
    // its four list groups.
    EXPECT_TRUE(commands.sent.isEmpty());
    EXPECT_EQ(tree.Groups(), (QStringList{"LST_AL", "LST_BL", "LST_FL", "LST_RL"}));

    // Odd numbers: out-of-range and negative list values keep to the four bits.
    model.ApplySessionEvent(EV("LST"), QStringLiteral("big@x.test Big 99999999999999999999 ,,0,,"));
    model.ApplySessionEvent(EV("LST"), QStringLiteral("neg@x.test Neg -1"));
    model.ApplySessionEvent(EV("LST"), QStringLiteral("odd@x.test Odd 16 0"));
    // A list value beyond the integer range and -1 both end as 15; 16 has none of the four low
    // bits, so Odd is on no list and has no item. Empty pieces in ,,0,, are dropped, leaving group
    // 0.
    EXPECT_EQ(model.Find("big@x.test")->lists, 15);
    EXPECT_EQ(model.Find("big@x.test")->groupIds, QStringList{"0"});
    EXPECT_EQ(model.Find("neg@x.test")->lists, 15);
    EXPECT_EQ(model.Find("odd@x.test")->lists, 0);
    EXPECT_TRUE(tree.ParentsOf("odd@x.test").isEmpty());
}

}  // namespace
