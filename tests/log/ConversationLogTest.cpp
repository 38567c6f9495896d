// The conversation log without a window: fed by the conversations through
// the router, it writes what no window drew; without a view or a folder it
// keeps the run and says once that the files miss it.

#include <gtest/gtest.h>
#include <QDate>
#include <QDir>
#include <QTemporaryDir>

#include "log/ConversationLog.h"
#include "log/LogSearch.h"
#include "tests/conv/SignedInClient.h"

namespace quillon::test {
namespace {

MessageRecord Said(const QString& text) {
    MessageRecord record;
    record.senderAccount = kFriend;
    record.senderName = QStringLiteral("친구");
    record.spare = kFriend;
    record.text = text;
    return record;
}

QStringList Lines(const ConversationLog& log) {
    QStringList lines;
    for (const LogItem& item : log.Items())
        lines << (item.IsNotice() ? QStringLiteral("notice") : item.message.text);
    return lines;
}

// Two clients on the devserver; the demo user's conversations have no window
// (no view at all), only the log as their recorder.
TEST(ConversationLogEndToEndTest, MessagesNoWindowDrewAreWrittenToTheLogFile) {
    LocalService service(Accounts());
    ASSERT_TRUE(service.started);
    QTemporaryDir logs;
    Settings().Set(Key::kChatSave, 1);
    Settings().Set(Key::kChatPath, logs.path());

    ConversationLog log;
    log.SetAccount(kDemo);
    Client demo(QStringLiteral("굴림")), pal(QStringLiteral("굴림"));
    demo.router.SetCreatedHandler({});
    demo.router.SetRecorder(&log);
    ASSERT_TRUE(demo.SignIn(kDemo));
    ASSERT_TRUE(pal.SignIn(kFriend));
    ASSERT_TRUE(WaitUntil([&] { return pal.model.Find(kDemo)->status == Presence::kOnline; }));

    Conversation* theirs = pal.router.OpenConversation(kDemo);
    ASSERT_NE(theirs, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return !theirs->IsWaiting(); }, 10000));
    theirs->Send(QStringLiteral("아무 창도 그리지 않은 말  \r\n"));
    ASSERT_TRUE(WaitUntil([&] { return log.Items().size() == 1; }, 10000));
    Conversation* mine = demo.router.FindConversation(kFriend);
    ASSERT_NE(mine, nullptr);
    mine->Send(QStringLiteral("답장도 남습니다"));

    const QString file = QDir(logs.path())
                             .filePath(kDemo + QLatin1Char('_') +
                                       QDate::currentDate().toString(QStringLiteral("yyyyMM")) +
                                       QStringLiteral(".txt"));
    const auto records = ParseLogRecords(ReadLogText(file));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].senderAccount, kFriend);
    EXPECT_EQ(records[0].senderName, QStringLiteral("친구"));
    EXPECT_EQ(records[0].text, QStringLiteral("아무 창도 그리지 않은 말"));
    EXPECT_EQ(records[1].senderAccount, kDemo);
    EXPECT_EQ(records[1].senderName, QStringLiteral("데모 사용자"));
    EXPECT_EQ(records[1].text, QStringLiteral("답장도 남습니다"));
    // Both named after the conversation, for {FID} and the window.
    ASSERT_EQ(log.Items().size(), 2u);
    EXPECT_EQ(log.Items()[0].message.spare, kFriend);
    EXPECT_EQ(log.Items()[1].message.spare, kFriend);
}

class ConversationLogTest : public SettingsFixture {
  protected:
    QTemporaryDir dir;
    ConversationLog log;
};

TEST_F(ConversationLogTest, WithNobodyToAskForAFolderTheRunIsKeptAndTheGapToldOnce) {
    const QString missing = dir.filePath(QStringLiteral("not-yet"));
    Settings().Set(Key::kChatSave, 1);
    Settings().Set(Key::kChatPath, missing);
    log.SetAccount(QStringLiteral("own@quillon.test"));
    log.Record(Said(QStringLiteral("하나")));
    log.Record(Said(QStringLiteral("둘")));
    EXPECT_EQ(Lines(log), (QStringList{"하나", "notice", "둘"}));
    EXPECT_FALSE(QFileInfo::exists(missing));

    // The next sign-in, with the folder there: written from then on.
    QDir().mkpath(missing);
    log.SetAccount(QStringLiteral("own@quillon.test"));
    log.Record(Said(QStringLiteral("셋")));
    const QStringList files = QDir(missing).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1);
    const auto records = ParseLogRecords(ReadLogText(QDir(missing).filePath(files[0])));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].text, QStringLiteral("셋"));

    log.Clear();
    EXPECT_TRUE(log.Items().empty());
    EXPECT_EQ(ParseLogRecords(ReadLogText(QDir(missing).filePath(files[0]))).size(), 1u);
}

TEST_F(ConversationLogTest, TheRunKeptForAViewIsBounded) {
    const int total = static_cast<int>(ConversationLog::kMaxItems) + 2;
    for (int i = 0; i < total; ++i)
        log.Record(Said(QString::number(i)));
    ASSERT_EQ(log.Items().size(), ConversationLog::kMaxItems);
    EXPECT_EQ(log.Items().front().message.text, QStringLiteral("2"));
    EXPECT_EQ(log.Items().back().message.text, QString::number(total - 1));
}

}  // namespace
}  // namespace quillon::test
