// The conversation window on its own: a real Conversation (no switchboard,
// so it waits and queues), the window as its view, and recording owners for
// the conversation's owner and the window's hub.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QUrl>

#include "app/gui/DialogSeam.h"
#include "chat/CChatFrame.h"
#include "chat/ChatCommandIds.h"
#include "chat/ChatMenus.h"
#include "chat/FileLineText.h"
#include "chat/SpokenRichText.h"
#include "conv/Conversation.h"
#include "markup/gui/CRichView.h"
#include "net/PopupItem.h"
#include "tests/conv/ConversationFixture.h"
#include "tests/support/AccessibleTree.h"
#include "tests/support/ManualClock.h"
#include "tests/support/RecordingOwner.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/TestUtil.h"

namespace quillon::test {
namespace {

// Builds a real Conversation with one online participant and a CChatFrame as its view, both driven
// by a ManualClock, so timed behaviour moves only when a test advances clock.now. The hub answers
// kStat with online; every other query to the hub or the owner gets an empty QVariant. Message
// boxes never block: each records its text and default button and returns answer.
class ChatFrameTest : public SettingsFixture {
  protected:
    ChatFrameTest() {
        // The conversation's owner answers nothing, so only its recorded events matter.
        owner.answer = [](const UserEvent&) { return QVariant(); };
        hub.answer = [](const UserEvent& e) {
            return e.code() == CChatFrame::kStat ? QVariant::fromValue(Presence::kOnline)
                                                 : QVariant();
        };
        // The conversation is built before the frame, because the frame takes it by reference; the
        // destructor releases them in the reverse order for the same reason.
        conversation = std::make_unique<Conversation>(&owner, clock);
        conversation->SetRecorder(&recorder);
        conversation->SetOwnIdentity(QStringLiteral("me@quillon.test"), QStringLiteral("나"));
        conversation->AddParticipant(Participant{
            QStringLiteral("friend@quillon.test"), QStringLiteral("친구"), {}, Presence::kOnline});
        frame = std::make_unique<CChatFrame>(*conversation, &hub, nullptr, clock);
        // Shown, so the visibility, focus and layout checks see a real window.
        frame->show();
        SetMessageBoxAnswerer([this](const MessageBoxRequest& request) {
            questions << request.text;
            defaults << request.defaultButton;
            return answer;
        });
    }
    ~ChatFrameTest() override {
        SetMessageBoxAnswerer({});
        // The frame goes first, while the conversation it refers to still exists.
        frame.reset();
        conversation.reset();
    }

    // An incoming message record; the font name is given percent-encoded, with %20 for the space.
    MessageRecord From(const QString& account, const QString& name, const QString& text) {
        MessageRecord m;
        m.senderAccount = account;
        m.senderName = name;
        m.fontName = QStringLiteral("Nanum%20Gothic");
        m.text = text;
        return m;
    }
    // The display pane's plain text, in which every emoticon picture appears as one object
    // replacement character.
    QString Display() { return frame->DisplayPane().toPlainText(); }
    // Types as the keyboard does: one key event per character.
    void Type(const QString& text) {
        // Each character goes as Key_unknown with the character as its text, so the input pane
        // inserts it the way typed text arrives.
        for (const QChar c : text)
            Press(Qt::Key_unknown, Qt::NoModifier, QString(c));
    }
    void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        // Return carries a carriage return as its text, as a keyboard sends it; other keys carry
        // no text.
        const QString text = key == Qt::Key_Return ? QStringLiteral("\r") : QString();
        Press(key, mods, text);
    }
    void Press(int key, Qt::KeyboardModifiers mods, const QString& text) {
        QKeyEvent press(QEvent::KeyPress, key, mods, text);
        // Events go to the input pane directly rather than to the focus widget, so the helpers
        // work whether or not the window is active.
        QCoreApplication::sendEvent(&frame->InputPane(), &press);
        QKeyEvent release(QEvent::KeyRelease, key, mods, text);
        QCoreApplication::sendEvent(&frame->InputPane(), &release);
    }

    ManualClock clock;
    RecordingOwner owner;
    RecordingOwner hub;
    RecordingRecorder recorder;
    std::unique_ptr<Conversation> conversation;
    std::unique_ptr<CChatFrame> frame;
    QStringList questions;
    QList<QMessageBox::StandardButton> defaults;
    // The button every message box returns; No by default, so a question keeps the window open
    // unless a test changes it.
    QMessageBox::StandardButton answer = QMessageBox::No;
};

TEST_F(ChatFrameTest, EnterSendsShiftEnterBreaksAndEmptyInputSendsNothing) {
    // Return on empty input queues nothing, leaves the input empty and adds no sender line.
    Key(Qt::Key_Return);
    EXPECT_FALSE(conversation->HasPendingMessages());
    EXPECT_EQ(frame->InputPane().toPlainText(), QString());
    EXPECT_FALSE(Display().contains(QStringLiteral("님의 말:")));

    Type(QStringLiteral("첫 줄"));
    // Shift+Return inserts a line break in the input instead of sending.
    Key(Qt::Key_Return, Qt::ShiftModifier);
    Type(QStringLiteral("둘째 줄"));
    EXPECT_EQ(frame->InputPane().toPlainText(), QStringLiteral("첫 줄\n둘째 줄"));
    EXPECT_FALSE(conversation->HasPendingMessages());

    // Nobody is present: the text is shown at once and queued.
    Key(Qt::Key_S, Qt::AltModifier);
    // Alt+S sends as Return does and clears the input; the two lines stay in one queued message.
    EXPECT_EQ(frame->InputPane().toPlainText(), QString());
    ASSERT_EQ(conversation->PendingMessages().size(), 1u);
    EXPECT_EQ(conversation->PendingMessages().front().text, QStringLiteral("첫 줄\n둘째 줄"));
    EXPECT_TRUE(Display().contains(QStringLiteral("나님의 말:\n첫 줄\n둘째 줄")));
    // The shown message went to the log, named after the conversation, by
    // the conversation itself: the window sends nothing for it.
    ASSERT_EQ(recorder.records.size(), 1u);
    EXPECT_EQ(recorder.records[0].spare, QStringLiteral("friend@quillon.test"));
    EXPECT_EQ(recorder.records[0].text, QStringLiteral("첫 줄\n둘째 줄"));
    // The hub saw no LOG event, so the message is not logged a second time.
    EXPECT_EQ(hub.count(EV("LOG")), 0);
}

TEST_F(ChatFrameTest, AnActivatedWindowTakesTypingInItsInputAndTabSkipsTheOneLinePanes) {
    frame->activateWindow();
    // The window is activated both ways, and the test waits until it really is active before
    // checking where focus went.
    QApplication::setActiveWindow(frame.get());
    ASSERT_TRUE(WaitUntil([&] { return frame->isActiveWindow(); }));
    // Activation puts the focus in the input pane.
    EXPECT_EQ(QApplication::focusWidget(), &frame->InputPane());

    // Tab walks the window's controls and back, never resting on the header
    // or the status line (nor on the read-only log of the conversation).
    for (int i = 0; i < 8; ++i) {
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        // Each Tab goes to whatever holds the focus at that moment, so the loop follows the chain
        // from control to control.
        QCoreApplication::sendEvent(QApplication::focusWidget(), &tab);
        const QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        EXPECT_NE(focused->objectName(), "header");
        EXPECT_NE(focused->objectName(), "status");
        EXPECT_NE(focused, &frame->DisplayPane());
    }
}

TEST_F(ChatFrameTest, CtrlEnterBreaksTheLineAsShiftEnterDoes) {
    Type(QStringLiteral("위"));
    Key(Qt::Key_Return, Qt::ControlModifier);
    Type(QStringLiteral("아래"));
    // Ctrl with Return and Ctrl with keypad Enter both break the line: two breaks leave a trailing
    // newline and nothing is queued.
    Key(Qt::Key_Enter, Qt::ControlModifier);
    EXPECT_EQ(frame->InputPane().toPlainText(), QStringLiteral("위\n아래\n"));
    EXPECT_FALSE(conversation->HasPendingMessages());
}

TEST_F(ChatFrameTest, EscapeHidesThePaletteThenAsksAboutPendingMessages) {
    // F2 shows the palette in place of the display pane.
    Key(Qt::Key_F2);
    EXPECT_TRUE(frame->IsPaletteShown());
    EXPECT_TRUE(frame->PalettePane().isVisible());
    EXPECT_FALSE(frame->DisplayPane().isVisible());
    // With the palette open, Escape only closes the palette: no question is asked and the window
    // stays.
    Key(Qt::Key_Escape);
    EXPECT_FALSE(frame->IsPaletteShown());
    EXPECT_TRUE(frame->DisplayPane().isVisible());
    EXPECT_TRUE(questions.isEmpty());

    Type(QStringLiteral("대기"));
    Key(Qt::Key_Return);
    ASSERT_TRUE(conversation->HasPendingMessages());
    answer = QMessageBox::No;
    // With a message queued, Escape asks first; answered No, the window stays and the hub gets no
    // kClosing.
    Key(Qt::Key_Escape);
    ASSERT_EQ(questions.size(), 1);
    EXPECT_EQ(questions[0],
              QStringLiteral("미 송신 메세지가 있습니다.\n\n대화창을 닫으시겠습니까?"));
    // No is the question's default button.
    EXPECT_EQ(defaults[0], QMessageBox::No);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(hub.count(CChatFrame::kClosing), 0);

    // Answered Yes, the window hides and the hub is told once.
    answer = QMessageBox::Yes;
    Key(Qt::Key_Escape);
    EXPECT_FALSE(frame->isVisible());
    EXPECT_EQ(hub.count(CChatFrame::kClosing), 1);
}

TEST_F(ChatFrameTest, EscapeWithoutPendingMessagesClosesWithoutAsking) {
    Key(Qt::Key_Escape);
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_FALSE(frame->isVisible());
    EXPECT_EQ(hub.count(CChatFrame::kClosing), 1);
}

TEST_F(ChatFrameTest, FunctionKeysToggleThePaletteAndTheFrame) {
    Key(Qt::Key_F2);
    EXPECT_TRUE(frame->IsPaletteShown());
    Key(Qt::Key_F2);
    EXPECT_FALSE(frame->IsPaletteShown());
    // Without the emoticon palette setting F2 opens nothing.
    Settings().Set(Key::kEmoticon, 0);
    Key(Qt::Key_F2);
    EXPECT_FALSE(frame->IsPaletteShown());

    ASSERT_TRUE(frame->IsFrameShown());
    EXPECT_TRUE(frame->menuBar()->isVisible());
    // F11 hides the caption and the menu, stores 0 in kChatFrame and gives the window a mask;
    // pressing it again shows both and clears the mask.
    Key(Qt::Key_F11);
    EXPECT_FALSE(frame->IsFrameShown());
    EXPECT_FALSE(frame->menuBar()->isVisible());
    EXPECT_EQ(Settings().Get(Key::kChatFrame), 0);
    EXPECT_FALSE(frame->mask().isEmpty());
    Key(Qt::Key_F11);
    EXPECT_TRUE(frame->IsFrameShown());
    EXPECT_TRUE(frame->menuBar()->isVisible());
    EXPECT_TRUE(frame->mask().isEmpty());
}

TEST_F(ChatFrameTest, ClickingAPaletteEmoticonTypesItsCode) {
    Key(Qt::Key_F2);
    CRichView& palette = frame->PalettePane();
    // The first picture after the prompt line is cell 0, ":-)".
    const int prompt = QStringLiteral("보내실 이모티콘을 클릭하세요\n").size();
    CRichLink* link = palette.LinkAt(prompt);
    ASSERT_NE(link, nullptr);
    // Clicking the one-character span of that picture types its code into the input.
    link->OnClick(prompt, prompt + 1);
    EXPECT_EQ(frame->InputPane().toPlainText(), QStringLiteral(":-)"));
}

// Two messages in a row from one sender: the name line once, or every time.
TEST_F(ChatFrameTest, RepeatedSenderNameFollowsUserSkip) {
    struct Case {
        int userSkip;
        int nameLines;
    };
    // kUserSkip 0 shows the name line once for messages in a row from one sender, and 1 repeats it
    // for each. Each case uses its own account, so the last sender of the previous case is never
    // the same one.
    for (const Case c : {Case{0, 1}, Case{1, 2}}) {
        SCOPED_TRACE(c.userSkip);
        Settings().Set(Key::kUserSkip, c.userSkip);
        // Clearing the display first makes the name-line count per case independent of earlier
        // output.
        frame->OnCommand(ChatCmd::kClearDisplay);
        const QString account = QStringLiteral("friend%1@quillon.test").arg(c.userSkip);
        frame->OnMessage(From(account, QStringLiteral("친구"), QStringLiteral("하나")));
        frame->OnMessage(From(account, QStringLiteral("친구"), QStringLiteral("둘")));
        EXPECT_EQ(Display().count(QStringLiteral("친구님의 말:")), c.nameLines);
        // With one name line the texts follow each other; with two, a name line stands between
        // them, so either ending is accepted.
        EXPECT_TRUE(Display().endsWith(QStringLiteral("하나\n둘")) ||
                    Display().endsWith(QStringLiteral("둘")));
    }
    // Another sender always brings its name.
    Settings().Set(Key::kUserSkip, 0);
    frame->OnCommand(ChatCmd::kClearDisplay);
    // a, b, a: each change of sender brings a name line, so three in all even with kUserSkip at 0.
    frame->OnMessage(From("a@quillon.test", "가", "1"));
    frame->OnMessage(From("b@quillon.test", "나", "2"));
    frame->OnMessage(From("a@quillon.test", "가", "3"));
    EXPECT_EQ(Display().count(QStringLiteral("님의 말:")), 3);
}

TEST_F(ChatFrameTest, SameNameCommandTogglesUserSkipBack) {
    // kSameName flips kUserSkip between 0 and 1, and a second use restores the first value.
    frame->OnCommand(ChatCmd::kSameName);
    EXPECT_EQ(Settings().Get(Key::kUserSkip), 1);
    frame->OnCommand(ChatCmd::kSameName);
    EXPECT_EQ(Settings().Get(Key::kUserSkip), 0);
}

TEST_F(ChatFrameTest, EmoticonsInAMessageBecomePictures) {
    // :) and (H) become pictures; ;) stays as text, and so does a trailing colon with nothing
    // after it.
    frame->OnMessage(From("friend@quillon.test", "친구", QStringLiteral("안녕 :) (H) ;) 끝:")));
    const QString shown = Display();
    // The codes are pictures (one object character each); ;) is no short form.
    EXPECT_FALSE(shown.contains(QStringLiteral(":)")));
    EXPECT_FALSE(shown.contains(QStringLiteral("(H)")));
    EXPECT_TRUE(shown.contains(QStringLiteral(";)")));
    EXPECT_TRUE(shown.endsWith(QStringLiteral("끝:")));
    // Exactly two object characters, one for each code recognised.
    EXPECT_EQ(shown.count(QChar::ObjectReplacementCharacter), 2);

    // With kEmoticonUse at 0 the codes stay as text.
    Settings().Set(Key::kEmoticonUse, 0);
    frame->OnMessage(From("friend@quillon.test", "친구", QStringLiteral("그대로 :)")));
    EXPECT_TRUE(Display().endsWith(QStringLiteral("그대로 :)")));
}

TEST_F(ChatFrameTest, FileLineSizes) {
    struct Case {
        qint64 bytes;
        const char16_t* text;
    };
    // Below 1048576 bytes the size is in KB rounded up: 1 and 1023 bytes both give 1KB, 1536 gives
    // 2KB, and 1048575 gives 1024KB. From 1048576 bytes on it is MB with two decimals, so 5.5
    // times 1048576 gives 5.50MB.
    const Case cases[] = {
        {1, u" (1KB)을 보내려고 합니다."},
        {1023, u" (1KB)을 보내려고 합니다."},
        {1536, u" (2KB)을 보내려고 합니다."},
        {1048575, u" (1024KB)을 보내려고 합니다."},
        {1048576, u" (1.00MB)을 보내려고 합니다."},
        {5 * 1048576 + 524288, u" (5.50MB)을 보내려고 합니다."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OfferSizeText(c.bytes), QString::fromUtf16(c.text)) << c.bytes;
    // Progress is done over total as a percentage: 50 of 200 gives 25%, and a total of 0 gives
    // 100% rather than a division by zero.
    EXPECT_EQ(ProgressText(50, 200, QStringLiteral("a.txt")), QStringLiteral("25% - a.txt"));
    EXPECT_EQ(ProgressText(10, 0, QStringLiteral("empty")), QStringLiteral("100% - empty"));
}

TEST_F(ChatFrameTest, StatusNoticeGivesWayToTheLastMessageLineAfterThreeSeconds) {
    frame->OnMessage(From("friend@quillon.test", "친구", "hi"));
    // An incoming message sets the status line to a time starting with 오전 or 오후, followed by a
    // received marker; this line is what the status returns to.
    const QString lastLine = frame->StatusPane().toPlainText();
    EXPECT_TRUE(lastLine.endsWith(QStringLiteral(" 메세지 수신"))) << lastLine.toStdString();
    EXPECT_TRUE(lastLine.startsWith(QStringLiteral("오전")) ||
                lastLine.startsWith(QStringLiteral("오후")));

    frame->OnStatus(ConversationView::StatusKind::kTyping,
                    QStringLiteral(" 친구 님이 메세지 입력중 입니다."));
    EXPECT_TRUE(frame->StatusPane().toPlainText().contains(QStringLiteral("메세지 입력중")));
    // The typing notice lasts exactly 3000 ms on the manual clock: still shown at +3000, and at
    // +3001 the next timer tick brings the last message line back.
    clock.now += 3000;
    frame->OnTimer();
    EXPECT_TRUE(frame->StatusPane().toPlainText().contains(QStringLiteral("메세지 입력중")));
    clock.now += 1;
    frame->OnTimer();
    EXPECT_EQ(frame->StatusPane().toPlainText(), lastLine);
}

TEST_F(ChatFrameTest, ErrorNoticesSayWhatIsStillQueued) {
    // One unsent message is queued before the errors arrive, so each notice reports a count of
    // one.
    Type(QStringLiteral("안 간 말"));
    Key(Qt::Key_Return);
    struct Case {
        EventCode error;
        const char16_t* notice;
    };
    const Case cases[] = {
        {EV("913"), u"오프라인 상태에서 친구초대 오류가 발생하였습니다."},
        {EV("217"), u"친구초대 오류가 발생하였습니다."},
        {EV("800"), u"채팅방 생성 오류가 발생하였습니다."},
    };
    for (const Case& c : cases) {
        frame->OnCommand(ChatCmd::kClearDisplay);
        // As the switchboard or the service reports it to the conversation.
        SendUserEvent(conversation.get(), c.error, QString());
        // Each error code brings its own notice text, and the count of queued messages follows
        // whichever error it was.
        EXPECT_TRUE(Display().contains(QString::fromUtf16(c.notice))) << Display().toStdString();
        EXPECT_TRUE(Display().contains(QStringLiteral("보내지 못한 메세지 1개")));
    }
}

TEST_F(ChatFrameTest, HeaderNamesTheParticipantAndCutsALongName) {
    // The header shows the name, then the account in angle brackets on a second line.
    EXPECT_EQ(frame->HeaderPane().toPlainText(), QStringLiteral("친구\n<friend@quillon.test>"));
    Participant busy{
        QStringLiteral("friend@quillon.test"), QString(200, QChar(u'가')), {}, Presence::kBusy};
    conversation->AddParticipant(busy);
    frame->OnParticipantChanged(busy);
    // A 200-character name is cut on the first line to under 100 characters, ending in an
    // ellipsis.
    const QString first = frame->HeaderPane().toPlainText().section('\n', 0, 0);
    EXPECT_TRUE(first.endsWith(QStringLiteral("...")));
    EXPECT_LT(first.size(), 100);
    // With a second participant the header ends with the number of participants instead.
    conversation->AddParticipant(
        Participant{QStringLiteral("z@quillon.test"), "Z", {}, Presence::kOnline});
    frame->OnParticipantChanged(busy);
    EXPECT_TRUE(frame->HeaderPane().toPlainText().endsWith(QStringLiteral("2 명")));
}

TEST_F(ChatFrameTest, SplitIsClampedWhenRead) {
    // ClampedSplit(value, height) raises values below 25 to 25 and lowers values above an upper
    // bound that follows the height: 155 at 300 and 5 at 150, that is, height minus 145 in both
    // cases. 100 at 300 lies between the bounds and stays.
    EXPECT_EQ(CChatFrame::ClampedSplit(10, 300), 25);
    EXPECT_EQ(CChatFrame::ClampedSplit(500, 300), 155);
    EXPECT_EQ(CChatFrame::ClampedSplit(100, 300), 100);
    // The upper bound wins over the lower.
    EXPECT_EQ(CChatFrame::ClampedSplit(10, 150), 5);
}

TEST_F(ChatFrameTest, MenuStatesFollowTheSettings) {
    QMenu menu;
    QAction save(QStringLiteral("x"));
    // kSaveFolder is enabled only while kChatSave is set.
    frame->UpdateCommandUi(ChatCmd::kSaveFolder, save);
    EXPECT_FALSE(save.isEnabled());
    Settings().Set(Key::kChatSave, 1);
    frame->UpdateCommandUi(ChatCmd::kSaveFolder, save);
    EXPECT_TRUE(save.isEnabled());

    QAction same(QStringLiteral("y"));
    frame->UpdateCommandUi(ChatCmd::kSameName, same);
    // With the fixture's settings, the same-name entry is reported as checked.
    EXPECT_TRUE(same.isChecked());
    QAction palette(QStringLiteral("z"));
    Key(Qt::Key_F2);
    // While the palette is shown, its menu entry is disabled.
    frame->UpdateCommandUi(ChatCmd::kEmoticons, palette);
    EXPECT_FALSE(palette.isEnabled());

    std::vector<int> forwarded;
    // View-logs and file-folder are passed to the forwarder, in the order they were given.
    frame->SetCommandForwarder([&](int command) { forwarded.push_back(command); });
    frame->OnCommand(ChatCmd::kViewLogs);
    frame->OnCommand(ChatCmd::kFileFolder);
    EXPECT_EQ(forwarded, (std::vector<int>{ChatCmd::kViewLogs, ChatCmd::kFileFolder}));
}

TEST_F(ChatFrameTest, LongTextIsShownOnceAsTyped) {
    // 2,500 Korean characters: the conversation cuts them into several
    // messages; the window shows one.
    const QString text(2500, QChar(u'한'));
    frame->InputPane().setPlainText(text);
    // The conversation splits the 2,500 characters into several pending messages, but the display
    // and the recorder each get the text once, whole.
    frame->SendInput();
    ASSERT_GT(conversation->PendingMessages().size(), 1u);
    EXPECT_EQ(Display().count(QStringLiteral("님의 말:")), 1);
    EXPECT_TRUE(Display().endsWith(QStringLiteral("\n") + text));
    ASSERT_EQ(recorder.records.size(), 1u);
    EXPECT_EQ(recorder.records[0].text, text);
}

}  // namespace
}  // namespace quillon::test

namespace quillon::test {
namespace {

TEST_F(ChatFrameTest, DroppedFilesAreOfferedWithAWithdrawLink) {
    QTemporaryDir dir;
    // A non-ASCII file name, so the local-file URL has to carry it through the drop unchanged.
    const QString path = dir.filePath(QStringLiteral("보고서.txt"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("hello");
    }
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(path)});
    // As the desktop drops: the window takes the drag first, then the drop.
    QDragEnterEvent enter(QPoint(50, 100), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(frame.get(), &enter);
    // The window accepts the drag enter for a local-file URL.
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(50, 100), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(frame.get(), &drop);
    // The file-type picture stands before the name.
    EXPECT_TRUE(Display().contains(
        QStringLiteral("친구님의 \uFFFC보고서.txt 수신 대기 중 입니다.\n[취소]")))
        << Display().toStdString();
    // The drop starts exactly one transfer in the conversation.
    ASSERT_EQ(conversation->Transfers().size(), 1u);
    // Withdrawing replaces the link and tells the file server the offer is gone.
    const QTextCursor cancel = frame->DisplayPane().document()->find(QStringLiteral("[취소]"));
    CRichLink* link = frame->DisplayPane().LinkAt(cancel.selectionStart());
    ASSERT_NE(link, nullptr);
    // The click replaces the link with the withdrawn marker and reports kTransferDone to the
    // conversation's owner once.
    link->OnClick(cancel.selectionStart(), cancel.selectionEnd());
    EXPECT_TRUE(Display().endsWith(QStringLiteral("[송신취소]\n"))) << Display().toStdString();
    EXPECT_EQ(owner.count(Conversation::kTransferDone), 1);
}

}  // namespace
}  // namespace quillon::test

namespace quillon::test {
namespace {

// The name line sits at the small margin, the text at the large one, for the
// first message of a window as for later ones.
TEST_F(ChatFrameTest, MessageTextIsIndentedBeyondTheNameLine) {
    // The left margin of the block holding text, or -1 when the text is absent, which then fails
    // the comparisons below.
    auto marginOf = [&](const QString& text) {
        const QTextCursor found = frame->DisplayPane().document()->find(text);
        return found.isNull() ? -1.0 : found.block().blockFormat().leftMargin();
    };
    frame->OnMessage(From("friend@quillon.test", "친구", QStringLiteral("첫 메세지")));
    frame->OnOwnMessage(From("me@quillon.test", "나", QStringLiteral("답장")));
    frame->OnMessage(From("friend@quillon.test", "친구", QStringLiteral("또 왔어요 :)")));
    // A file line after a message leaves the message where it was.
    CFileTrans offer;
    offer.fileName = QStringLiteral("a.txt");
    offer.fileSize = 10;
    frame->OnOwnFileOffered(offer);
    // The name line's margin is positive, and every message text sits further right: the first,
    // the own reply and the later one alike.
    const double name = marginOf(QStringLiteral("친구님의 말:"));
    EXPECT_GT(name, 0);
    for (const QString& text :
         {QStringLiteral("첫 메세지"), QStringLiteral("답장"), QStringLiteral("또 왔어요")})
        EXPECT_GT(marginOf(text), name) << text.toStdString();
}

TEST_F(ChatFrameTest, AMessageToAHiddenWindowPopsUpAndThePopUpOpensOrClosesIt) {
    // kIsOpen is answered with this frame, which the pop-up's clicks act on below.
    hub.answer = [this](const UserEvent& e) {
        if (e.code() == CChatFrame::kStat)
            return QVariant::fromValue(Presence::kOnline);
        if (e.code() == CChatFrame::kIsOpen)
            return QVariant::fromValue<QObject*>(frame.get());
        return QVariant();
    };
    frame->hide();
    // A message to a hidden window raises a kAlarm event whose object is a PopupItem holding the
    // sender's name, a blank line and the text.
    frame->OnMessage(From("friend@quillon.test", "친구", "안녕"));
    ASSERT_TRUE(hub.waitFor(CChatFrame::kAlarm));
    auto* popup = dynamic_cast<PopupItem*>(hub.find(CChatFrame::kAlarm)->object.get());
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->Text(), "친구\n\n안녕");

    // The first click shows the window unminimised; a second click hides it again.
    popup->Click();
    EXPECT_TRUE(frame->isVisible());
    EXPECT_FALSE(frame->isMinimized());
    popup->SecondClick();
    EXPECT_FALSE(frame->isVisible());
}

TEST_F(ChatFrameTest, ATextTheSwitchboardRefusesIsNamedAndAnUnacknowledgedOneIsAskedAbout) {
    ScriptedServer server;
    // The referral makes the conversation connect to the scripted server and send USR. The server
    // confirms, then sends JOI with the friend's percent-encoded name, which ends the waiting.
    ASSERT_TRUE(
        conversation->OnReferral(QStringLiteral("127.0.0.1:%1 CKI 1.2").arg(server.port())));
    ASSERT_TRUE(server.waitForTail(0, "USR 0 me@quillon.test 1.2\r\n"));
    server.send(0, "USR 0 OK me@quillon.test x\r\nJOI friend@quillon.test %EC%B9%9C%EA%B5%AC\r\n");
    ASSERT_TRUE(WaitUntil([&] { return !conversation->IsWaiting(); }));

    Type(QStringLiteral("첫 메세지"));
    Key(Qt::Key_Return);
    Type(QStringLiteral("둘째"));
    Key(Qt::Key_Return);
    // The transaction ids of the two texts, as they went out.
    QList<QByteArray> texts;
    // Texts go out as MSG lines with acknowledgement mode A, with the transaction id as the second
    // field; the server's buffer is rescanned until both are there.
    ASSERT_TRUE(WaitUntil([&] {
        texts.clear();
        for (const QByteArray& line : server.received(0).split('\n'))
            if (line.startsWith("MSG ") && line.split(' ').value(2) == "A")
                texts << line.split(' ').value(1);
        return texts.size() == 2;
    }));
    EXPECT_FALSE(Display().contains(QStringLiteral("전하지 못했습니다")));

    // A NAK for the first id names that text in the display; the second text is not named.
    server.send(0, "NAK " + texts[0] + "\r\n");
    ASSERT_TRUE(WaitUntil([&] {
        return Display().contains(QStringLiteral("다음 메세지를 전하지 못했습니다: 첫 메세지"));
    }));
    EXPECT_FALSE(Display().contains(QStringLiteral("전하지 못했습니다: 둘째")));

    // Nothing is queued, but the second text is not acknowledged yet.
    EXPECT_FALSE(conversation->HasPendingMessages());
    // Nothing is queued, but the second text is still unacknowledged, so Escape asks; answer is
    // still No, so the window stays.
    Key(Qt::Key_Escape);
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(frame->isVisible());

    // After the ACK nothing is undelivered, and Escape closes without another question.
    server.send(0, "ACK " + texts[1] + "\r\n");
    ASSERT_TRUE(WaitUntil([&] { return !conversation->HasUndeliveredMessages(); }));
    Key(Qt::Key_Escape);
    EXPECT_EQ(questions.size(), 1);
    EXPECT_FALSE(frame->isVisible());
}

}  // namespace
}  // namespace quillon::test

namespace quillon::test {
namespace {

// ---- the window on a person's desktop ------------------------------------------

TEST_F(ChatFrameTest, AWindowCreatedFramelessHasNoCaptionNorMenuFromTheStart) {
    // kChatFrame at 0 when the window is built makes it frameless from the start, in the state F11
    // leaves a window in.
    Settings().Set(Key::kChatFrame, 0);
    CChatFrame frameless(*conversation, &hub, nullptr, clock);
    frameless.show();
    EXPECT_FALSE(frameless.IsFrameShown());
    // As F11 would make it: no window manager caption or border either.
    EXPECT_TRUE(frameless.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_FALSE(frameless.menuBar()->isVisible());
    EXPECT_FALSE(frameless.mask().isEmpty());
    // Makes the fixture's frame the conversation's view again before the local window is
    // destroyed.
    conversation->SetView(frame.get());
}

TEST_F(ChatFrameTest, HidingOrShowingTheMenuLaysThePanesOutAgain) {
    frame->resize(260, 360);
    // Two rounds of kHideMenu: the first hides the menu, the second shows it again.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "menu hidden" : "menu shown again");
        const bool menuBefore = frame->menuBar()->isVisible();
        const QWidget* client = frame->centralWidget();
        const int heightBefore = client->height();
        frame->OnCommand(ChatCmd::kHideMenu);
        ASSERT_NE(frame->menuBar()->isVisible(), menuBefore);
        // The client area changes height, the window does not, once the
        // window's layout runs.
        ASSERT_TRUE(WaitUntil([&] { return client->height() != heightBefore; }));
        // One more pass lets the layout finish before the panes are compared with LayoutFor.
        QCoreApplication::processEvents();
        const CChatFrame::Layout want = frame->LayoutFor(client->size());
        EXPECT_EQ(frame->InputPane().geometry(), want.input);
        EXPECT_EQ(frame->DisplayPane().geometry(), want.display);
        // The status line stays below the input box, inside the client area.
        EXPECT_GT(frame->StatusPane().geometry().top(), frame->InputPane().geometry().bottom());
        EXPECT_LE(frame->StatusPane().geometry().bottom(), client->height());
    }
}

TEST_F(ChatFrameTest, ThePaletteAlwaysOpensAtItsTop) {
    frame->resize(200, 300);
    Key(Qt::Key_F2);
    QScrollBar* bar = frame->PalettePane().verticalScrollBar();
    // Waits until the palette's content is taller than the 200x300 window, so the scroll bar has a
    // range to test.
    ASSERT_TRUE(WaitUntil([&] { return bar->maximum() > 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->value(), 0);
    // Left scrolled down, it opens at the top again.
    bar->setValue(bar->maximum());
    Key(Qt::Key_F2);
    Key(Qt::Key_F2);
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->value(), 0);
}

TEST_F(ChatFrameTest, ARefusedOwnOfferNamesWhomItWasOfferedTo) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("사진.png"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("png");
    }
    // DropFiles offers the file directly, without drag events.
    frame->DropFiles({path});
    ASSERT_EQ(conversation->Transfers().size(), 1u);
    const CFileTrans& offer = *conversation->Transfers().front();
    // Nobody accepted it, so the offer knows no peer account yet.
    ASSERT_TRUE(offer.peerAccount.isEmpty());
    // The offer has no peer account, so the refusal line names the conversation's participant.
    frame->OnTransferCancelled(offer);
    EXPECT_TRUE(
        Display().contains(QStringLiteral("\n친구님이 \uFFFC사진.png전송을 취소 하셨습니다.\n")))
        << Display().toStdString();
}

// Names of the menus carry no key text: screen readers read the name, the
// menu shows the key in its own column.
TEST_F(ChatFrameTest, MenuEntriesKeepTheirKeysOutOfTheirNames) {
    // A ChatMenus with no-op callbacks builds the three panes' context menus, which are checked
    // together with the menu bar's menus.
    ChatMenus menus([](int) {}, [](int, QAction&) {});
    QList<QMenu*> all = frame->menuBar()->findChildren<QMenu*>();
    std::vector<std::unique_ptr<QMenu>> context;
    for (ChatMenus::Pane pane :
         {ChatMenus::Pane::kHeader, ChatMenus::Pane::kDisplay, ChatMenus::Pane::kInput}) {
        context.push_back(std::make_unique<QMenu>());
        menus.FillContext(*context.back(), pane);
        all << context.back().get();
    }
    QMap<int, QKeySequence> keys;
    for (QMenu* menu : all) {
        // Names are read through the accessibility interface, which is what a screen reader
        // announces; a tab or a key name at the end would be read out with the name.
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(menu);
        ASSERT_NE(node, nullptr);
        for (int i = 0; i < node->childCount(); ++i) {
            QAccessibleInterface* item = node->child(i);
            const QString name = item->text(QAccessible::Name);
            SCOPED_TRACE(name.toStdString());
            EXPECT_FALSE(name.contains(u'\t'));
            for (const char* key : {"F2", "F3", "F11", "ESC"})
                EXPECT_FALSE(name.endsWith(QLatin1String(key)));
        }
        for (QAction* action : menu->actions())
            if (!action->shortcut().isEmpty())
                keys[action->data().toInt()] = action->shortcut();
    }
    EXPECT_EQ(keys.value(ChatCmd::kHideFrame), QKeySequence(Qt::Key_F11));
    EXPECT_EQ(keys.value(ChatCmd::kEmoticons), QKeySequence(Qt::Key_F2));
    EXPECT_EQ(keys.value(ChatCmd::kInvite), QKeySequence(Qt::Key_F3));
    EXPECT_EQ(keys.value(ChatCmd::kClose), QKeySequence(Qt::Key_Escape));
}

TEST_F(ChatFrameTest, EveryPaneAndControlHasANameForScreenReaders) {
    int seen = 0;
    // Lists interactive nodes that have no accessible name, and counts in seen every node it
    // checked.
    const QStringList unnamed = UnnamedInteractiveNodes(frame.get(), &seen);
    EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(QLatin1Char('\n')).toStdString();
    EXPECT_GE(seen, 4);  // the menu bar's entries, the display and the input at least
    EXPECT_EQ(frame->InputPane().accessibleName(), QStringLiteral("보낼 메세지"));
    EXPECT_EQ(frame->DisplayPane().accessibleName(), QStringLiteral("대화 내용"));
    for (CRichView* pane : {&frame->HeaderPane(), &frame->StatusPane(), &frame->PalettePane()})
        EXPECT_FALSE(pane->accessibleName().isEmpty()) << pane->objectName().toStdString();
}

TEST_F(ChatFrameTest, PageKeysInTheInputScrollTheConversation) {
    frame->resize(200, 300);
    // Forty messages overflow the 300-pixel window, so the display can scroll and stays at its
    // bottom.
    for (int i = 0; i < 40; ++i)
        frame->OnMessage(From(QStringLiteral("friend@quillon.test"), QStringLiteral("친구"),
                              QStringLiteral("줄 %1").arg(i)));
    QScrollBar* bar = frame->DisplayPane().verticalScrollBar();
    ASSERT_TRUE(WaitUntil([&] { return bar->maximum() > 0 && bar->value() == bar->maximum(); }));
    Type(QStringLiteral("쓰던 글"));
    // Page keys typed in the input scroll the display by a page and leave the typed text
    // untouched.
    Key(Qt::Key_PageUp);
    EXPECT_LT(bar->value(), bar->maximum());
    Key(Qt::Key_PageDown);
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_EQ(frame->InputPane().toPlainText(), QStringLiteral("쓰던 글"));
}

// The one-line panes hold their text whole, a 16-pixel picture standing on
// the text's baseline included, at the usual font and at a large one.
TEST_F(ChatFrameTest, HeaderAndStatusLineHoldTheirTextWholeAtEveryFontSize) {
    for (const int points : {9, 14}) {
        SCOPED_TRACE(points);
        for (CRichView* pane : {&frame->HeaderPane(), &frame->StatusPane()}) {
            QFont font = pane->font();
            font.setPointSize(points);
            pane->setFont(font);
        }
        // Adding the point size to the height gives each round a different size, so the resize
        // really happens.
        frame->resize(220, 320 + points);  // lays the panes out again
        // Both panes get fresh text at the new font before they are measured.
        frame->OnStatus(ConversationView::StatusKind::kEntered,
                        QStringLiteral(" 친구 님이 입장하셨습니다."));
        frame->OnParticipantChanged(*conversation->FirstParticipant());
        for (CRichView* pane : {&frame->HeaderPane(), &frame->StatusPane()}) {
            SCOPED_TRACE(pane->objectName().toStdString());
            pane->Flush();
            // After a flush, the document must fit the viewport's height, with half a pixel
            // allowed for rounding.
            EXPECT_LE(pane->document()->size().height(), pane->viewport()->height() + 0.5);
        }
        // The panes still follow each other top to bottom without overlap.
        const CChatFrame::Layout layout = frame->LayoutFor(frame->centralWidget()->size());
        EXPECT_LT(layout.header.bottom(), layout.display.top());
        EXPECT_LT(layout.display.bottom(), layout.input.top());
        EXPECT_LT(layout.input.bottom(), layout.status.top());
    }
}

}  // namespace
}  // namespace quillon::test

namespace quillon::test {
namespace {

// A screen reader reads an emoticon as the code the sender typed, through
// the pane's accessible text, with offsets that walk the spoken text.
TEST_F(ChatFrameTest, EmoticonsAreReadAsTheirCodes) {
    frame->OnMessage(From(QStringLiteral("friend@quillon.test"), QStringLiteral("친구"),
                          QStringLiteral("좋아 :) (h) 끝")));
    CRichView& display = frame->DisplayPane();
    display.Flush();
    // In the plain text each code is one object character.
    ASSERT_TRUE(display.toPlainText().contains(QStringLiteral("좋아 \uFFFC \uFFFC 끝")));
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(&display);
    ASSERT_NE(node, nullptr);
    QAccessibleTextInterface* text = node->textInterface();
    ASSERT_NE(text, nullptr);
    // The accessible text puts each picture's code back in place, so offsets through this
    // interface count spoken characters, not pane positions.
    const QString spoken = text->text(0, text->characterCount());
    EXPECT_TRUE(spoken.contains(QStringLiteral("좋아 :) (h) 끝"))) << spoken.toStdString();
    EXPECT_FALSE(spoken.contains(QChar::ObjectReplacementCharacter));
    EXPECT_EQ(node->text(QAccessible::Value), spoken);
    // The line that holds the emoticons, read by line.
    int start = 0;
    int end = 0;
    // An offset in the spoken text, not in the pane.
    const int at = int(spoken.indexOf(QStringLiteral("(h)")));
    EXPECT_EQ(text->textAtOffset(at, QAccessible::LineBoundary, &start, &end).trimmed(),
              QStringLiteral("좋아 :) (h) 끝"));
    // A selection made through it covers the same characters in the pane.
    text->setSelection(0, at, at + 3);
    int from = 0;
    int to = 0;
    text->selection(0, &from, &to);
    EXPECT_EQ(spoken.mid(from, to - from), QStringLiteral("(h)"));
    EXPECT_EQ(display.textCursor().selectedText(), QString(QChar::ObjectReplacementCharacter));
    // The palette's pictures are read as their codes too.
    EXPECT_TRUE(SpokenText(frame->PalettePane()).contains(QStringLiteral(":-) (H)")) ||
                SpokenText(frame->PalettePane()).contains(QStringLiteral(":-)(H)")))
        << SpokenText(frame->PalettePane()).left(80).toStdString();
}

}  // namespace
}  // namespace quillon::test
