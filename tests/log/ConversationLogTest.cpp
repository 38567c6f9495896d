// The conversation log without a window: fed by the conversations through
// the router, it writes what no window drew; without a view or a folder it
// keeps the run and says once that the files miss it; what a full disk or an
// unopenable file refuses is kept, told and written once it can be.

#include <gtest/gtest.h>
#include <QDate>
#include <QDir>
#include <QTemporaryDir>

#include "log/ConversationLog.h"
#include "log/LogFileName.h"
#include "log/LogRecord.h"
#include "log/LogSearch.h"
#include "log/LogWriter.h"
#include "tests/conv/SignedInClient.h"
#include "tests/log/FriendSaid.h"
#include "tests/log/SmallDisk.h"

namespace quillon::test {
namespace {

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
    ConversationLogTest() {
        log.SetAccount(kOwn);
        log.SetClock([this] { return now; });
        log.SetWriteFailureHandler([this](const QString& why) { told << why; });
    }
    void SaveTo(const QString& folder, const QString& nameTemplate = {}) {
        Settings().Set(Key::kChatSave, 1);
        Settings().Set(Key::kChatPath, folder);
        if (!nameTemplate.isEmpty())
            Settings().Set(Key::kChatFile, nameTemplate);
    }
    // The bytes a file holds after these messages were written to it whole.
    QByteArray Whole(const QStringList& texts, const QString& partner = kFriend) const {
        QByteArray bytes = QByteArrayLiteral("\xFF\xFE");
        for (const QString& text : texts)
            bytes += EncodeLogRecord(now, QStringLiteral("친구"), partner, text);
        return bytes;
    }
    QStringList Notices() const {
        QStringList notices;
        for (const LogItem& item : log.Items())
            if (item.IsNotice())
                notices << item.notice;
        return notices;
    }

    const QString kOwn = QStringLiteral("own@quillon.test");
    QTemporaryDir dir;
    ConversationLog log;
    QDateTime now{QDate(2007, 1, 31), QTime(14, 5, 9)};
    QStringList told;
};

MessageRecord SaidBy(const QString& partner, const QString& text) {
    MessageRecord record = Said(text);
    record.senderAccount = partner;
    record.spare = partner;
    return record;
}

// 150 messages onto a disk with room for some of them: the file holds only
// whole records, the failure is told once, and with room again every message
// follows in order.
TEST_F(ConversationLogTest, AFullDiskKeepsTheMessagesAndWritesThemAllOnceThereIsRoom) {
    SmallDisk disk(dir.filePath(QStringLiteral("logs")));
    SaveTo(disk.Path());
    const QString file = disk.Path() + QStringLiteral("/own@quillon.test_200701.txt");
    QStringList texts;
    for (int i = 0; i < 150; ++i)
        texts << QStringLiteral("%1번째 메시지: 디스크가 가득 차도 잃지 않습니다").arg(i);

    ASSERT_TRUE(disk.Fill(8192));
    for (const QString& text : texts)
        log.Record(Said(text));
    const auto kept = static_cast<qsizetype>(log.UnwrittenCount());
    ASSERT_GT(kept, 0);
    ASSERT_LT(kept, texts.size());
    EXPECT_EQ(ReadAll(file), Whole(texts.mid(0, texts.size() - kept)));
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].contains(file)) << told[0].toStdString();
    ASSERT_EQ(Notices().size(), 1);
    EXPECT_TRUE(
        Notices()[0].startsWith(QStringLiteral("대화 내용을 로그 파일에 저장하지 못했습니다")));
    // Every message is in the view all along.
    EXPECT_EQ(Lines(log).size(), texts.size() + 1);
    // Trying again on a disk still full changes nothing and tells nothing more.
    EXPECT_FALSE(log.RetryUnwritten());
    EXPECT_EQ(ReadAll(file), Whole(texts.mid(0, texts.size() - kept)));
    EXPECT_EQ(told.size(), 1);

    disk.Free();
    log.Record(Said(QStringLiteral("자리가 난 뒤의 말")));
    // It waits behind the kept ones, which the timer writes.
    ASSERT_TRUE(
        WaitUntil([&] { return log.UnwrittenCount() == 0; }, ConversationLog::kRetryMs + 5000));
    EXPECT_EQ(ReadAll(file), Whole(texts + QStringList{QStringLiteral("자리가 난 뒤의 말")}));
    EXPECT_EQ(Notices().last(),
              QStringLiteral("보관했던 대화 %1건을 로그 파일에 저장했습니다.").arg(kept + 1));

    // A new run of failures is told again.
    ASSERT_TRUE(disk.Fill(0));
    for (int i = 0; i < 40 && log.UnwrittenCount() == 0; ++i)
        log.Record(Said(QStringLiteral("또 가득 참 %1").arg(i)));
    EXPECT_GT(log.UnwrittenCount(), 0u);
    EXPECT_EQ(told.size(), 2);
}

// A file that cannot be opened at all (a folder stands at its name) holds back
// only its own messages; beyond the bound the oldest are given up, each of
// them listed.
TEST_F(ConversationLogTest,
       AnUnopenableFileHoldsBackOnlyItsOwnAndBeyondTheBoundTheOldestAreListed) {
    const QString logs = dir.filePath(QStringLiteral("logs"));
    SaveTo(logs, QStringLiteral("{FID}.txt"));
    const QString peer = QStringLiteral("peer@quillon.test");
    const QString blocked = logs + QLatin1Char('/') + peer + QStringLiteral(".txt");
    ASSERT_TRUE(QDir().mkpath(blocked));

    log.Record(SaidBy(peer, QStringLiteral("0")));
    log.Record(Said(QStringLiteral("다른 친구 하나")));
    log.Record(SaidBy(peer, QStringLiteral("1")));
    log.Record(Said(QStringLiteral("다른 친구 둘")));
    ASSERT_EQ(told.size(), 1);
    EXPECT_FALSE(log.RetryUnwritten());
    EXPECT_EQ(ReadAll(logs + QLatin1Char('/') + kFriend + QStringLiteral(".txt")),
              Whole({QStringLiteral("다른 친구 하나"), QStringLiteral("다른 친구 둘")}));
    EXPECT_EQ(log.UnwrittenCount(), 2u);

    const int total = static_cast<int>(ConversationLog::kMaxUnwritten) + 1;
    for (int i = 2; i < total; ++i)
        log.Record(SaidBy(peer, QString::number(i)));
    // A tenth of the room is made at once.
    const std::size_t left = ConversationLog::kMaxUnwritten - ConversationLog::kMaxUnwritten / 10;
    const std::size_t givenUp = total - left;
    EXPECT_EQ(log.UnwrittenCount(), left);
    ASSERT_EQ(Notices().size(), 2);
    const QStringList listed = Notices()[1].split(QLatin1Char('\n'));
    ASSERT_EQ(listed.size(), static_cast<qsizetype>(givenUp) + 1);
    EXPECT_TRUE(listed[0].contains(QString::number(givenUp))) << listed[0].toStdString();
    EXPECT_EQ(listed[1], QStringLiteral("[2007/01/31-14:05:09] 친구<peer@quillon.test> 0"));
    EXPECT_EQ(listed.last(),
              QStringLiteral("[2007/01/31-14:05:09] 친구<peer@quillon.test> %1").arg(givenUp - 1));
    EXPECT_EQ(log.UnwrittenLines().first(),
              QStringLiteral("[2007/01/31-14:05:09] 친구<peer@quillon.test> %1").arg(givenUp));

    // Written, in order, once the file can be opened.
    ASSERT_TRUE(QDir(blocked).removeRecursively());
    ASSERT_TRUE(log.RetryUnwritten());
    QStringList rest;
    for (int i = static_cast<int>(givenUp); i < total; ++i)
        rest << QString::number(i);
    EXPECT_EQ(ReadAll(blocked), Whole(rest, peer));
    EXPECT_EQ(told.size(), 1);
}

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
