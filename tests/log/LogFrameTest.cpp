// The log window over the conversation log: what a record looks like in it,
// the files written, the missing-folder question, its commands and menu,
// closing, and the search.

#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTreeWidget>

#include "app/gui/DialogSeam.h"
#include "log/ConversationLog.h"
#include "log/LogWriter.h"
#include "log/gui/CLogFrame.h"
#include "markup/gui/CRichView.h"
#include "platform/AppPaths.h"
#include "platform/UserEvent.h"
#include "settings/SettingsStore.h"
#include "tests/support/TestUtil.h"

namespace quillon {
using test::ReadAll;
using test::WaitUntil;

namespace {

const QString kOwn = QStringLiteral("own@quillon.test");
const QString kPeer = QStringLiteral("peer@quillon.test");

// Every record from this helper has the same partner (spare is kPeer) and the same font, effects
// and colour; only the sender and text vary.
MessageRecord Said(const QString& text, const QString& account = kPeer,
                   const QString& name = QStringLiteral("피어")) {
    MessageRecord record;
    record.senderAccount = account;
    record.senderName = name;
    record.spare = kPeer;
    record.fontName = QStringLiteral("Nanum Gothic");
    // "BI" is expected to show as bold italic and not underlined.
    record.effects = QStringLiteral("BI");
    record.colour = 0x0000FF;  // red, as 0x00BBGGRR
    record.text = text;
    return record;
}

// Each test works on its own settings file in a temporary folder and drives a ConversationLog with
// a fake clock. A CLogFrame shows that log.
class LogFrameTest : public ::testing::Test {
  protected:
    LogFrameTest() {
        // The settings in use before are kept and put back in the destructor, so no test leaves
        // its settings behind.
        previous = InstallSettings(
            std::make_unique<SettingsStore>(dir.filePath(QStringLiteral("quillon_unicode.ini")),
                                            dir.filePath(QStringLiteral("user.json"))));
        Settings().CreateIniFile();
        logs = dir.filePath(QStringLiteral("logs"));
        QDir().mkpath(logs);
        // The chooser records each question's title and starting folder and returns folderAnswer.
        // That answer is empty (cancel) unless a test sets it.
        SetFolderChooser([this](const QString& title, const QString& start) {
            folderQuestions << title;
            starts << start;
            return folderAnswer;
        });
        // Each message box's text is collected and answered Ok, so tests can count the refusals
        // they cause.
        SetMessageBoxAnswerer([this](const MessageBoxRequest& request) {
            messages << request.text;
            return QMessageBox::Ok;
        });
        // Setting the account acts as a sign-in; the missing-folder test calls it again to start a
        // second one.
        log.SetAccount(kOwn);
        // The clock reads `now` at each record, so a test can set the time of the next record.
        log.SetClock([this] { return now; });
        frame = std::make_unique<CLogFrame>(log);
    }
    // The frame goes first, while this test's settings and seams are still installed; then the
    // seams and the old settings are restored.
    ~LogFrameTest() override {
        frame.reset();
        SetFolderChooser({});
        SetMessageBoxAnswerer({});
        SetDialogRunner({});
        InstallSettings(std::move(previous));
    }

    // As a conversation reports a message it showed.
    void Log(const MessageRecord& record) { log.Record(record); }
    void SaveTo(const QString& folder) {
        Settings().Set(Key::kChatSave, 1);
        Settings().Set(Key::kChatPath, folder);
    }
    QString Shown() { return frame->View().toPlainText(); }
    // The name the default template gives for the own account in January 2007, which the fake
    // clock's date falls in.
    QString JanuaryFile() const { return logs + QStringLiteral("/own@quillon.test_200701.txt"); }

    QTemporaryDir dir;
    QString logs;
    std::unique_ptr<SettingsStore> previous;
    ConversationLog log;
    std::unique_ptr<CLogFrame> frame;
    // 2007-01-31 14:05:09, which shows as 02:05:09 in the view and as "2007/01/31-14:05:09" in
    // files.
    QDateTime now{QDate(2007, 1, 31), QTime(14, 5, 9)};
    std::optional<QString> folderAnswer;
    QStringList folderQuestions;
    QStringList starts;
    QStringList messages;
};

TEST_F(LogFrameTest, ARecordShowsTimeNameAndTextInTheSendersFont) {
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("전체 대화 로그"));
    EXPECT_FALSE(frame->isVisible());
    Log(Said(QStringLiteral("안녕하세요 :)")));
    now = QDateTime(QDate(2007, 1, 31), QTime(0, 7, 1));
    Log(Said(QStringLiteral("자정 넘어"), kOwn, QStringLiteral("나")));
    // The view starts with an empty line. Times are on a 12-hour clock, so 14:05:09 becomes
    // 02:05:09 and 00:07:01 becomes 12:07:01. The name is on the header line and the text on the
    // next line.
    EXPECT_EQ(Shown(), QStringLiteral(
                           "\n[오후 02:05:09] 피어\n안녕하세요 :)\n[오전 12:07:01] 나\n자정 넘어"));

    const QTextCursor text = frame->View().document()->find(QStringLiteral("안녕하세요"));
    ASSERT_FALSE(text.isNull());
    const QTextCharFormat format = text.charFormat();
    EXPECT_EQ(format.fontFamilies().toStringList().value(0), QStringLiteral("Nanum Gothic"));
    EXPECT_EQ(format.fontWeight(), QFont::Bold);
    EXPECT_TRUE(format.fontItalic());
    EXPECT_FALSE(format.fontUnderline());
    EXPECT_EQ(format.foreground().color(), QColor(255, 0, 0));
    // The text is indented further than its header.
    const QTextBlock header = frame->View().document()->findBlockByNumber(1);
    EXPECT_LT(header.blockFormat().leftMargin(), text.block().blockFormat().leftMargin());
    // Nothing is written while logging is off.
    EXPECT_TRUE(QDir(logs).isEmpty());
}

TEST_F(LogFrameTest, AWindowMadeLaterShowsWhatWasLoggedBeforeIt) {
    ConversationLog early;
    early.SetClock([this] { return now; });
    early.Record(Said(QStringLiteral("창보다 먼저")));
    // The window is built over a log that already has a record and shows it, then keeps following
    // records added afterwards.
    CLogFrame later(early);
    early.Record(Said(QStringLiteral("창이 생긴 뒤"), kOwn, QStringLiteral("나")));
    EXPECT_EQ(
        later.View().toPlainText(),
        QStringLiteral("\n[오후 02:05:09] 피어\n창보다 먼저\n[오후 02:05:09] 나\n창이 생긴 뒤"));
}

TEST_F(LogFrameTest, LoggingOnWritesTheFileAndClearingTheViewKeepsIt) {
    SaveTo(logs);
    // The trailing blank and line break are dropped in the file.
    Log(Said(QStringLiteral("hello \r\n")));
    Log(Said(QStringLiteral("답장"), kOwn, QStringLiteral("나")));
    const QByteArray bytes = ReadAll(JanuaryFile());
    // The file starts with a two-byte mark; the rest is read as UTF-16 text. Each record is a
    // "[yyyy/MM/dd-hh:mm:ss] name<account>" line and then the text, with CRLF line ends.
    ASSERT_TRUE(bytes.startsWith("\xFF\xFE"));
    const QString text = QString::fromUtf16(
        reinterpret_cast<const char16_t*>(bytes.constData() + 2), (bytes.size() - 2) / 2);
    EXPECT_EQ(text, QStringLiteral("[2007/01/31-14:05:09] 피어<peer@quillon.test>\r\nhello\r\n"
                                   "[2007/01/31-14:05:09] 나<own@quillon.test>\r\n답장\r\n"));

    // Clearing empties only the view; the file's bytes stay as they were.
    SendUserEvent(frame.get(), CLogFrame::kClear);
    EXPECT_TRUE(Shown().isEmpty());
    EXPECT_EQ(ReadAll(JanuaryFile()), bytes);
    // The menu's clear goes through a posted 'CLS'.
    Log(Said(QStringLiteral("again")));
    // The menu command posts the clear rather than doing it, so the test waits for the view to
    // empty.
    frame->OnCommand(CLogFrame::kClearLog);
    EXPECT_TRUE(WaitUntil([&] { return Shown().isEmpty(); }));
}

TEST_F(LogFrameTest, AMissingFolderIsAskedForOncePerSignInAndTheWaitingRecordsWritten) {
    const QString missing = dir.filePath(QStringLiteral("not-yet"));
    // The folder does not exist, so the first record that needs writing raises the folder
    // question.
    SaveTo(missing);
    // Cancelled: three records ask once, are only shown, and the view says so once.
    for (int i = 0; i < 3; ++i)
        Log(Said(QStringLiteral("record %1").arg(i)));
    // The question is asked after the records, not during them, so the test waits until it has
    // been asked. Only one question is asked for all three records.
    ASSERT_TRUE(WaitUntil([&] { return folderQuestions.size() == 1; }));
    Log(Said(QStringLiteral("record 3")));
    QApplication::processEvents();
    // A fourth record after the cancel asks nothing more during this sign-in and is only shown.
    EXPECT_EQ(folderQuestions.size(), 1);
    EXPECT_EQ(folderQuestions[0],
              QStringLiteral("대화 내용 저장 폴더\n선택 폴더\\아이디_yyyymm.txt 형태로 저장"));
    // CHAT_PATH is no folder yet: the dialog starts where logs go by default.
    EXPECT_EQ(starts[0], DefaultLogFolder());
    // The notice about the missing folder appears in the view once, not once per record.
    EXPECT_EQ(Shown().count(QStringLiteral("대화 내용 저장 폴더가 없어")), 1);
    EXPECT_TRUE(Shown().contains(QStringLiteral("record 3")));

    // The next sign-in asks again; this time a folder is chosen and the
    // records that waited for the answer are kept.
    log.SetAccount(kOwn);
    // The second sign-in's question is answered with the real folder, and the answer is stored as
    // CHAT_PATH.
    folderAnswer = logs;
    Log(Said(QStringLiteral("first after")));
    Log(Said(QStringLiteral("second after")));
    ASSERT_TRUE(WaitUntil([&] { return folderQuestions.size() == 2; }));
    EXPECT_EQ(Settings().Get(Key::kChatPath), logs);
    Log(Said(QStringLiteral("third after")));
    const QString written = QString::fromUtf16(
        reinterpret_cast<const char16_t*>(ReadAll(JanuaryFile()).constData() + 2));
    // The two records that waited for the answer and the one after it are all written, in order.
    // None of the records from the cancelled sign-in are written.
    EXPECT_EQ(written.count(QStringLiteral("<peer@quillon.test>")), 3);
    EXPECT_LT(written.indexOf(QStringLiteral("first after")),
              written.indexOf(QStringLiteral("second after")));
    EXPECT_FALSE(written.contains(QStringLiteral("record")));
}

TEST_F(LogFrameTest, CommandsAndTheContextMenu) {
    // 32833 on with no folder asks for one at once.
    folderAnswer = logs;
    // Turning saving on while no folder is set asks for one at once and stores the answer.
    frame->OnCommand(CLogFrame::kAutoSave);
    EXPECT_EQ(Settings().Get(Key::kChatSave), 1);
    EXPECT_EQ(folderQuestions.size(), 1);
    EXPECT_EQ(Settings().Get(Key::kChatPath), logs);

    // 32845: the typed template; empty is the default; climbing out is refused.
    QString typed;
    QString prompt;
    // The runner plays the format dialog: it reads its prompt, types `typed`, and accepts.
    SetDialogRunner([&](QDialog& dialog) {
        prompt = dialog.findChild<QLabel*>() ? dialog.findChild<QLabel*>()->text() : QString();
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("로그 파일 형식"));
        dialog.findChild<QLineEdit*>()->setText(typed);
        dialog.accept();
        return dialog.result();
    });
    // messages is cumulative. "{FID}/%Y%m.txt" is stored with no message. "../../{UID}.txt" is
    // refused with one message, and the old value is kept. An empty entry stores the default with
    // no new message. The backslash climb is refused with a second message, so the default stays.
    const struct {
        const char* typed;
        const char* stored;
        int messages;
    } cases[] = {
        {"{FID}/%Y%m.txt", "{FID}/%Y%m.txt", 0},
        {"../../{UID}.txt", "{FID}/%Y%m.txt", 1},
        {"", "{UID}_%Y%m.txt", 1},
        {"a\\..\\..\\x", "{UID}_%Y%m.txt", 2},
    };
    for (const auto& c : cases) {
        typed = QString::fromUtf8(c.typed);
        frame->OnCommand(CLogFrame::kFileFormat);
        EXPECT_EQ(Settings().Get(Key::kChatFile), QString::fromUtf8(c.stored)) << c.typed;
        EXPECT_EQ(messages.size(), c.messages) << c.typed;
    }
    EXPECT_EQ(prompt, QStringLiteral("strftime 형식으로 파일명 지정"));

    // The menu, in order, with its checks and enables.
    const auto check = [&](bool saving) {
        Settings().Set(Key::kChatSave, saving ? 1 : 0);
        QMenu menu;
        frame->FillContextMenu(menu);
        QStringList texts;
        for (QAction* action : menu.actions())
            texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
        EXPECT_EQ(texts, (QStringList{"대화 내용 자동 저장", "대화 내용 저장 폴더...",
                                      "대화 로그 지우기", "-", "로그파일 형식 지정",
                                      "로그인시 대화 내용 지우기", "-", "대화 찾기..."}));
        const QList<QAction*> actions = menu.actions();
        EXPECT_EQ(actions[0]->isChecked(), saving);
        // The folder item and the clear-at-sign-in item are enabled only while saving is on.
        // Clearing the log is always enabled.
        EXPECT_EQ(actions[1]->isEnabled(), saving);
        EXPECT_TRUE(actions[2]->isEnabled());
        EXPECT_EQ(actions[5]->isEnabled(), saving);
        EXPECT_EQ(actions[5]->isChecked(), Settings().Get(Key::kLogInit) == 1);
    };
    check(true);
    check(false);

    // 32855 toggles LOG_INIT.
    frame->OnCommand(CLogFrame::kClearAtSignIn);
    EXPECT_EQ(Settings().Get(Key::kLogInit), 0);
    frame->OnCommand(CLogFrame::kClearAtSignIn);
    EXPECT_EQ(Settings().GetOr(Key::kLogInit, 0), 1);
}

TEST_F(LogFrameTest, ClosingHidesKeepsThePlacementAndTheRecords) {
    frame->ShowWindow();
    ASSERT_TRUE(frame->isVisible());
    frame->move(120, 130);
    frame->resize(410, 310);
    // close() is refused and only hides the window. The window's position and size are stored as
    // LOG_X, LOG_Y, LOG_WIDTH and LOG_HEIGHT.
    EXPECT_FALSE(frame->close());  // refused: it only hides
    EXPECT_FALSE(frame->isVisible());
    EXPECT_EQ(Settings().GetOr(Key::kLogX, 0), 120);
    EXPECT_EQ(Settings().GetOr(Key::kLogY, 0), 130);
    EXPECT_EQ(Settings().GetOr(Key::kLogWidth, 0), 410);
    EXPECT_EQ(Settings().GetOr(Key::kLogHeight, 0), 310);

    // Records keep coming while it is hidden; showing it again shows the last.
    for (int i = 0; i < 60; ++i)
        Log(Said(QStringLiteral("줄 %1").arg(i)));
    frame->ShowWindow();
    EXPECT_TRUE(frame->isVisible());
    EXPECT_FALSE(frame->isMinimized());
    QScrollBar* bar = frame->View().verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_TRUE(WaitUntil([&] { return bar->value() == bar->maximum(); }));
    EXPECT_TRUE(Shown().contains(QStringLiteral("줄 59")));

    // A placement outside the work area puts the window in its corner.
    Settings().Set(Key::kLogX, 50000);
    Settings().Set(Key::kLogY, 40);
    ConversationLog otherLog;
    CLogFrame placed(otherLog);
    const QRect work = placed.screen()->availableGeometry();
    EXPECT_EQ(placed.pos(), QPoint(work.right() + 1 - 410, work.bottom() + 1 - 310));
    EXPECT_EQ(placed.size(), QSize(410, 310));
}

TEST_F(LogFrameTest, CtrlFFindsInTheViewAndTheFilesAndShowsAConversation) {
    SaveTo(logs);
    // Records from last month are written straight to a file, bypassing the window, so only the
    // search can find them.
    const LogWriter writer(logs, QString(), kOwn);
    const QDateTime december(QDate(2006, 12, 24), QTime(20, 0, 0));
    writer.Append(Said(QStringLiteral("지난달에 만난 Quillon 얘기")), december);
    // Another conversation of the same month, in the same file.
    writer.Append(Said(QStringLiteral("다른 사람 얘기"), QStringLiteral("third@quillon.test"),
                       QStringLiteral("셋째")),
                  december.addSecs(30));
    writer.Append(Said(QStringLiteral("그래 기억나"), kOwn, QStringLiteral("나")),
                  december.addSecs(60));
    Log(Said(QStringLiteral("오늘도 quillon 씁니다")));

    frame->ShowWindow();
    QApplication::setActiveWindow(frame.get());
    QTest::keyClick(&frame->View(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(frame->IsSearchOpen());
    // The search ignores case: "QUILLON" matches "quillon" and "Quillon".
    QTest::keyClicks(&frame->SearchField(), QStringLiteral("QUILLON"));
    QTest::keyClick(&frame->SearchField(), Qt::Key_Return);

    QTreeWidget& hits = frame->SearchHits();
    // The view's own hit comes first, with its time as shown. Then come the file hits, newest
    // first: today's record, which the live log also wrote, and then December's.
    ASSERT_EQ(hits.topLevelItemCount(), 3);
    auto row = [&](int i) {
        const QTreeWidgetItem* item = hits.topLevelItem(i);
        return QStringList{item->text(0), item->text(1), item->text(2)};
    };
    EXPECT_EQ(row(0), (QStringList{"이 창 오후 02:05:09", "피어", "오늘도 quillon 씁니다"}));
    EXPECT_EQ(row(1), (QStringList{"2007/01/31 14:05:09", "피어", "오늘도 quillon 씁니다"}));
    EXPECT_EQ(row(2), (QStringList{"2006/12/24 20:00:00", "피어", "지난달에 만난 Quillon 얘기"}));

    // A file's hit shows its conversation with the match selected.
    hits.setCurrentItem(hits.topLevelItem(2));
    ASSERT_TRUE(frame->IsShowingExcerpt());
    const QString excerpt = frame->ExcerptView().toPlainText();
    EXPECT_TRUE(excerpt.contains(QStringLiteral("지난달에 만난 Quillon 얘기")));
    EXPECT_TRUE(excerpt.contains(QStringLiteral("그래 기억나")));
    EXPECT_FALSE(excerpt.contains(QStringLiteral("다른 사람 얘기")));
    EXPECT_EQ(frame->ExcerptView().textCursor().selectedText(), QStringLiteral("Quillon"));

    // The view's own hit goes back to the view.
    hits.setCurrentItem(hits.topLevelItem(0));
    EXPECT_FALSE(frame->IsShowingExcerpt());
    EXPECT_EQ(frame->View().textCursor().selectedText(), QStringLiteral("quillon"));

    // Esc steps back: the excerpt, the search, then the window.
    hits.setCurrentItem(hits.topLevelItem(1));
    EXPECT_TRUE(frame->IsShowingExcerpt());
    QTest::keyClick(&hits, Qt::Key_Escape);
    EXPECT_FALSE(frame->IsShowingExcerpt());
    QTest::keyClick(&hits, Qt::Key_Escape);
    EXPECT_FALSE(frame->IsSearchOpen());
    QTest::keyClick(&frame->View(), Qt::Key_Escape);
    EXPECT_FALSE(frame->isVisible());
}

// A peer's face name with line breaks, blanks and "=" stays one value: it sets
// no other key (link, margin, colour) for the peer's text.
TEST_F(LogFrameTest, APeersFaceNameCannotSetOtherKeys) {
    // The faces cover a line break with settings after it, a CRLF with a colour, an empty name,
    // and a name that starts with "=".
    for (const char* face : {"Evil\nlink=1 leftmargin=0", "Evil\r\ncolor=blue", "", "=link=1"}) {
        MessageRecord record = Said(QStringLiteral("가짜 링크"));
        record.fontName = QString::fromUtf8(face);
        Log(record);
        QTextCursor text = frame->View().document()->find(QStringLiteral("가짜 링크"));
        ASSERT_FALSE(text.isNull()) << face;
        const QTextCharFormat format = text.charFormat();
        // If any face had set other keys, the text would be underlined, coloured otherwise or lose
        // its indent.
        EXPECT_FALSE(format.fontUnderline()) << face;
        EXPECT_EQ(format.foreground().color(), QColor(255, 0, 0)) << face;
        const QTextBlock header = frame->View().document()->findBlockByNumber(1);
        EXPECT_LT(header.blockFormat().leftMargin(), text.block().blockFormat().leftMargin())
            << face;
        // The view is cleared after each face so that block 1 is again the header of the record
        // just logged.
        SendUserEvent(frame.get(), CLogFrame::kClear);
    }
}

}  // namespace
}  // namespace quillon
