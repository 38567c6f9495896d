/*
 * Runs three signed-in clients against a local service and follows one conversation through it.
 * The demo account opens it with the friend, sends a typing notice and texts both ways, invites
 * the third account, which then leaves. After the switchboard session is closed, a key press and a
 * send reach the friend again over a new switchboard. Each step waits with WaitUntil for the
 * previous network effect before it checks anything, so the order of the steps is the order on the
 * wire.
 */
#include <gtest/gtest.h>

#include "tests/conv/SignedInClient.h"

using namespace quillon;
using namespace quillon::test;

namespace {

// False for a null conversation, so it can be polled before a client has a conversation to look
// at.
bool Has(const Conversation* c, const QString& account) {
    return c && c->Participants().count(account) != 0;
}

}  // namespace

TEST(ConversationEndToEndTest, ThreeAccountsTalkThroughTheDevserver) {
    // The service is built before the clients and outlives them, since the clients live in the
    // inner block below.
    LocalService service(Accounts());
    ASSERT_TRUE(service.started);

    {
        // The demo font is given with %20 in it, and the friend's record is expected to show "맑은
        // 고딕" with a plain space, so the name arrives decoded.
        Client demo(QStringLiteral("맑은%20고딕")), pal(QStringLiteral("굴림")),
            third(QStringLiteral("Tahoma"));
        ASSERT_TRUE(demo.SignIn(kDemo));
        ASSERT_TRUE(pal.SignIn(kFriend));
        ASSERT_TRUE(third.SignIn(kThird));
        // The conversation is opened only once the friend shows online in the demo client's
        // contact model.
        ASSERT_TRUE(
            WaitUntil([&] { return demo.model.Find(kFriend)->status == Presence::kOnline; }));

        // The demo user opens a conversation; the friend's client answers the RNG.
        Conversation* mine = demo.router.OpenConversation(kFriend);
        ASSERT_NE(mine, nullptr);
        // A longer wait here, because the call has to ring the friend and be answered before the
        // conversation stops waiting.
        ASSERT_TRUE(WaitUntil([&] { return !mine->IsWaiting(); }, 10000));
        // With(kDemo) is null until the friend's client has answered, so it is tested before
        // IsWaiting is called on it.
        ASSERT_TRUE(WaitUntil([&] { return pal.With(kDemo) && !pal.With(kDemo)->IsWaiting(); }));
        Conversation* theirs = pal.With(kDemo);

        // One key press must give exactly one typing line in the friend's log.
        mine->OnKeyPress();
        ASSERT_TRUE(WaitUntil(
            [&] { return pal.View(theirs).log.filter("님이 메세지 입력중 입니다.").size() == 1; }));

        mine->Send(QStringLiteral("안녕하세요 친구!"));
        ASSERT_TRUE(WaitUntil([&] { return pal.View(theirs).received.size() == 1; }));
        const MessageRecord got = pal.View(theirs).received[0];
        EXPECT_EQ(got.text, QStringLiteral("안녕하세요 친구!"));
        EXPECT_EQ(got.fontName, QStringLiteral("맑은 고딕"));
        EXPECT_EQ(got.colour, 0xffu);
        EXPECT_EQ(got.senderAccount, kDemo);

        // The reply carries a character outside the Basic Multilingual Plane, and it must arrive
        // unchanged.
        theirs->Send(QStringLiteral("반가워요 😀"));
        ASSERT_TRUE(WaitUntil([&] { return demo.View(mine).received.size() == 1; }));
        EXPECT_EQ(demo.View(mine).received[0].text, QStringLiteral("반가워요 😀"));
        EXPECT_EQ(demo.View(mine).received[0].fontName, QStringLiteral("굴림"));

        // A third participant is invited and leaves again.
        ASSERT_TRUE(mine->Invite(kThird));
        ASSERT_TRUE(WaitUntil([&] { return Has(mine, kThird) && Has(theirs, kThird); }));
        Conversation* joined = third.With(kDemo);
        ASSERT_NE(joined, nullptr);
        ASSERT_TRUE(WaitUntil([&] { return Has(joined, kFriend) && Has(joined, kDemo); }));
        // Removing the third client's conversation makes it leave; both others must then drop it
        // from their participants.
        third.router.Remove(joined);
        ASSERT_TRUE(WaitUntil([&] { return !Has(mine, kThird) && !Has(theirs, kThird); }));
        // The friend is still there, so the demo conversation goes on without waiting.
        EXPECT_FALSE(mine->IsWaiting());

        // The switchboard connection drops: the next key press asks for a new
        // one, the friend is called again, and what was typed meanwhile arrives.
        mine->Session().Close();
        // Closing the session drops the switchboard at once, before any event is processed.
        ASSERT_FALSE(mine->HasSwitchboard());
        mine->OnKeyPress();
        mine->Send(QStringLiteral("다시 연결됐어요"));
        ASSERT_TRUE(WaitUntil([&] { return pal.View(theirs).received.size() == 2; }, 10000));
        EXPECT_EQ(pal.View(theirs).received[1].text, QStringLiteral("다시 연결됐어요"));
        EXPECT_FALSE(mine->HasPendingMessages());
        // The friend's client takes the new call into its existing conversation, not into a second
        // one.
        EXPECT_EQ(pal.router.Conversations().size(), 1u);
    }
}
