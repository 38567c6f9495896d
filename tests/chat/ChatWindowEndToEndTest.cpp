// Conversation windows in the real main window against the devserver: two
// quillon main windows and a scripted third client talking, inviting and
// sending a file; the notices a refused switchboard (913, signed in hidden),
// an absent contact (217) and a partner who left bring; and conversations
// that outlive a cut notification connection.

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDropEvent>
#include <QFile>
#include <QFontDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTextDocument>
#include <QUrl>
#include <csignal>

#include "app/ProgramVersion.h"
#include "app/gui/CSignInForm.h"
#include "app/gui/DialogSeam.h"
#include "chat/CChatFrame.h"
#include "chat/CInviteDlg.h"
#include "chat/ChatCommandIds.h"
#include "chat/ChatWindowList.h"
#include "contacts/ContactModel.h"
#include "contacts/gui/CContactTree.h"
#include "conv/Conversation.h"
#include "mainframe/CMainFrame.h"
#include "markup/gui/CRichView.h"
#include "platform/ForegroundWindow.h"
#include "tests/conv/SignedInClient.h"
#include "tests/support/LocalService.h"
#include "tests/support/TestUtil.h"

namespace quillon::test {
namespace {

class ChatWindowEndToEndTest : public ::testing::Test {
  protected:
    ChatWindowEndToEndTest() : service(Accounts()) {
        EXPECT_TRUE(service.started);
        Settings().Set(Key::kAgreement, ProgramVersion());
        Settings().Set(Key::kFilePath, received.path());
        Settings().Set(Key::kFontName, QStringLiteral("나눔고딕"));
        SetMessageBoxAnswerer([this](const MessageBoxRequest& request) {
            questions << request.text;
            return QMessageBox::No;
        });
    }
    ~ChatWindowEndToEndTest() override {
        frames.clear();
        SetMessageBoxAnswerer({});
        SetDialogRunner({});
    }

    CMainFrame& NewFrame() {
        CMainFrame::Options options;
        options.hasArguments = true;
        frames.push_back(std::make_unique<CMainFrame>(std::move(options)));
        frames.back()->show();
        return *frames.back();
    }
    bool SignIn(CMainFrame& frame, const QString& account, Presence status = Presence::kOnline) {
        CSignInForm& form = frame.SignInForm();
        form.findChild<QLineEdit*>("account")->setText(account);
        form.findChild<QLineEdit*>("password")->setText(account.section('@', 0, 0));
        form.findChild<QPushButton*>("signIn")->click();
        return WaitUntil(
            [&] {
                return frame.State() == CMainFrame::kSignedIn && frame.Tree().isVisible() &&
                       frame.OwnStatus() == status;
            },
            30000);
    }
    static bool Online(CMainFrame& frame, const QString& account) {
        const ContactRecord* record = frame.Model().Find(account);
        return record && record->IsOnline();
    }
    static CChatFrame* Window(CMainFrame& frame) {
        const auto& windows = frame.Chats().Windows();
        return windows.empty() ? nullptr : windows.front().get();
    }
    static void Press(QWidget* target, int key, const QString& text = {}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(target, &release);
    }
    // Types the text and presses Enter in the window's input pane.
    static void Say(CChatFrame& window, const QString& text) {
        window.InputPane().setPlainText(text);
        Press(&window.InputPane(), Qt::Key_Return, QStringLiteral("\r"));
    }
    static QString Shown(CChatFrame& window) { return window.DisplayPane().toPlainText(); }
    // Both signed in, the friend's window open on a conversation the demo
    // started, one message each way.
    void Talking(CMainFrame& demo, CMainFrame& friendFrame) {
        ASSERT_TRUE(SignIn(demo, kDemo));
        ASSERT_TRUE(SignIn(friendFrame, kFriend));
        ASSERT_TRUE(WaitUntil([&] { return Online(demo, kFriend); }, 10000));
        SendUserEvent(&demo, EV("CALL"), kFriend);
        CChatFrame* mine = Window(demo);
        ASSERT_NE(mine, nullptr);
        ASSERT_TRUE(WaitUntil(
            [&] { return mine->GetConversation() && !mine->GetConversation()->IsWaiting(); },
            15000));
        Say(*mine, QStringLiteral("끊기 전"));
        ASSERT_TRUE(WaitUntil(
            [&] { return Window(friendFrame) && Shown(*Window(friendFrame)).contains("끊기 전"); },
            10000));
        Say(*Window(friendFrame), QStringLiteral("답장"));
        ASSERT_TRUE(
            WaitUntil([&] { return Shown(*mine).contains(QStringLiteral("답장")); }, 10000));
    }
    // Cuts the demo's notification connection at the server and waits until
    // the demo's session has noticed.
    bool CutNotification(CMainFrame& demo) {
        return service.server.sendControl("drop " + kDemo.toLatin1()) &&
               WaitUntil([&] { return demo.State() != CMainFrame::kSignedIn; }, 10000);
    }
    void SignalServer(int signal) {
        ASSERT_EQ(::kill(static_cast<pid_t>(service.server.process().processId()), signal), 0);
    }
    // The font family the display shows `text` in.
    static QString FamilyOf(CChatFrame& window, const QString& text) {
        const QTextCursor found = window.DisplayPane().document()->find(text);
        if (found.isNull())
            return {};
        return found.charFormat().fontFamilies().toStringList().value(0);
    }

    LocalService service;
    QTemporaryDir received;
    QStringList questions;
    std::vector<std::unique_ptr<CMainFrame>> frames;
};

TEST_F(ChatWindowEndToEndTest, TwoWindowsTalkInviteAThirdAndSendAFile) {
    CMainFrame& demo = NewFrame();
    ASSERT_TRUE(SignIn(demo, kDemo));
    CMainFrame& friendFrame = NewFrame();
    ASSERT_TRUE(SignIn(friendFrame, kFriend));
    Client third(QStringLiteral("궁서"));
    ASSERT_TRUE(third.SignIn(kThird));
    ASSERT_TRUE(WaitUntil([&] { return Online(demo, kFriend) && Online(demo, kThird); }, 10000));

    // A double-click on the friend ('CALL'): the window shows and the friend
    // is called in; the friend's quillon makes a window for the invitation.
    SendUserEvent(&demo, EV("CALL"), kFriend);
    CChatFrame* mine = Window(demo);
    ASSERT_NE(mine, nullptr);
    EXPECT_TRUE(mine->isVisible());
    ASSERT_TRUE(WaitUntil(
        [&] { return mine->GetConversation() && !mine->GetConversation()->IsWaiting(); }, 15000));
    ASSERT_TRUE(WaitUntil([&] { return Window(friendFrame) != nullptr; }, 10000));
    CChatFrame* theirs = Window(friendFrame);

    // Korean text in a Korean font, one way ...
    const QString hello = QStringLiteral("안녕하세요, 반갑습니다 :)");
    Say(*mine, hello);
    ASSERT_TRUE(
        WaitUntil([&] { return Shown(*theirs).contains(QStringLiteral("반갑습니다")); }, 10000));
    EXPECT_TRUE(Shown(*theirs).contains(QStringLiteral("데모 사용자님의 말:")));
    EXPECT_EQ(FamilyOf(*theirs, QStringLiteral("반갑습니다")), QStringLiteral("나눔고딕"));
    // The window that was hidden came up (minimised) to show it.
    EXPECT_TRUE(theirs->isVisible());

    // ... and the other, after the friend picked another font.
    SetDialogRunner([](QDialog& dialog) {
        if (auto* fonts = dynamic_cast<QFontDialog*>(&dialog)) {
            QFont font(QStringLiteral("NanumMyeongjo"));
            font.setPointSize(10);
            font.setBold(true);
            fonts->setCurrentFont(font);
            return int(QDialog::Accepted);
        }
        return int(QDialog::Rejected);
    });
    theirs->OnCommand(ChatCmd::kFont);
    const QString theirFont = Settings().Get(Key::kFontName).replace(QStringLiteral("%20"), " ");
    ASSERT_FALSE(theirFont.isEmpty());
    Say(*theirs, QStringLiteral("네, 저도 반가워요"));
    ASSERT_TRUE(
        WaitUntil([&] { return Shown(*mine).contains(QStringLiteral("저도 반가워요")); }, 10000));
    EXPECT_TRUE(Shown(*mine).contains(QStringLiteral("친구님의 말:")));
    EXPECT_EQ(FamilyOf(*mine, QStringLiteral("저도 반가워요")), theirFont);
    EXPECT_TRUE(mine->DisplayPane()
                    .document()
                    ->find(QStringLiteral("저도 반가워요"))
                    .charFormat()
                    .font()
                    .bold());

    // The third is invited with the dialog.
    SetDialogRunner([](QDialog& dialog) {
        auto* invite = dynamic_cast<CInviteDlg*>(&dialog);
        if (!invite)
            return int(QDialog::Rejected);
        const int row = invite->Accounts().indexOf(kThird);
        EXPECT_GE(row, 0);
        // The friend is in the conversation already and is not offered.
        EXPECT_FALSE(invite->Accounts().contains(kFriend));
        // The dialog's own words and 15-pixel rows at the 9-point font.
        QStringList buttons;
        for (const QPushButton* button : invite->findChildren<QPushButton*>())
            buttons << button->text();
        buttons.sort();
        EXPECT_EQ(buttons, QStringList({"Cancel", "OK"}));
        EXPECT_EQ(invite->List().visualItemRect(invite->List().item(row)).height(), 15);
        invite->List().item(row)->setSelected(true);
        invite->accept();
        return int(QDialog::Accepted);
    });
    Press(&mine->InputPane(), Qt::Key_F3);
    ASSERT_TRUE(
        WaitUntil([&] { return third.With(kDemo) || third.router.Conversations().size(); }, 10000));
    ASSERT_TRUE(WaitUntil(
        [&] { return Shown(*mine).contains(QStringLiteral("님이 대화에 참여했습니다.")); }, 10000));
    EXPECT_TRUE(mine->HeaderPane().toPlainText().endsWith(QStringLiteral("2 명")));
    Say(*mine, QStringLiteral("셋이서 얘기해요"));
    Conversation* thirdSide = third.router.Conversations().front().get();
    ASSERT_TRUE(WaitUntil(
        [&] {
            for (const MessageRecord& m : third.View(thirdSide).received)
                if (m.text == QStringLiteral("셋이서 얘기해요"))
                    return true;
            return false;
        },
        10000));

    // A file dropped on my window; the friend accepts it with the link.
    QTemporaryDir outbox;
    const QString path = outbox.filePath(QStringLiteral("사진 모음.bin"));
    QByteArray bytes(300 * 1024 + 7, Qt::Uninitialized);
    for (char& b : bytes)
        b = static_cast<char>(QRandomGenerator::global()->bounded(256));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(path)});
    // As the desktop drops: the window takes the drag first, then the drop.
    QDragEnterEvent enter(QPoint(50, 100), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(mine, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(50, 100), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(mine, &drop);
    EXPECT_TRUE(Shown(*mine).contains(QStringLiteral("사진 모음.bin 수신 대기 중 입니다.")));
    EXPECT_TRUE(Shown(*mine).contains(QStringLiteral("[취소]")));

    ASSERT_TRUE(WaitUntil([&] { return Shown(*theirs).contains(QStringLiteral("[수락]")); }, 10000))
        << Shown(*theirs).toStdString() << "\n--- mine:\n"
        << Shown(*mine).toStdString() << "\n--- third:\n"
        << third.View(thirdSide).log.join('\n').toStdString();
    EXPECT_TRUE(Shown(*theirs).contains(QStringLiteral("(300KB)을 보내려고 합니다.")));
    CRichView& display = theirs->DisplayPane();
    const QTextCursor accept = display.document()->find(QStringLiteral("[수락]"));
    ASSERT_FALSE(accept.isNull());
    CRichLink* link = display.LinkAt(accept.selectionStart());
    ASSERT_NE(link, nullptr);
    link->OnClick(accept.selectionStart(), accept.selectionEnd());
    // The links gave way to the answer.
    EXPECT_FALSE(Shown(*theirs).contains(QStringLiteral("[거절]")));

    ASSERT_TRUE(WaitUntil(
        [&] { return Shown(*theirs).contains(QStringLiteral("수신이 완료되었습니다.")); }, 20000));
    EXPECT_TRUE(Shown(*theirs).contains(QStringLiteral("[파일열기] [폴더열기]")));
    QFile got(received.filePath(QStringLiteral("사진 모음.bin")));
    ASSERT_TRUE(got.open(QIODevice::ReadOnly));
    EXPECT_TRUE(got.readAll() == bytes);
    ASSERT_TRUE(WaitUntil(
        [&] { return Shown(*mine).contains(QStringLiteral("송신이 완료되었습니다.")); }, 10000));
}

// Signed in hidden, the service refuses a switchboard (913): the window says
// so, and the typed text is visibly still waiting.
TEST_F(ChatWindowEndToEndTest, HiddenSignInShowsTheRefusalAndTheQueuedText) {
    Settings().Set(Key::kSignInHidden, 1);
    CMainFrame& demo = NewFrame();
    ASSERT_TRUE(SignIn(demo, kDemo, Presence::kHidden));
    SendUserEvent(&demo, EV("CALL"), kFriend);
    CChatFrame* window = Window(demo);
    ASSERT_NE(window, nullptr);
    const QString refused = QStringLiteral("오프라인 상태에서 친구초대 오류가 발생하였습니다.");
    ASSERT_TRUE(WaitUntil([&] { return Shown(*window).contains(refused); }, 10000));

    Say(*window, QStringLiteral("보내질까요?"));
    EXPECT_TRUE(Shown(*window).contains(QStringLiteral("보내질까요?")));
    ASSERT_TRUE(window->GetConversation()->HasPendingMessages());
    EXPECT_TRUE(Shown(*window).contains(QStringLiteral("보내지 못한 메세지 1개")));
}

// A contact who is not there: the call ends in 217, shown, and what was
// typed meanwhile stays queued, said so.
TEST_F(ChatWindowEndToEndTest, AbsentContactShowsTheInviteError) {
    CMainFrame& demo = NewFrame();
    ASSERT_TRUE(SignIn(demo, kDemo));
    SendUserEvent(&demo, EV("CALL"), kFriend);
    CChatFrame* window = Window(demo);
    ASSERT_NE(window, nullptr);
    Say(*window, QStringLiteral("거기 있어요?"));
    ASSERT_TRUE(WaitUntil(
        [&] { return Shown(*window).contains(QStringLiteral("친구초대 오류가 발생하였습니다.")); },
        10000));
    EXPECT_TRUE(window->GetConversation()->HasPendingMessages());
    EXPECT_TRUE(Shown(*window).contains(QStringLiteral("보내지 못한 메세지 1개")));
}

// The user's sign-out closes every window; the one that was alone stores its
// placement.
TEST_F(ChatWindowEndToEndTest, SignOutClosesTheWindowsAndKeepsThePlacement) {
    CMainFrame& demo = NewFrame();
    ASSERT_TRUE(SignIn(demo, kDemo));
    SendUserEvent(&demo, EV("CALL"), kFriend);
    CChatFrame* window = Window(demo);
    ASSERT_NE(window, nullptr);
    window->resize(333, 444);
    demo.OnCommand(32772);  // 로그아웃
    ASSERT_TRUE(WaitUntil([&] { return demo.Chats().Windows().empty(); }, 5000));
    EXPECT_EQ(Settings().GetOr(Key::kChatWidth, 0), 333);
    EXPECT_EQ(Settings().GetOr(Key::kChatHeight, 0), 444);
}

// The notification connection is cut under an open conversation whose
// switchboard stays up: the same window stays, with its history and the
// draft, the conversation goes on while the session is down and after the
// timer has signed in again, and nothing is reported lost.
TEST_F(ChatWindowEndToEndTest, ACutNotificationConnectionLosesNoWindowDraftHistoryOrText) {
    CMainFrame& demo = NewFrame();
    CMainFrame& friendFrame = NewFrame();
    Talking(demo, friendFrame);
    CChatFrame* mine = Window(demo);
    CChatFrame* theirs = Window(friendFrame);
    mine->InputPane().setPlainText(QStringLiteral("쓰다 만 말"));

    ASSERT_TRUE(CutNotification(demo));
    ASSERT_EQ(demo.Chats().Windows().size(), 1u);
    EXPECT_EQ(Window(demo), mine);
    EXPECT_TRUE(mine->isVisible());
    EXPECT_TRUE(Shown(*mine).contains(QStringLiteral("끊기 전")));
    EXPECT_TRUE(Shown(*mine).contains(QStringLiteral("답장")));
    EXPECT_EQ(mine->InputPane().toPlainText(), QStringLiteral("쓰다 만 말"));
    ASSERT_NE(mine->GetConversation(), nullptr);
    EXPECT_TRUE(mine->GetConversation()->HasSwitchboard());

    // The draft goes out over the switchboard, the session back or not.
    Press(&mine->InputPane(), Qt::Key_Return, QStringLiteral("\r"));
    ASSERT_TRUE(
        WaitUntil([&] { return Shown(*theirs).contains(QStringLiteral("쓰다 만 말")); }, 10000));

    ASSERT_TRUE(WaitUntil(
        [&] { return demo.State() == CMainFrame::kSignedIn && Online(demo, kFriend); }, 30000));
    EXPECT_EQ(Window(demo), mine);
    Say(*mine, QStringLiteral("다시 연결된 뒤"));
    Say(*theirs, QStringLiteral("잘 들려요"));
    ASSERT_TRUE(WaitUntil(
        [&] {
            return Shown(*theirs).contains(QStringLiteral("다시 연결된 뒤")) &&
                   Shown(*mine).contains(QStringLiteral("잘 들려요")) &&
                   !mine->GetConversation()->HasUndeliveredMessages();
        },
        10000));
    EXPECT_FALSE(Shown(*mine).contains(QStringLiteral("전하지 못했습니다")));
    EXPECT_FALSE(Shown(*mine).contains(QStringLiteral("보내지 못한")));
}

// The switchboard goes with the notification connection while a text is
// unacknowledged (the server was stopped when it went out): the window says
// what waits, and once the timer has signed in again every text reaches the
// friend exactly once.
TEST_F(ChatWindowEndToEndTest, TextsWhoseSwitchboardWentWithTheConnectionArriveOnceAfterSignIn) {
    CMainFrame& demo = NewFrame();
    CMainFrame& friendFrame = NewFrame();
    Talking(demo, friendFrame);
    CChatFrame* mine = Window(demo);
    CChatFrame* theirs = Window(friendFrame);
    Conversation* conversation = mine->GetConversation();

    // The timer's sign-in finds no service until the test lets it.
    Settings().Set(Key::kNsPort, FreePort());
    SignalServer(SIGSTOP);
    Say(*mine, QStringLiteral("멈춘 사이"));
    EXPECT_EQ(conversation->UnacknowledgedCount(), 1u);
    SignalServer(SIGCONT);
    ASSERT_TRUE(CutNotification(demo));
    ASSERT_TRUE(service.server.sendControl("sb-drop " + kDemo.toLatin1() + " abort"));
    ASSERT_TRUE(WaitUntil([&] { return !conversation->HasSwitchboard(); }, 10000));

    Say(*mine, QStringLiteral("끊긴 사이"));
    EXPECT_TRUE(Shown(*mine).contains(QStringLiteral("대화 상대가 들어오면 전송됩니다.")))
        << Shown(*mine).toStdString();
    EXPECT_TRUE(conversation->HasPendingMessages());

    Settings().Set(Key::kNsPort, service.server.dispatchPort());
    ASSERT_TRUE(WaitUntil(
        [&] {
            return Shown(*theirs).contains(QStringLiteral("끊긴 사이")) &&
                   !conversation->HasUndeliveredMessages();
        },
        30000))
        << Shown(*theirs).toStdString();
    EXPECT_EQ(Window(demo), mine);
    EXPECT_EQ(Shown(*theirs).count(QStringLiteral("멈춘 사이")), 1);
    EXPECT_EQ(Shown(*theirs).count(QStringLiteral("끊긴 사이")), 1);
    EXPECT_FALSE(Shown(*mine).contains(QStringLiteral("전하지 못했습니다")));
}

// The friend signs out in the middle of the conversation: typing calls them
// back, the call is refused (217), and the text sent is said to wait, not
// shown as sent; it reaches the friend once they are back.
TEST_F(ChatWindowEndToEndTest, ATextToAPartnerWhoLeftIsSaidToWaitAndArrivesWhenTheyAreBack) {
    CMainFrame& demo = NewFrame();
    CMainFrame& friendFrame = NewFrame();
    Talking(demo, friendFrame);
    CChatFrame* mine = Window(demo);
    Conversation* conversation = mine->GetConversation();

    friendFrame.OnCommand(32772);  // 로그아웃
    ASSERT_TRUE(
        WaitUntil([&] { return conversation->IsWaiting() && !Online(demo, kFriend); }, 10000));
    Press(&mine->InputPane(), Qt::Key_A, QStringLiteral("a"));
    Say(*mine, QStringLiteral("나간 뒤"));
    ASSERT_TRUE(WaitUntil(
        [&] { return Shown(*mine).contains(QStringLiteral("친구초대 오류가 발생하였습니다.")); },
        10000));
    EXPECT_TRUE(Shown(*mine).contains(QStringLiteral("보내지 못한 메세지 1개")))
        << Shown(*mine).toStdString();
    EXPECT_TRUE(conversation->HasPendingMessages());

    ASSERT_TRUE(SignIn(friendFrame, kFriend));
    ASSERT_TRUE(WaitUntil(
        [&] {
            return Window(friendFrame) &&
                   Shown(*Window(friendFrame)).contains(QStringLiteral("나간 뒤"));
        },
        15000));
    EXPECT_FALSE(conversation->HasPendingMessages());
}

}  // namespace
}  // namespace quillon::test
