/*
 * Drives the main window end to end through the MainFrameTest fixture. Each test signs in through
 * the form against the local service. It then issues commands with OnCommand, ticks the core by
 * hand with OnTimer, or changes server state through control lines or other clients, and waits for
 * the frame's state, own status, tree items, notices or recorded message-box texts to follow.
 * Time-based behaviour is made deterministic by advancing clock.now before a tick, and full-screen
 * detection reads the fixture's FakeForeground. The second anonymous namespace holds the
 * accessibility and radio-menu checks.
 */
#include <QAccessible>
#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>

#include "contacts/gui/CTreeFriend.h"
#include "mainframe/CHeaderPanel.h"
#include "mainframe/CNoticeView.h"
#include "mainframe/CommandIds.h"
#include "mainframe/MainMenus.h"
#include "mainframe/TrayMenu.h"
#include "net/CMsgWnd.h"
#include "net/SOCK_NS.h"
#include "tests/ftp/FileClient.h"
#include "tests/mainframe/MainFrameFixture.h"
#include "tests/platform/FileSizeLimit.h"
#include "tests/support/AccessibleTree.h"

using namespace quillon;
using namespace quillon::test;

namespace {

// The text of each notice view, in the frame's order.
QStringList NoticeTexts(CMainFrame& frame) {
    QStringList texts;
    for (CNoticeView* view : frame.Notices())
        texts << view->Notice().Text();
    return texts;
}

TEST_F(MainFrameTest, SignsInShowsTheListAndFollowsStatusAndPresence) {
    ASSERT_TRUE(SignIn());
    EXPECT_FALSE(Frame().SignInForm().isVisible());
    EXPECT_TRUE(Frame().Header().isVisible());
    // Group mode with offline contacts together: both friends are offline.
    ASSERT_NE(Item(kFriend, "OFFLINE"), nullptr);
    ASSERT_NE(Item(kThird, "OFFLINE"), nullptr);

    Frame().OnCommand(Cmd::kStatusBusy);
    EXPECT_TRUE(WaitUntil([&] { return Frame().OwnStatus() == Presence::kBusy; }));

    // A friend signs in elsewhere: the tree moves them under their group.
    Client pal(QStringLiteral("굴림"));
    ASSERT_TRUE(pal.SignIn(kFriend));
    // After the friend signs in, its item appears under "0" and leaves "OFFLINE", and the model
    // shows it online.
    EXPECT_TRUE(WaitUntil([&] { return Item(kFriend, "0") != nullptr; }));
    EXPECT_EQ(Item(kFriend, "OFFLINE"), nullptr);
    EXPECT_EQ(Frame().Model().Find(kFriend)->status, Presence::kOnline);
}

TEST_F(MainFrameTest, CtrlQQuitsAsTheExitCommandDoes) {
    ASSERT_TRUE(SignIn());
    Frame().activateWindow();
    // The key shortcut only reaches an active window, so the test waits until Qt reports the frame
    // as active.
    QApplication::setActiveWindow(&Frame());
    ASSERT_TRUE(WaitUntil([&] { return Frame().isActiveWindow(); }));
    // The log window exists before the key press, so its disappearance shows that Ctrl+Q went down
    // the full exit path.
    ASSERT_NE(Frame().LogWindow(), nullptr);
    QTest::keyClick(Frame().windowHandle(), Qt::Key_Q, Qt::ControlModifier);
    ASSERT_TRUE(WaitUntil([&] { return Frame().LogWindow() == nullptr; }));
    EXPECT_FALSE(Frame().isVisible());
    EXPECT_EQ(Frame().State(), CMainFrame::kSignedOut);
}

// Three manual ticks after a refused password leave the frame signed out with the NS connection
// closed, so a refusal is never scheduled for a retry.
TEST_F(MainFrameTest, RefusedPasswordIsToldAndNeverRetried) {
    TypeAndSignIn(kDemo, "wrong");
    ASSERT_TRUE(WaitUntil([&] { return !Frame().SignInForm().Message().isEmpty(); }, 30000));
    EXPECT_EQ(Frame().State(), CMainFrame::kSignedOut);
    EXPECT_EQ(Frame().SignInForm().Message(), "아이디 또는 비밀번호가 올바르지 않습니다.");
    for (int i = 0; i < 3; ++i)
        Frame().Core().OnTimer();
    ProcessEvents();
    EXPECT_EQ(Frame().State(), CMainFrame::kSignedOut);
    EXPECT_FALSE(Frame().Core().Ns().IsOpen());
}

TEST_F(MainFrameTest, UnreachablePassportIsToldApartFromARefusedPassword) {
    // Nothing listens on port 1 on localhost, so the login server cannot be reached, and the form
    // must show a message different from the one for a refused password.
    Settings().Set(Key::kNexusUrl, "https://127.0.0.1:1/rdr/pprdr.asp");
    TypeAndSignIn(kDemo, "demo");
    ASSERT_TRUE(WaitUntil([&] { return !Frame().SignInForm().Message().isEmpty(); }, 30000));
    EXPECT_EQ(Frame().SignInForm().Message(), "로그인 서버에 연결할 수 없습니다.");
    EXPECT_EQ(Frame().State(), CMainFrame::kSignedOut);
}

TEST_F(MainFrameTest, LostConnectionIsRetriedWithTheLastStatus) {
    ASSERT_TRUE(SignIn());
    Frame().OnCommand(Cmd::kStatusAway);
    ASSERT_TRUE(WaitUntil([&] { return Frame().OwnStatus() == Presence::kAway; }));

    ASSERT_TRUE(service.server.restart());
    ASSERT_TRUE(WaitUntil([&] { return Frame().State() == CMainFrame::kWaitRetry; }, 10000));
    EXPECT_TRUE(Frame().SignInForm().isVisible());
    // The service came back on other ports; the next tick finds it there.
    Settings().Set(Key::kNsPort, service.server.dispatchPort());
    Settings().Set(Key::kNexusUrl, service.server.nexusUrl());
    Frame().Core().OnTimer();
    // The tick moves the frame to kRetrying at once, and the form shows that it is signing in
    // before the connection completes.
    EXPECT_EQ(Frame().State(), CMainFrame::kRetrying);
    EXPECT_TRUE(Frame().SignInForm().IsSigningIn());
    ASSERT_TRUE(WaitUntil(
        [&] {
            return Frame().State() == CMainFrame::kSignedIn &&
                   Frame().OwnStatus() == Presence::kAway;
        },
        30000));
}

TEST_F(MainFrameTest, SignedInElsewhereEndsTheSessionWithAMessage) {
    ASSERT_TRUE(SignIn());
    Client twin(QStringLiteral("굴림"));
    ASSERT_TRUE(twin.SignIn(kDemo));
    // A second client signing in with the same account ends this session.
    ASSERT_TRUE(WaitUntil([&] { return Frame().State() == CMainFrame::kSignedOut; }, 10000));
    ProcessEvents();
    EXPECT_TRUE(Frame().SignInForm().isVisible());
    EXPECT_FALSE(Frame().Tree().isVisible());
    EXPECT_EQ(Frame().SignInForm().Message(),
              "다른 곳에서 같은 아이디로 로그인하여 연결이 끊겼습니다.");
    // A later tick does not reconnect after being signed in elsewhere.
    Frame().Core().OnTimer();
    EXPECT_EQ(Frame().State(), CMainFrame::kSignedOut);
}

TEST_F(MainFrameTest, CommandsAreGreyedWhileSignedOutAndEnabledSignedIn) {
    // Commands that need a session. Each is looked up in the menus and refreshed with
    // UpdateCommandUi before isEnabled is read, because the action only gets its state when asked.
    const int signedInOnly[] = {Cmd::kSignOut,       Cmd::kAddContact, Cmd::kChangeName,
                                Cmd::kArrangeOnline, Cmd::kStatusBusy, Cmd::kAutoAway,
                                Cmd::kAddGroup,      Cmd::kToggleMenu};
    auto enabled = [&](int command) {
        QAction* action = Frame().Menus().Find(command);
        EXPECT_NE(action, nullptr) << command;
        if (!action)
            return false;
        Frame().UpdateCommandUi(command, *action);
        return action->isEnabled();
    };
    for (int command : signedInOnly)
        EXPECT_FALSE(enabled(command)) << command;
    EXPECT_TRUE(enabled(Cmd::kExit));
    EXPECT_TRUE(enabled(Cmd::kAbout));

    ASSERT_TRUE(SignIn());
    for (int command : signedInOnly)
        EXPECT_TRUE(enabled(command)) << command;
    // Nothing selected: contact commands stay grey.
    EXPECT_FALSE(enabled(Cmd::kBlock));
    EXPECT_FALSE(enabled(Cmd::kRenameGroup));

    QAction* online = Frame().Menus().Find(Cmd::kStatusOnline);
    Frame().UpdateCommandUi(Cmd::kStatusOnline, *online);
    // Right after sign-in the own status is online, so its menu entry is checked.
    EXPECT_TRUE(online->isChecked());
}

TEST_F(MainFrameTest, ContactAndGroupCommandsAskTheServer) {
    ASSERT_TRUE(SignIn());
    // Answers every dialog without showing it. A line edit in the dialog titled for adding a group
    // gets the new group's name, a line edit in any other dialog gets the stranger's account, and
    // the dialog is then accepted.
    SetDialogRunner([](QDialog& dialog) {
        auto* edit = dialog.findChild<QLineEdit*>();
        if (edit)
            edit->setText(dialog.windowTitle() == "그룹 추가" ? "새 그룹" : kStranger);
        dialog.accept();
        return dialog.result();
    });
    Frame().OnCommand(Cmd::kAddGroup);
    ASSERT_TRUE(WaitUntil([&] {
        for (const auto& [id, name] : Frame().Model().Groups())
            if (name == "새 그룹")
                return true;
        return false;
    }));
    Frame().OnCommand(Cmd::kAddContact);
    EXPECT_TRUE(WaitUntil([&] {
        const ContactRecord* r = Frame().Model().Find(kStranger);
        // The contact counts as added once the model lists it on both FL and AL.
        return r && (r->lists & kListFL) && (r->lists & kListAL);
    }));
    SetDialogRunner({});

    // The sort mode changes the tree and keeps the model.
    Frame().OnCommand(Cmd::kArrangePrivacy);
    // Changing the arrangement moves items to other parents, "LST_FL" in the privacy arrangement
    // and "OFFLINE" in the online one, while the model keeps its three contacts. The last command
    // restores group mode.
    EXPECT_NE(Item(kFriend, "LST_FL"), nullptr);
    Frame().OnCommand(Cmd::kArrangeOnline);
    EXPECT_NE(Item(kFriend, "OFFLINE"), nullptr);
    EXPECT_EQ(Frame().Model().Contacts().size(), 3u);
    Frame().OnCommand(Cmd::kArrangeByGroup);
}

TEST_F(MainFrameTest, MailNoticesStackAboveTheTree) {
    ASSERT_TRUE(SignIn());
    // "mail-initial" with 3 gives one notice for three unread mails. "mail-new" then turns it into
    // a single notice for four new mails.
    ASSERT_TRUE(service.server.sendControl("mail-initial demo@quillon.test 3"));
    ASSERT_TRUE(WaitUntil([&] { return NoticeTexts(Frame()).contains("읽지 않은 메일 3 통"); }));
    ASSERT_TRUE(service.server.sendControl("mail-new demo@quillon.test pal@example.test"));
    ASSERT_TRUE(
        WaitUntil([&] { return NoticeTexts(Frame()) == QStringList{"새로 도착한 메일 4 통"}; }));
    // The notice sits above the tree, so the tree's y is the larger one.
    EXPECT_GT(Frame().Tree().y(), Frame().Notices().front()->y());
    ASSERT_TRUE(service.server.sendControl("mail-activity demo@quillon.test"));
    // "mail-activity" removes every notice.
    EXPECT_TRUE(WaitUntil([&] { return Frame().Notices().empty(); }));
}

TEST_F(MainFrameTest, KeepAliveAfterFiveMinutesOfSilence) {
    ASSERT_TRUE(SignIn());
    const quint64 signedInAt = Frame().Model().LastPresenceTick();
    // At exactly 300000 ms after the last presence tick nothing is sent; one millisecond more and
    // OnTimer stamps LastPresenceTick with clock.now.
    clock.now += 300000;
    Frame().Core().OnTimer();
    EXPECT_EQ(Frame().Model().LastPresenceTick(), signedInAt);
    clock.now += 1;
    Frame().Core().OnTimer();
    EXPECT_EQ(Frame().Model().LastPresenceTick(), clock.now);
    EXPECT_EQ(Frame().State(), CMainFrame::kSignedIn);
}

TEST_F(MainFrameTest, FullScreenWindowSetsBusyAndOnlyUndoesItsOwn) {
    ASSERT_TRUE(SignIn());
    // A window covering the 1920x1080 screen reported by FakeForeground sets busy on the next
    // tick.
    foreground->active = ForegroundWindowInfo{"영화", QRect(0, 0, 1920, 1080)};
    Frame().Core().OnTimer();
    ASSERT_TRUE(WaitUntil([&] { return Frame().OwnStatus() == Presence::kBusy; }));
    // One pixel narrower, 1919, does not count as full screen, so the busy status set
    // automatically is undone.
    foreground->active = ForegroundWindowInfo{"편집기", QRect(0, 0, 1919, 1080)};
    Frame().Core().OnTimer();
    ASSERT_TRUE(WaitUntil([&] { return Frame().OwnStatus() == Presence::kOnline; }));

    // Busy chosen by the user stays.
    Frame().OnCommand(Cmd::kStatusBusy);
    ASSERT_TRUE(WaitUntil([&] { return Frame().OwnStatus() == Presence::kBusy; }));
    // Busy chosen through the command is not undone by a later tick, even though the foreground
    // window is no longer full screen.
    Frame().Core().OnTimer();
    ProcessEvents();
    EXPECT_EQ(Frame().OwnStatus(), Presence::kBusy);
}

TEST_F(MainFrameTest, CloseBoxKeepsTheProgramSignedIn) {
    ASSERT_TRUE(SignIn());
    // Closing the window leaves the session and the NS connection open.
    Frame().close();
    ProcessEvents();
    EXPECT_EQ(Frame().State(), CMainFrame::kSignedIn);
    EXPECT_TRUE(Frame().Core().Ns().IsOpen());
}

TEST_F(MainFrameTest, AutomaticSignInOnlyWithoutArguments) {
    Settings().Set(Key::kAutoSignIn, 1);
    Settings().Set(Key::kAccount, kDemo);
    // The stored password is scrambled together with the account, so ScramblePassword receives the
    // account followed by the password.
    Settings().Set(Key::kPassword, ScramblePassword(kDemo + "demo"));
    hasArguments = true;
    Frame();
    Frame().Core().OnTimer();
    EXPECT_EQ(Frame().State(), CMainFrame::kSignedOut);
    // Options are read when Frame() builds the window, so the frame is reset before each new case.
    frame.reset();

    hasArguments = false;
    // A password scrambled for another account (or machine) is not used.
    Settings().Set(Key::kPassword, ScramblePassword("other@quillon.test"
                                                    "demo"));
    EXPECT_EQ(Frame().State(), CMainFrame::kSignedOut);
    frame.reset();

    Settings().Set(Key::kPassword, ScramblePassword(kDemo + "demo"));
    // A matching stored password puts a new frame straight into kWaitRetry, and the next tick
    // starts the sign-in.
    EXPECT_EQ(Frame().State(), CMainFrame::kWaitRetry);
    Frame().Core().OnTimer();
    EXPECT_EQ(Frame().State(), CMainFrame::kRetrying);
    EXPECT_TRUE(WaitUntil([&] { return Frame().State() == CMainFrame::kSignedIn; }, 30000));
}

TEST_F(MainFrameTest, FirstStartAsksWhereSettingsLive) {
    QTemporaryDir fresh;
    // An empty settings store in a fresh temporary folder makes the first frame ask where settings
    // are kept; the fixture's answerer says No.
    auto previous = InstallSettings(std::make_unique<SettingsStore>(
        fresh.filePath("quillon_unicode.ini"), fresh.filePath("user.json")));
    Frame();
    // The previous store is restored before any ASSERT, so that an early return cannot leave a
    // store installed that points into the temporary folder.
    InstallSettings(std::move(previous));
    ASSERT_FALSE(questions.isEmpty());
    EXPECT_EQ(questions.first(),
              "환경설정을 레지스트리에 저장하시겠습니까?\n\nYes(Registry), No(ini)");
    // Answered No: the INI file beside the program holds the settings from now on.
    EXPECT_TRUE(QFileInfo::exists(fresh.filePath("quillon_unicode.ini")));
}

TEST_F(MainFrameTest, AnOfferedFileIsReceivedIntoTheFolder) {
    QTemporaryDir inbox, outbox;
    Settings().Set(Key::kFilePath, inbox.path());
    Settings().Set(Key::kFileAccept, 1);
    // With automatic accept on and a free send port, the offered file is taken without a dialog.
    Settings().Set(Key::kSendPort, FreePort());
    ASSERT_TRUE(SignIn());

    FileClient pal(kFriend);
    ASSERT_TRUE(pal.client.SignIn(kFriend));
    Conversation* talk = pal.client.router.OpenConversation(kDemo);
    // The offer can only go out once the conversation has stopped waiting.
    ASSERT_TRUE(WaitUntil([&] { return talk && !talk->IsWaiting(); }, 10000));
    const QString path = outbox.filePath("사진.jpg");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(100000, 'q'));
    file.close();
    talk->OfferFiles({path});
    const QString received = inbox.filePath("사진.jpg");
    // Done when the received copy reaches the 100000 bytes that were written.
    ASSERT_TRUE(WaitUntil([&] { return QFileInfo(received).size() == 100000; }, 30000));
}

TEST_F(MainFrameTest, SettingsThatCannotBeSavedAreToldOnce) {
    Frame();
    const QString notice = QStringLiteral("설정을 저장하지 못했습니다. 디스크 공간을 확인하세요.");
    {
        // Both Set calls fail while the size limit lives. The notice appears once, and the later
        // successful Set adds no second box.
        FileSizeLimit full(0);
        EXPECT_FALSE(Settings().Set(Key::kMainX, 11));
        EXPECT_FALSE(Settings().Set(Key::kMainY, 12));
    }
    ASSERT_TRUE(WaitUntil([&] { return questions.contains(notice); }, 5000));
    EXPECT_TRUE(Settings().Set(Key::kMainWidth, 300));
    QCoreApplication::processEvents();
    EXPECT_EQ(questions.count(notice), 1);
}

}  // namespace

namespace {

// What a screen reader finds: every control of the sign-in form, the list
// with its contacts and the header strip has a name, and a contact's status
// is read with it.
TEST_F(MainFrameTest, EveryControlAndContactHasANameForScreenReaders) {
    int seen = 0;
    QStringList unnamed = UnnamedInteractiveNodes(&Frame(), &seen);
    EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join('\n').toStdString();
    // seen counts the interactive nodes checked; the figure 7 covers the controls listed after it.
    EXPECT_GE(seen, 7);  // two fields, three boxes, the button, the menu bar's entries
    auto* account = Frame().SignInForm().findChild<QLineEdit*>("account");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(account)->text(QAccessible::Name),
              QStringLiteral("아이디"));

    ASSERT_TRUE(SignIn());
    Client pal(QStringLiteral("굴림"));
    ASSERT_TRUE(pal.SignIn(kFriend));
    ASSERT_TRUE(WaitUntil([&] { return Item(kFriend, "0") != nullptr; }));
    ASSERT_TRUE(pal.ns.SetStatus(Presence::kBusy));
    ASSERT_TRUE(
        WaitUntil([&] { return Frame().Model().Find(kFriend)->status == Presence::kBusy; }));

    unnamed = UnnamedInteractiveNodes(&Frame(), &seen);
    EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join('\n').toStdString();
    EXPECT_FALSE(Frame().Tree().accessibleName().isEmpty());
    // The header strip reads the own name and status.
    QAccessibleInterface* header = QAccessible::queryAccessibleInterface(&Frame().Header());
    EXPECT_TRUE(header->text(QAccessible::Name).contains(Frame().OwnName()));
    EXPECT_TRUE(header->text(QAccessible::Name).contains(QStringLiteral("온라인")));
    EXPECT_TRUE(header->state().focusable);
    // Each contact item: its whole label as the name, its status as the description.
    QStringList descriptions;
    // Visits the visible accessible nodes under the tree and collects the descriptions of the tree
    // items whose name starts with the given prefix.
    WalkVisible(QAccessible::queryAccessibleInterface(&Frame().Tree()),
                [&](QAccessibleInterface& node) {
                    if (node.role() == QAccessible::TreeItem &&
                        node.text(QAccessible::Name).startsWith(QStringLiteral("친구")))
                        descriptions << node.text(QAccessible::Description);
                });
    EXPECT_TRUE(descriptions.contains(QStringLiteral("다른 용무 중")))
        << descriptions.join('|').toStdString();
}

// One status and one arrangement at a time: radio marks in every menu that
// lists them.
TEST_F(MainFrameTest, StatusesAndArrangementsAreRadioChoices) {
    ASSERT_TRUE(SignIn());
    // An entry counts as a radio choice when it is checkable and belongs to an exclusive action
    // group.
    auto radioOf = [](QAction* action) {
        return action && action->isCheckable() && action->actionGroup() &&
               action->actionGroup()->isExclusive();
    };
    for (int command : {Cmd::kStatusOnline, Cmd::kStatusBusy, Cmd::kStatusHidden,
                        Cmd::kArrangeByGroup, Cmd::kArrangeOnline, Cmd::kArrangePrivacy})
        EXPECT_TRUE(radioOf(Frame().Menus().Find(command))) << command;
    // The other marks stay check boxes.
    EXPECT_FALSE(radioOf(Frame().Menus().Find(Cmd::kOfflineTogether)));
    EXPECT_FALSE(radioOf(Frame().Menus().Find(Cmd::kNameFriendly)));

    QMenu tray;
    // The tray menu and the header's status menu must each hold exactly seven radio entries, with
    // only the online one checked after sign-in.
    FillTrayMenu(tray, Frame().Menus(), true, kDemo);
    const auto header = Frame().Header().BuildStatusMenu();
    for (QMenu* menu : {&tray, header.get()}) {
        int radios = 0;
        for (QAction* action : menu->actions()) {
            if (!radioOf(action))
                continue;
            ++radios;
            EXPECT_EQ(action->isChecked(), CommandOf(*action) == Cmd::kStatusOnline)
                << action->text().toStdString();
        }
        EXPECT_EQ(radios, 7);
    }
}

}  // namespace
