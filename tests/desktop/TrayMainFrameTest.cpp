/*
 * Drives the main frame's tray icon through sign-in, status changes, a replaced tray host and
 * sign-out, and checks its menu entries, tip length, animation frames and notice pop-ups. The
 * helpers MenuTexts and Entry both call RefillMenu before they read anything, so every check sees
 * the menu built for the frame's state at that moment, even though no test ever opens it. Actions
 * returned by Entry are used straight away, and each later lookup refills the menu again. Pop-ups
 * are reached through the frame's Popups list, which holds them in the order they were shown.
 */
#include <QAction>
#include <QDialog>
#include <QMenu>

#include "conv/SwitchboardRouter.h"
#include "desktop/gui/CTrayIcon.h"
#include "desktop/gui/CTrayNoticeItem.h"
#include "desktop/gui/CTrayWndList.h"
#include "mainframe/CommandIds.h"
#include "net/PopupItem.h"
#include "resources/Art.h"
#include "tests/mainframe/MainFrameFixture.h"

namespace quillon::test {
namespace {

// The tray menu as it opens now: each entry's text, "-" for a separator.
QStringList MenuTexts(CTrayIcon& tray) {
    // Refilling first is what makes the list match the current sign-in state and status, because
    // the menu is never opened here.
    tray.RefillMenu();
    QStringList texts;
    for (QAction* action : tray.Menu().actions())
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return texts;
}

// Returns the first action whose text matches exactly, with the mnemonic ampersand included, or
// null when none does.
QAction* Entry(CTrayIcon& tray, const QString& text) {
    tray.RefillMenu();
    for (QAction* action : tray.Menu().actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

using TrayTest = MainFrameTest;

TEST_F(TrayTest, IconAnimatesWhileSigningInThenShowsTheStatusAndTheAccount) {
    CTrayIcon* tray = Frame().Tray();
    ASSERT_NE(tray, nullptr);
    EXPECT_EQ(tray->IconId(), ArtId::kOffline);
    EXPECT_EQ(tray->Tip(), "quillon");
    EXPECT_FALSE(tray->IsAnimating());

    TypeAndSignIn(kDemo, "demo");
    // This is only checked while sign-in is still running, because the icon stops animating once
    // the frame reaches the signed-in state.
    EXPECT_TRUE(WaitUntil([&] { return tray->IsAnimating(); })) << "signing in";
    ASSERT_TRUE(WaitUntil(
        [&] {
            return Frame().State() == CMainFrame::kSignedIn && Frame().Tree().isVisible() &&
                   Frame().OwnStatus() == Presence::kOnline;
        },
        30000));
    EXPECT_FALSE(tray->IsAnimating());
    EXPECT_EQ(tray->IconId(), ArtId::kOnline);
    EXPECT_EQ(tray->Tip(), kDemo);

    Frame().OnCommand(Cmd::kStatusBusy);
    ASSERT_TRUE(WaitUntil([&] { return Frame().OwnStatus() == Presence::kBusy; }));
    EXPECT_EQ(tray->IconId(), ArtId::kBusy);

    // A new tray host: a new icon that shows the same.
    SendUserEvent(&Frame(), EV("TRAY"));
    // The TRAY event replaces the tray object, so the old pointer is not touched again; the new
    // icon must take over the busy icon and the account tip rather than start from the defaults.
    ASSERT_NE(Frame().Tray(), tray);
    EXPECT_EQ(Frame().Tray()->IconId(), ArtId::kBusy);
    EXPECT_EQ(Frame().Tray()->Tip(), kDemo);

    Frame().OnCommand(Cmd::kSignOut);
    ASSERT_TRUE(WaitUntil([&] { return !Frame().Tree().isVisible(); }));
    // After sign-out the icon and tip are back to the offline defaults, and they are read through
    // Frame() because the tray was replaced.
    EXPECT_EQ(Frame().Tray()->IconId(), ArtId::kOffline);
    EXPECT_EQ(Frame().Tray()->Tip(), "quillon");
}

TEST_F(TrayTest, AnimationTurnsThroughTheFramesInOrder) {
    CTrayIcon tray(nullptr);
    tray.Animate(ArtId::kTrayFirst, ArtId::kTrayLast, 30);
    QList<int> seen;
    // Records an id only when it differs from the last one, so a frame that lasts several polls
    // counts once; the wait ends after ten distinct changes or 8 seconds.
    WaitUntil(
        [&] {
            if (seen.isEmpty() || seen.last() != tray.IconId())
                seen << tray.IconId();
            return seen.size() >= 10;
        },
        8000);
    // The list starts with the icon the new tray had before the first tick, then shows each frame
    // from first to last once, then the first frame again, which proves the animation wraps around
    // instead of stopping.
    EXPECT_EQ(seen, (QList<int>{0, 133, 134, 135, 136, 137, 138, 139, 140, 133}));
    // Setting a fixed icon must also end the animation, or the timer would overwrite it.
    tray.SetIcon(ArtId::kOnline);
    EXPECT_FALSE(tray.IsAnimating());
}

TEST_F(TrayTest, TipIsCutAt127Characters) {
    CTrayIcon tray(nullptr);
    // 200 Hangul characters are cut to the first 127, which shows the limit counts characters, not
    // UTF-8 bytes.
    tray.SetTip(QString(200, u'가'));
    EXPECT_EQ(tray.Tip(), QString(127, u'가'));
    tray.SetTip("short");
    EXPECT_EQ(tray.Tip(), "short");
}

TEST_F(TrayTest, MenuOffersTheMainCommandsWithTheirStates) {
    CTrayIcon& tray = *Frame().Tray();
    // Signed out, only the entries that never depend on the session are offered.
    EXPECT_EQ(MenuTexts(tray), (QStringList{"About", "사용약관", "-", "Exit(&X)"}));

    ASSERT_TRUE(SignIn());
    // Signed in, the account name and sign-out come first, then one entry per status, then the
    // same trailing entries as when signed out.
    EXPECT_EQ(MenuTexts(tray),
              (QStringList{kDemo, "로그아웃(&O)", "-", "온라인(&O)", "다른 용무 중(&B)",
                           "곧 돌아오겠음(&E)", "자리비움(&A)", "통화중(&P)", "식사중(&L)",
                           "오프라인으로 표시(&F)", "-", "About", "사용약관", "-", "Exit(&X)"}));
    QAction* online = Entry(tray, "온라인(&O)");
    ASSERT_NE(online, nullptr);
    EXPECT_TRUE(online->isEnabled());
    EXPECT_TRUE(online->isChecked());
    EXPECT_FALSE(Entry(tray, "다른 용무 중(&B)")->isChecked());
    EXPECT_TRUE(Entry(tray, "로그아웃(&O)")->isEnabled());

    // trigger() stands in for a menu click; the test waits for the frame's status to change, then
    // checks that the check mark moved with it.
    Entry(tray, "자리비움(&A)")->trigger();
    ASSERT_TRUE(WaitUntil([&] { return Frame().OwnStatus() == Presence::kAway; }));
    EXPECT_TRUE(Entry(tray, "자리비움(&A)")->isChecked());
    EXPECT_FALSE(Entry(tray, "온라인(&O)")->isChecked());

    // About and the agreement open their dialogs.
    QStringList dialogs;
    SetDialogRunner([&](QDialog& dialog) {
        dialogs << dialog.windowTitle();
        return int(QDialog::Accepted);
    });
    Entry(tray, "About")->trigger();
    Entry(tray, "사용약관")->trigger();
    SetDialogRunner({});
    EXPECT_EQ(dialogs, (QStringList{"About", "Agreement"}));

    Entry(tray, "로그아웃(&O)")->trigger();
    ASSERT_TRUE(WaitUntil([&] { return Frame().State() == CMainFrame::kSignedOut; }));
    EXPECT_EQ(MenuTexts(tray), (QStringList{"About", "사용약관", "-", "Exit(&X)"}));
}

TEST_F(TrayTest, LeftClickBringsTheHiddenWindowBack) {
    Frame().hide();
    ASSERT_FALSE(Frame().isVisible());
    // The click handler is called directly, and it must both show the hidden window and leave it
    // not minimized.
    Frame().Tray()->OnLeftClick();
    EXPECT_TRUE(Frame().isVisible());
    EXPECT_FALSE(Frame().isMinimized());
}

TEST_F(TrayTest, AFriendSigningInPopsUpAndTheClickOpensAConversation) {
    ASSERT_TRUE(SignIn());
    Client pal(QStringLiteral("굴림"));
    ASSERT_TRUE(pal.SignIn(kFriend));
    ASSERT_TRUE(WaitUntil([&] { return !Frame().Popups().Items().empty(); }));
    auto* item = dynamic_cast<CTrayNoticeItem*>(Frame().Popups().Items().front());
    ASSERT_NE(item, nullptr);
    // The notice text is expected to end with two line breaks and then the sign-in phrase; the
    // start of the text is not checked.
    EXPECT_TRUE(item->GetText().endsWith("\n\n로그인 하셨습니다")) << item->GetText().toStdString();
    EXPECT_TRUE(item->isVisible());

    // A left button release on the notice closes it right away, which empties the list at once,
    // while the conversation it asks for appears later and has to be waited for.
    item->OnButtonUp(Qt::LeftButton, QPoint(20, 60));
    EXPECT_TRUE(Frame().Popups().Items().empty());
    EXPECT_TRUE(WaitUntil([&] { return Frame().Router().FindConversation(kFriend) != nullptr; }));
}

TEST_F(TrayTest, MailPopUpsStackAboveEachOther) {
    // The frame is built before the events are posted to it.
    Frame();
    PostUserEvent(&Frame(), EV("ALRM"), std::make_unique<PopupItem>("first"));
    PostUserEvent(&Frame(), EV("ALRM"), std::make_unique<PopupItem>("second"));
    ASSERT_TRUE(WaitUntil([&] { return Frame().Popups().Items().size() == 2; }));
    const auto items = Frame().Popups().Items();
    EXPECT_EQ(items[0]->Slot(), 0);
    EXPECT_EQ(items[1]->Slot(), 1);
    // The second notice sits one slot higher, 120 pixels above the first.
    EXPECT_EQ(items[0]->geometry().top() - items[1]->geometry().top(), 120);
}

}  // namespace
}  // namespace quillon::test
