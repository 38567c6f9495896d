// The log in the real main window against the devserver: two quillon main
// windows talk, each log window shows the conversation and writes it to a
// file named by the partner; the menu shows the window; signing out empties
// and hides it and leaves the files alone.

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include "app/ProgramVersion.h"
#include "app/gui/CSignInForm.h"
#include "app/gui/DialogSeam.h"
#include "chat/CChatFrame.h"
#include "chat/ChatWindowList.h"
#include "contacts/ContactModel.h"
#include "contacts/gui/CContactTree.h"
#include "conv/Conversation.h"
#include "log/LogSearch.h"
#include "log/gui/CLogFrame.h"
#include "mainframe/CMainFrame.h"
#include "mainframe/CommandIds.h"
#include "markup/gui/CRichView.h"
#include "platform/ForegroundWindow.h"
#include "tests/conv/SignedInClient.h"
#include "tests/support/LocalService.h"
#include "tests/support/TestUtil.h"

namespace quillon::test {
namespace {

class LogEndToEndTest : public ::testing::Test {
  protected:
    // Each test starts a fresh local service with the account set from Accounts() and points the
    // log at a temporary folder with the per-partner template "{FID}/%Y%m.txt", so files land in
    // one folder per partner and one file per month.
    LogEndToEndTest() : service(Accounts()) {
        EXPECT_TRUE(service.started);
        Settings().Set(Key::kAgreement, ProgramVersion());
        Settings().Set(Key::kChatSave, 1);
        Settings().Set(Key::kChatPath, logs.path());
        Settings().Set(Key::kChatFile, QStringLiteral("{FID}/%Y%m.txt"));
        // Every message box is answered No, so a question from the program does not block a test.
        SetMessageBoxAnswerer([](const MessageBoxRequest&) { return QMessageBox::No; });
        // The folder chooser only counts how often it is asked and then cancels. The log folder
        // already exists here, so a test that ends with folderQuestions at zero shows that no
        // folder question was raised.
        SetFolderChooser([this](const QString&, const QString&) {
            ++folderQuestions;
            return std::optional<QString>();
        });
    }
    ~LogEndToEndTest() override {
        // The main windows are destroyed first, while the seams they may call are still installed;
        // the seams are reset only afterwards.
        frames.clear();
        SetMessageBoxAnswerer({});
        SetFolderChooser({});
    }

    CMainFrame& NewFrame() {
        CMainFrame::Options options;
        // Every window is created with hasArguments set, the same way in each test.
        options.hasArguments = true;
        frames.push_back(std::make_unique<CMainFrame>(std::move(options)));
        frames.back()->show();
        return *frames.back();
    }
    bool SignIn(CMainFrame& frame, const QString& account) {
        CSignInForm& form = frame.SignInForm();
        form.findChild<QLineEdit*>("account")->setText(account);
        // The password is the account's part before '@'. That matches the accounts the local
        // service serves, which use the same rule in the JSON built below.
        form.findChild<QLineEdit*>("password")->setText(account.section('@', 0, 0));
        form.findChild<QPushButton*>("signIn")->click();
        // Sign-in is asynchronous, so this waits up to 30 seconds until the state is kSignedIn and
        // the contact tree is shown. It returns false on timeout so callers can ASSERT on it.
        return WaitUntil(
            [&] { return frame.State() == CMainFrame::kSignedIn && frame.Tree().isVisible(); },
            30000);
    }
    static CChatFrame* Window(CMainFrame& frame) {
        const auto& windows = frame.Chats().Windows();
        // The first chat window, or null while none is open. Callers poll this until the partner's
        // window appears.
        return windows.empty() ? nullptr : windows.front().get();
    }
    static void Say(CChatFrame& window, const QString& text) {
        window.InputPane().setPlainText(text);
        // The text is put into the input pane and a plain Return key press is sent to it, the same
        // way a user would send a line.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QCoreApplication::sendEvent(&window.InputPane(), &press);
    }
    static QString Logged(CMainFrame& frame) { return frame.LogWindow()->View().toPlainText(); }
    // The file of this month that the {FID} template gives for the partner.
    QString FileFor(const QString& partner) const {
        // Example: a partner "friend@x" in January 2007 gives "<logs>/friend@x/200701.txt". This
        // mirrors {FID} as the folder and %Y%m as yyyyMM, using the current date as the writer
        // does.
        return logs.filePath(partner + QLatin1Char('/') +
                             QDate::currentDate().toString(QStringLiteral("yyyyMM")) +
                             QStringLiteral(".txt"));
    }

    LocalService service;
    QTemporaryDir logs;
    int folderQuestions = 0;
    // Owning the windows through pointers lets the destructor clear them before the seams are
    // reset.
    std::vector<std::unique_ptr<CMainFrame>> frames;
};

TEST_F(LogEndToEndTest, AConversationIsShownAndWrittenOnBothSides) {
    CMainFrame& demo = NewFrame();
    ASSERT_TRUE(SignIn(demo, kDemo));
    CMainFrame& friendFrame = NewFrame();
    ASSERT_TRUE(SignIn(friendFrame, kFriend));
    ASSERT_NE(demo.LogWindow(), nullptr);
    // After sign-in the log window already exists but stays hidden until it is asked for. Its
    // title is checked as well.
    EXPECT_FALSE(demo.LogWindow()->isVisible());
    EXPECT_EQ(demo.LogWindow()->windowTitle(), QStringLiteral("전체 대화 로그"));
    // Calling the friend before they show as online could fail, so the test waits for the contact
    // record to report online.
    ASSERT_TRUE(WaitUntil(
        [&] {
            const ContactRecord* record = demo.Model().Find(kFriend);
            return record && record->IsOnline();
        },
        10000));

    // The posted 'CALL' event opens a chat window with the friend. The conversation is usable only
    // after it stops waiting.
    SendUserEvent(&demo, EV("CALL"), kFriend);
    CChatFrame* mine = Window(demo);
    ASSERT_NE(mine, nullptr);
    ASSERT_TRUE(WaitUntil(
        [&] { return mine->GetConversation() && !mine->GetConversation()->IsWaiting(); }, 15000));
    // The trailing blanks are deliberate: the file must hold the text trimmed, as checked below.
    Say(*mine, QStringLiteral("로그에 남을 첫 마디  "));
    // The friend's chat window opens only once the first line arrives, so its pointer is fetched
    // after this wait.
    ASSERT_TRUE(WaitUntil([&] { return Window(friendFrame) != nullptr; }, 10000));
    CChatFrame* theirs = Window(friendFrame);
    ASSERT_TRUE(
        WaitUntil([&] { return Logged(friendFrame).contains(QStringLiteral("첫 마디")); }, 10000));
    Say(*theirs, QStringLiteral("Reply in English"));
    ASSERT_TRUE(WaitUntil([&] { return Logged(demo).contains(QStringLiteral("Reply in English")); },
                          10000));

    // The own line under the own name, the friend's under theirs.
    const QString shown = Logged(demo);
    // The view puts each sender's name on its own line above the text. Own lines appear under the
    // own name, and the friend's lines appear after them.
    EXPECT_LT(shown.indexOf(QStringLiteral("데모 사용자\n로그에 남을 첫 마디")),
              shown.indexOf(QStringLiteral("친구\nReply in English")));
    EXPECT_GE(shown.indexOf(QStringLiteral("데모 사용자\n로그에 남을 첫 마디")), 0);

    // Each side's file sits in the folder named after its partner.
    const auto mineOnDisk = ParseLogRecords(ReadLogText(FileFor(kFriend)));
    // Each side's file holds both lines in the order they were said: the demo account's line
    // first, then the friend's.
    ASSERT_EQ(mineOnDisk.size(), 2u);
    EXPECT_EQ(mineOnDisk[0].senderAccount, kDemo);
    EXPECT_EQ(mineOnDisk[0].text, QStringLiteral("로그에 남을 첫 마디"));  // trimmed
    EXPECT_EQ(mineOnDisk[1].senderAccount, kFriend);
    EXPECT_EQ(mineOnDisk[1].senderName, QStringLiteral("친구"));
    const auto theirsOnDisk = ParseLogRecords(ReadLogText(FileFor(kDemo)));
    EXPECT_EQ(theirsOnDisk.size(), 2u);
    // Both folders were created without asking, so the chooser was never called.
    EXPECT_EQ(folderQuestions, 0);

    // The menu command shows the window; signing out empties and hides it.
    demo.OnCommand(Cmd::kShowLog);
    EXPECT_TRUE(demo.LogWindow()->isVisible());
    // The file's bytes are taken before sign-out so that the comparison below can prove that
    // sign-out neither truncates nor appends to it.
    const QByteArray before = [&] {
        QFile file(FileFor(kFriend));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    demo.OnCommand(Cmd::kSignOut);
    ASSERT_TRUE(WaitUntil([&] { return demo.State() == CMainFrame::kSignedOut; }, 10000));
    // The window is hidden asynchronously after the state change, hence a separate wait.
    ASSERT_TRUE(WaitUntil([&] { return !demo.LogWindow()->isVisible(); }, 5000));
    EXPECT_TRUE(Logged(demo).isEmpty());
    QFile after(FileFor(kFriend));
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), before);
}

TEST_F(LogEndToEndTest, WithoutClearingAtSignInTheViewKeepsTheRun) {
    // With LOG_INIT at 0 the view is not emptied by signing in or out.
    Settings().Set(Key::kLogInit, 0);
    CMainFrame& demo = NewFrame();
    ASSERT_TRUE(SignIn(demo, kDemo));
    MessageRecord record;
    record.senderAccount = kFriend;
    record.senderName = QStringLiteral("친구");
    record.spare = kFriend;
    record.text = QStringLiteral("지난 로그인의 말");
    // What a conversation reports to the log.
    demo.LogWindow()->Log().Record(record);
    EXPECT_TRUE(Logged(demo).contains(QStringLiteral("지난 로그인의 말")));
    demo.OnCommand(Cmd::kSignOut);
    ASSERT_TRUE(WaitUntil([&] { return demo.State() == CMainFrame::kSignedOut; }, 10000));
    // Posted events from sign-out run here, so a late clear would show up before the check below.
    QCoreApplication::processEvents();
    EXPECT_TRUE(Logged(demo).contains(QStringLiteral("지난 로그인의 말")));
    // Because saving is on, the record was also written to the friend's file for this month.
    EXPECT_TRUE(QFile::exists(FileFor(kFriend)));
}

// Strangers whose accounts are paths talk to the user: their records land in
// folders of their own inside the log folder, and nothing anywhere else.
TEST(LogHostileAccountsTest, AccountsThatArePathsStayInsideTheLogFolder) {
    // Each account's local part starts with a relative path or a dot. The scan below checks where
    // their records end up on disk.
    const QStringList hostile = {QStringLiteral("../../evil@quillon.test"),
                                 QStringLiteral("..\\..\\evil@quillon.test"),
                                 QStringLiteral(".hidden@quillon.test")};
    QJsonArray accounts;
    const QStringList all = QStringList{kDemo} + hostile;
    // Every account has every other account in its friend list (group 0) and its allow list, so
    // the strangers can reach the demo account.
    for (const QString& account : all) {
        QJsonArray fl, al;
        for (const QString& other : all)
            if (other != account) {
                fl.append(QJsonObject{{"account", other}, {"groups", QJsonArray{0}}});
                al.append(other);
            }
        accounts.append(
            QJsonObject{{"account", account},
                        {"password", account.section('@', 0, 0)},
                        {"friendlyName", QStringLiteral("낯선 이")},
                        {"groups", QJsonArray{QJsonObject{{"id", 0}, {"name", "기타"}}}},
                        {"fl", fl},
                        {"al", al}});
    }
    LocalService service(QJsonDocument(QJsonObject{{"accounts", accounts}}).toJson());
    ASSERT_TRUE(service.started);
    QTemporaryDir root;
    // The log folder sits two levels below the temporary root. If a "../.." in an account escaped
    // it, the file would still land inside root, where the scan below finds it.
    const QString logs = root.filePath(QStringLiteral("a/b/logs"));
    QDir().mkpath(logs);
    Settings().Set(Key::kAgreement, ProgramVersion());
    Settings().Set(Key::kChatSave, 1);
    Settings().Set(Key::kChatPath, logs);
    Settings().Set(Key::kChatFile, QStringLiteral("{FID}/%Y%m.txt"));

    CMainFrame::Options options;
    options.hasArguments = true;
    CMainFrame demo(std::move(options));
    demo.show();
    CSignInForm& form = demo.SignInForm();
    form.findChild<QLineEdit*>("account")->setText(kDemo);
    form.findChild<QLineEdit*>("password")->setText(QStringLiteral("demo"));
    form.findChild<QPushButton*>("signIn")->click();
    // This window is owned by the test body, not by a fixture, so it signs in by hand and waits
    // only for the signed-in state.
    ASSERT_TRUE(WaitUntil([&] { return demo.State() == CMainFrame::kSignedIn; }, 30000));

    for (const QString& account : hostile) {
        Client stranger(QStringLiteral("굴림"));
        // The account is streamed into the failure message so a failing case names the account.
        ASSERT_TRUE(stranger.SignIn(account)) << account.toStdString();
        Conversation* theirs = stranger.router.OpenConversation(kDemo);
        ASSERT_NE(theirs, nullptr);
        ASSERT_TRUE(WaitUntil([&] { return !theirs->IsWaiting(); }, 10000));
        // The account is part of the text, so the wait can match each stranger's own line in the
        // view.
        theirs->Send(QStringLiteral("열어 보세요 ") + account);
        ASSERT_TRUE(WaitUntil(
            [&] { return demo.LogWindow()->View().toPlainText().contains(account); }, 10000))
            << account.toStdString();
    }

    // Everything is under the log folder, in one folder per stranger.
    QStringList written;
    // Files are listed recursively from the root, hidden ones included, so a ".hidden" file or a
    // file outside "a/b/logs" would show up.
    QDirIterator it(root.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        written << QDir(root.path()).relativeFilePath(it.next());
    written.sort();
    const QString month = QDate::currentDate().toString(QStringLiteral("yyyyMM"));
    // Each of the six characters of "../../" and of "..\\..\\" becomes '_', and so does the
    // leading dot of ".hidden". Exactly two files exist, both under the log folder.
    EXPECT_EQ(written, (QStringList{"a/b/logs/______evil@quillon.test/" + month + ".txt",
                                    "a/b/logs/_hidden@quillon.test/" + month + ".txt"}));
    // The two "evil" accounts share a folder; both records are in it, whole.
    const auto records =
        ParseLogRecords(ReadLogText(logs + "/______evil@quillon.test/" + month + ".txt"));
    // Both records are in the shared file, in the order they were sent, each with its own
    // unaltered sender account.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].senderAccount, hostile[0]);
    EXPECT_EQ(records[1].senderAccount, hostile[1]);
}

}  // namespace
}  // namespace quillon::test
