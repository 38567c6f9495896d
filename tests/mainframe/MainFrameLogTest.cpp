// The main window and what it makes late or keeps: the log window and the
// menus made when first needed, the log's lines over an automatic
// reconnect, and files that cannot be written told once (the log's messages
// kept and written later, or named at exit).

#include <QCoreApplication>
#include <QDate>
#include <QLineEdit>
#include <QMenu>

#include "contacts/CustomNameFile.h"

#include "log/ConversationLog.h"
#include "log/LogSearch.h"
#include "log/gui/CLogFrame.h"
#include "mainframe/CommandIds.h"
#include "mainframe/MainMenus.h"
#include "markup/gui/CRichView.h"
#include "tests/log/FriendSaid.h"
#include "tests/log/SmallDisk.h"
#include "tests/mainframe/MainFrameFixture.h"
#include "tests/platform/FileSizeLimit.h"

using namespace quillon;
using namespace quillon::test;

namespace {

// Collects the message text of every log item that is not a notice, in log order, so that
// comparisons ignore the notices the log adds by itself.
QStringList Texts(const ConversationLog& log) {
    QStringList texts;
    for (const LogItem& item : log.Items())
        if (!item.IsNotice())
            texts << item.message.text;
    return texts;
}

// A fresh frame has no log window and only empty menus, and signing in alone creates neither.
TEST_F(MainFrameTest, TheLogWindowAndTheMenusAreMadeWhenFirstNeeded) {
    Frame();
    EXPECT_FALSE(Frame().HasLogWindow());
    for (QMenu* menu : Frame().Menus().Menus())
        EXPECT_TRUE(menu->isEmpty()) << menu->title().toStdString();
    ASSERT_TRUE(SignIn());
    EXPECT_FALSE(Frame().HasLogWindow());

    // The log keeps what comes meanwhile; its folder question makes the window.
    ConversationLog& log = Frame().Core().Log();
    // This line is recorded before any log window exists; finding it in the window later shows
    // that the log keeps its lines until the window is made.
    log.Record(Said(QStringLiteral("창이 생기기 전의 말")));
    int folderQuestions = 0;
    // The chooser returns an empty optional, so no folder is picked; the counter lets the test
    // wait for exactly one question.
    SetFolderChooser([&](const QString&, const QString&) {
        ++folderQuestions;
        return std::optional<QString>();
    });
    // With saving on and a folder that does not exist, the next Record asks for a folder. The
    // window exists as soon as that Record returns, while the question arrives later, hence the
    // WaitUntil.
    Settings().Set(Key::kChatSave, 1);
    Settings().Set(Key::kChatPath, service.dir.filePath(QStringLiteral("없는 폴더")));
    log.Record(Said(QStringLiteral("폴더를 묻는 말")));
    ASSERT_TRUE(Frame().HasLogWindow());
    ASSERT_TRUE(WaitUntil([&] { return folderQuestions == 1; }));
    // Reset here so that the lambda, which captures a local counter, is not called after this
    // test.
    SetFolderChooser({});
    const QString shown = Frame().LogWindow()->View().toPlainText();
    EXPECT_TRUE(shown.contains(QStringLiteral("창이 생기기 전의 말")));
    EXPECT_TRUE(shown.contains(QStringLiteral("폴더를 묻는 말")));
    // Its search waits for Ctrl+F.
    EXPECT_EQ(Frame().LogWindow()->findChild<QLineEdit*>(QStringLiteral("searchField")), nullptr);
    Frame().LogWindow()->OpenSearch();
    EXPECT_NE(Frame().LogWindow()->findChild<QLineEdit*>(QStringLiteral("searchField")), nullptr);

    // A menu gets its entries, in their states, as it opens.
    QMenu* file = Frame().Menus().Menus().at(0);
    // Popping the File menu up and hiding it again is what fills it; the second menu is never
    // opened and so stays empty.
    file->popup(QPoint(0, 0));
    file->hide();
    ASSERT_FALSE(file->isEmpty());
    QAction* showLog = nullptr;
    for (QAction* action : file->actions())
        if (CommandOf(*action) == Cmd::kShowLog)
            showLog = action;
    ASSERT_NE(showLog, nullptr);
    EXPECT_EQ(showLog->text(), QStringLiteral("전체 대화 로그 보기"));
    EXPECT_TRUE(showLog->isEnabled());
    EXPECT_TRUE(Frame().Menus().Menus().at(1)->isEmpty());
}

TEST_F(MainFrameTest, ALostConnectionKeepsTheLogsLinesAndASignOutClearsThem) {
    ASSERT_TRUE(SignIn());
    ConversationLog& log = Frame().Core().Log();
    log.Record(Said(QStringLiteral("끊기기 전의 말")));
    Frame().OnCommand(Cmd::kShowLog);

    // Restarting the server drops the connection. The frame waits to retry, and the log must still
    // hold the line said before.
    ASSERT_TRUE(service.server.restart());
    ASSERT_TRUE(WaitUntil([&] { return Frame().State() == CMainFrame::kWaitRetry; }, 10000));
    EXPECT_EQ(Texts(log), QStringList{QStringLiteral("끊기기 전의 말")});
    // The restarted server listens on new ports, so the settings are pointed at them before the
    // manual OnTimer tick starts the retry.
    Settings().Set(Key::kNsPort, service.server.dispatchPort());
    Settings().Set(Key::kNexusUrl, service.server.nexusUrl());
    Frame().Core().OnTimer();
    ASSERT_TRUE(WaitUntil([&] { return Frame().State() == CMainFrame::kSignedIn; }, 30000));
    EXPECT_EQ(Texts(log), QStringList{QStringLiteral("끊기기 전의 말")});
    EXPECT_TRUE(
        Frame().LogWindow()->View().toPlainText().contains(QStringLiteral("끊기기 전의 말")));

    // The user's own sign-out empties it, as LOG_INIT says.
    Frame().OnCommand(Cmd::kSignOut);
    ASSERT_TRUE(WaitUntil([&] { return Frame().State() == CMainFrame::kSignedOut; }, 10000));
    // Emptying the log can lag behind the change of state, so it is waited for separately.
    ASSERT_TRUE(WaitUntil([&] { return log.Items().empty(); }));
    EXPECT_TRUE(Frame().LogWindow()->View().toPlainText().isEmpty());
}

// A full disk under the log folder: told in one box, the messages written once
// there is room, and at exit the ones that never could be are named.
TEST_F(MainFrameTest, LogWritesThatFailAreToldOnceAndWhatIsNeverWrittenIsNamedAtExit) {
    // SmallDisk provides a log folder whose free space the test can fill and free.
    SmallDisk disk(service.dir.filePath(QStringLiteral("logs")));
    Settings().Set(Key::kChatSave, 1);
    Settings().Set(Key::kChatPath, disk.Path());
    ASSERT_TRUE(SignIn());
    ConversationLog& log = Frame().Core().Log();
    // The expected log file is the folder, then the account, an underscore, the current year and
    // month as yyyyMM, and ".txt".
    const QString file = disk.Path() + QLatin1Char('/') + kDemo + QLatin1Char('_') +
                         QDate::currentDate().toString(QStringLiteral("yyyyMM")) +
                         QStringLiteral(".txt");
    // Counts the answered message boxes whose text starts with the given prefix.
    auto boxes = [&](const QString& start) {
        return static_cast<int>(
            std::count_if(questions.begin(), questions.end(),
                          [&](const QString& text) { return text.startsWith(start); }));
    };
    const QString failed = QStringLiteral("대화 내용을 로그 파일에 저장하지 못했습니다.");

    ASSERT_TRUE(disk.Fill(0));
    log.Record(Said(QStringLiteral("가득 찬 디스크에 하나")));
    log.Record(Said(QStringLiteral("가득 찬 디스크에 둘")));
    // Two failed writes produce a single box, and both lines stay unwritten.
    ASSERT_TRUE(WaitUntil([&] { return boxes(failed) == 1; }));
    EXPECT_EQ(log.UnwrittenCount(), 2u);
    disk.Free();
    // The retry runs on the log's own timer, so the wait allows kRetryMs plus five seconds.
    ASSERT_TRUE(
        WaitUntil([&] { return log.UnwrittenCount() == 0; }, ConversationLog::kRetryMs + 5000));
    const auto written = ParseLogRecords(ReadLogText(file));
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[1].text, QStringLiteral("가득 찬 디스크에 둘"));
    EXPECT_EQ(boxes(failed), 1);

    ASSERT_TRUE(disk.Fill(0));
    // Lines are added until one stays unwritten, at most 40, so the test does not depend on how
    // many still fit after the disk is filled.
    for (int i = 0; i < 40 && log.UnwrittenCount() == 0; ++i)
        log.Record(Said(QStringLiteral("끝내 못 쓴 말 %1").arg(i)));
    ASSERT_GT(log.UnwrittenCount(), 0u);
    // The newest unwritten line, which the box shown at exit must contain.
    const QString last = log.UnwrittenLines().last();
    Frame().OnCommand(Cmd::kExit);
    // The count is read after the exit command, which is the number the exit box names.
    const QString named = QStringLiteral("다음 대화 %1건은 로그 파일에 저장하지 못했습니다")
                              .arg(log.UnwrittenCount());
    ASSERT_TRUE(WaitUntil([&] { return boxes(named) == 1; }));
    EXPECT_TRUE(questions.filter(named).first().contains(last));
}

// FileSizeLimit(0) makes writes fail only while it lives in the inner scope. Two failed saves
// produce one notice naming the account's file. A later save succeeds without a second notice, and
// the file holds both names, so the name that failed was kept and written with that save.
TEST_F(MainFrameTest, CustomNamesThatCannotBeSavedAreToldOnce) {
    ASSERT_TRUE(SignIn());
    Frame().Model().SetCustomNameDir(service.dir.path());
    const QString notice =
        QStringLiteral("친구 이름을 저장하지 못했습니다. 디스크 공간을 확인하세요.");
    auto told = [&] { return questions.filter(notice).size(); };
    {
        FileSizeLimit full(0);
        Frame().SetCustomName(kFriend, QStringLiteral("못 쓴 이름"));
        Frame().SetCustomName(kThird, QStringLiteral("또 못 쓴 이름"));
    }
    ASSERT_TRUE(WaitUntil([&] { return told() == 1; }));
    EXPECT_TRUE(questions.filter(notice).first().contains(kDemo + QStringLiteral(".txt")));
    Frame().SetCustomName(kFriend, QStringLiteral("쓴 이름"));
    QCoreApplication::processEvents();
    EXPECT_EQ(told(), 1);
    CustomNameMap names;
    ASSERT_TRUE(ReadCustomNameFile(service.dir.filePath(kDemo + QStringLiteral(".txt")), names));
    EXPECT_EQ(names[kFriend], QStringLiteral("쓴 이름"));
    EXPECT_EQ(names[kThird], QStringLiteral("또 못 쓴 이름"));
}

}  // namespace
