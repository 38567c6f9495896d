/*
 * Tests the CMsgRL notice about a contact. It checks the text and context menu built from the
 * account and names under the name-type setting, and the server commands each menu entry sends
 * followed by a single posted removal request to the owner. It also checks that a notice the model
 * posts from a session event keeps working after the model is cleared.
 */
#include "contacts/CMsgRL.h"
#include "tests/contacts/ContactTestFixture.h"

using namespace quillon;
using namespace quillon::test;

namespace {

class CMsgRLTest : public ContactFixture {};

TEST_F(CMsgRLTest, TextAndMenuNameTheContact) {
    // At name type 2 both names follow the account; at 0, set below, only the second one does.
    SetConfig(Key::kNameType, 2);
    CMsgRL notice("fan@x.test", "Big Fan", "팬", commands, &owner);
    EXPECT_EQ(notice.ClassName(), "CMsgRL");
    EXPECT_EQ(notice.Text(), "<fan@x.test> 팬 Big Fan");

    const QList<NoticeMenuEntry> menu = notice.ContextMenu();
    ASSERT_EQ(menu.size(), 5);
    EXPECT_EQ(menu[0].text, "fan@x.test");
    EXPECT_FALSE(menu[0].enabled);
    EXPECT_EQ(menu[1].text, "팬 Big Fan");
    EXPECT_FALSE(menu[1].enabled);
    EXPECT_TRUE(menu[2].isSeparator());
    EXPECT_EQ(menu[3].text, "친구 등록");
    EXPECT_EQ(menu[3].command, CMsgRL::kCommandAddFriend);
    EXPECT_TRUE(menu[3].enabled);
    EXPECT_EQ(menu[4].text, "차단");
    EXPECT_EQ(menu[4].command, CMsgRL::kCommandBlock);

    SetConfig(Key::kNameType, 0);
    EXPECT_EQ(notice.Text(), "<fan@x.test> Big Fan");
}

TEST_F(CMsgRLTest, CommandsAskTheServerThenTheOwnerToRemoveTheNotice) {
    struct Case {
        int command;
        QStringList sent;
    };
    const Case cases[] = {
        {CMsgRL::kCommandAddFriend, {"ADD FL fan@x.test 0", "ADD AL fan@x.test"}},
        {CMsgRL::kCommandBlock, {"ADD BL fan@x.test"}},
    };
    for (const Case& c : cases) {
        commands.sent.clear();
        owner.clear();
        CMsgRL notice("fan@x.test", "Fan", "", commands, &owner);
        // An unknown command id sends nothing.
        notice.OnCommand(12345);
        EXPECT_TRUE(commands.sent.isEmpty());

        notice.OnCommand(c.command);
        // A repeat sends no further commands and posts no second removal.
        notice.OnCommand(c.command);  // the removal is still on its way
        EXPECT_EQ(commands.sent, c.sent);
        ASSERT_EQ(Owner().count(CMsgRL::kRemoveNotice), 1);
        const auto* removal = owner.find(CMsgRL::kRemoveNotice);
        EXPECT_TRUE(removal->posted);
        EXPECT_EQ(removal->data.value<CMsgWnd*>(), static_cast<CMsgWnd*>(&notice));
    }
}

TEST_F(CMsgRLTest, NoticeOutlivesTheRecordItNames) {
    // This session event makes the model post a CMsgRL through kAddNotice.
    model.ApplySessionEvent(EV("LST"), QStringLiteral("fan@x.test Big%20Fan 8"));
    ProcessEvents();
    const auto* added = owner.find(ContactModel::kAddNotice);
    ASSERT_NE(added, nullptr);
    auto* notice = dynamic_cast<CMsgRL*>(added->object.get());
    ASSERT_NE(notice, nullptr);
    // The notice still shows the name and sends to the account with the record gone.
    model.Clear();
    EXPECT_EQ(notice->Text(), "<fan@x.test> Big Fan");
    notice->OnCommand(CMsgRL::kCommandBlock);
    EXPECT_EQ(commands.sent, QStringList{"ADD BL fan@x.test"});
}

}  // namespace
