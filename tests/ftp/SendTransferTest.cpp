#include <QElapsedTimer>
#include <QFile>
#include <vector>

#include "ftp/SendThread.h"
#include "tests/ftp/SendTestFixture.h"

namespace quillon::test {
namespace {

using SendTransferTest = SendFixture;

constexpr qint64 kMiB = 1024 * 1024;

// Well under the ten seconds a stuck wait would take.
constexpr int kPromptMs = 5000;

TEST_F(SendTransferTest, FilesArriveByteForByteInBlocksOfAtMost2045) {
    struct Row {
        qint64 size;
        std::vector<int> blocks;  // expected block lengths; empty: only the count is checked
        size_t progressEvents;    // percentage changes plus the one at the end
    };
    const std::vector<Row> rows = {
        {1, {1}, 2},          {2045, {2045}, 2}, {2046, {2045, 1}, 3}, {5000, {2045, 2045, 910}, 4},
        {10 * kMiB, {}, 101},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.size);
        const QByteArray content = Pattern(row.size);
        const QString cookie = QString::number(row.size);
        auto transfer = Offer(content, cookie);
        m_owner.clear();
        m_progress.clear();
        RecordProgress(row.size);

        SendTestReceiver receiver;
        ASSERT_TRUE(Handshake(receiver, cookie, row.size));
        receiver.RequestFile();
        ASSERT_TRUE(receiver.WaitForEnd(row.size));
        EXPECT_FALSE(receiver.cancelled || receiver.malformed);
        EXPECT_TRUE(receiver.data == content);
        if (!row.blocks.empty()) {
            EXPECT_EQ(receiver.blockLengths, row.blocks);
        }
        EXPECT_EQ(receiver.blockLengths.size(), static_cast<size_t>((row.size + 2044) / 2045));
        if (row.size == 5000) {
            EXPECT_EQ(receiver.firstHeader, QByteArray("\x00\xfd\x07", 3));
        }

        ASSERT_TRUE(m_owner.waitFor(CFileTrans::kSent));
        EXPECT_EQ(transfer->transferred, row.size);
        EXPECT_EQ(m_owner.find(CFileTrans::kSent)->data.value<CFileTrans*>(), transfer.get());
        // Progress only when the whole percentage changed, and once more at the end.
        ASSERT_EQ(m_progress.size(), row.progressEvents);
        for (size_t i = 1; i + 1 < m_progress.size(); ++i)
            EXPECT_GT(m_progress[i], m_progress[i - 1]);
        EXPECT_EQ(m_progress.back(), 100);
        EXPECT_EQ(m_progress[m_progress.size() - 2], 100);
        EXPECT_EQ(m_owner.codes().back(), CFileTrans::kSent);

        // The receiver says goodbye and the sender closes.
        receiver.SendLine("BYE 16777989");
        EXPECT_TRUE(receiver.WaitForDisconnect());
        m_server.Unregister(transfer.get());
    }
}

TEST_F(SendTransferTest, UnreadableFileAtTransferTimeGetsTheCancelBlock) {
    struct Row {
        const char* name;
        qint64 keep;  // bytes left in the file before TFR; -1 removes it
        bool reported;
    };
    // A file that vanished leaves the offer waiting; one that shrank reports
    // a short count, and the receiver is not left waiting for the rest.
    const std::vector<Row> rows = {{"missing", -1, false}, {"shorter", 3000, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QByteArray content = Pattern(5000);
        auto transfer = Offer(content, QString::fromLatin1(row.name));
        m_owner.clear();
        SendTestReceiver receiver;
        ASSERT_TRUE(Handshake(receiver, QString::fromLatin1(row.name), 5000));
        if (row.keep < 0)
            ASSERT_TRUE(QFile::remove(transfer->FilePath()));
        else
            ASSERT_TRUE(QFile::resize(transfer->FilePath(), row.keep));
        receiver.RequestFile();
        ASSERT_TRUE(receiver.WaitForEnd(5000));
        EXPECT_TRUE(receiver.cancelled);
        EXPECT_EQ(receiver.data, content.left(qMax<qint64>(row.keep, 0)));
        if (row.reported) {
            ASSERT_TRUE(m_owner.waitFor(CFileTrans::kSent));
            EXPECT_EQ(transfer->transferred, row.keep);
        } else {
            ProcessEvents();
            EXPECT_EQ(m_owner.count(CFileTrans::kSent), 0);
        }
        m_server.Unregister(transfer.get());
    }
}

TEST_F(SendTransferTest, ReceiverLeavingMidTransferEndsTheThread) {
    const qint64 size = 32 * kMiB;
    auto transfer = Offer(QByteArray(size, 'q'), QStringLiteral("55"));
    SendTestReceiver receiver;
    ASSERT_TRUE(Handshake(receiver, QStringLiteral("55"), size));
    receiver.RequestFile();
    ASSERT_TRUE(WaitUntil([&] { return receiver.data.size() > 0; }));
    receiver.Pause();
    receiver.Abort();
    ASSERT_TRUE(m_owner.waitFor(CFileTrans::kSent));
    EXPECT_LT(transfer->transferred, size);
}

// The window destroys a transfer while its thread is blocked on a full
// socket: the wait for the thread must not last, and nothing may be reported
// for the transfer once it is gone (AddressSanitizer watches the rest).
TEST_F(SendTransferTest, DestroyingTheTransferWhileSendingReturnsPromptly) {
    const qint64 size = 32 * kMiB;
    auto transfer = Offer(QByteArray(size, 'z'), QStringLiteral("66"));
    SendTestReceiver receiver;
    ASSERT_TRUE(Handshake(receiver, QStringLiteral("66"), size));
    receiver.Pause();
    receiver.RequestFile();
    ASSERT_TRUE(m_owner.waitFor(CFileTrans::kProgress));

    m_server.Unregister(transfer.get());
    QElapsedTimer timer;
    timer.start();
    transfer.reset();
    EXPECT_LT(timer.elapsed(), kPromptMs);
    receiver.Resume();
    EXPECT_TRUE(receiver.WaitForDisconnect());
    m_owner.clear();
    ProcessEvents();
    EXPECT_TRUE(m_owner.records().empty());
}

// The same just as the thread has finished sending and is about to report,
// many times over to meet the thread at different points.
TEST_F(SendTransferTest, DestroyingTheTransferAsTheThreadReportsIsSafe) {
    for (int i = 0; i < 30; ++i) {
        const QString cookie = QString::number(1000 + i);
        auto transfer = Offer(Pattern(3000), cookie);
        SendTestReceiver receiver;
        ASSERT_TRUE(Handshake(receiver, cookie, 3000));
        receiver.RequestFile();
        ASSERT_TRUE(receiver.WaitForEnd(3000));
        m_server.Unregister(transfer.get());
        transfer.reset();
    }
    m_owner.clear();
    ProcessEvents();
    EXPECT_TRUE(m_owner.records().empty());
}

// A window that drops the transfer while handling its completion (as after
// 407 it unregisters and may delete it) must not wait on the thread that
// reported it.
TEST_F(SendTransferTest, DestroyingTheTransferInsideItsReportIsSafe) {
    for (const EventCode code : {CFileTrans::kProgress, CFileTrans::kSent}) {
        SCOPED_TRACE(code);
        auto transfer = Offer(Pattern(50000), QString::number(code));
        m_owner.clear();
        bool destroyed = false;
        m_owner.answer = [&](const UserEvent& event) {
            if (event.code() == code && transfer) {
                m_server.Unregister(transfer.get());
                transfer.reset();
                destroyed = true;
            }
            return QVariant();
        };
        SendTestReceiver receiver;
        ASSERT_TRUE(Handshake(receiver, QString::number(code), 50000));
        receiver.RequestFile();
        ASSERT_TRUE(WaitUntil([&] { return destroyed; }));
        EXPECT_TRUE(receiver.WaitForDisconnect());
        ProcessEvents();
        EXPECT_EQ(m_owner.count(code), 1);
        m_owner.answer = nullptr;
    }
}

TEST(SendThreadPercent, TruncatesAndSurvivesAnEmptySize) {
    EXPECT_EQ(SendThread::Percent(2045, 2046), 99);
    EXPECT_EQ(SendThread::Percent(2046, 2046), 100);
    EXPECT_EQ(SendThread::Percent(0, 0), 0);
}

}  // namespace
}  // namespace quillon::test
