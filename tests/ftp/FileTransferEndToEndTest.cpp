/*
 * Runs whole file transfers between two signed-in clients over a local service, checking stored
 * names, bytes, cancellations and disk-full handling. The fixture signs both clients in, opens a
 * conversation from the demo side and waits until the friend's side has one too, so every test
 * starts with `mine` and `theirs` ready. Offer and SendAndReceive are the steps the tests build
 * on: the sender offers, the receiver accepts, and the logs recorded by each side's view tell when
 * a transfer has ended. The receive folder comes from the kFilePath setting, which the fixture
 * points at a temporary inbox.
 */
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include "tests/ftp/FileClient.h"
#include "tests/ftp/SmallDisk.h"
#include "tests/support/TestUtil.h"

using namespace quillon;
using namespace quillon::test;

namespace {

// Produces deterministic bytes for a size, so a test can rebuild the expected content from the
// size alone, as the disk-full test does.
QByteArray Pattern(qint64 size) {
    QByteArray bytes(size, Qt::Uninitialized);
    auto* words = reinterpret_cast<quint32*>(bytes.data());
    // Seeding with the size gives the same bytes for the same size each time.
    QRandomGenerator generator(static_cast<quint32>(size));
    generator.fillRange(words, size / 4);
    // Fills the size % 4 bytes left after the whole words with the low byte of their index; for
    // 2045, byte 2044 gets 252.
    for (qint64 i = size / 4 * 4; i < size; ++i)
        bytes[i] = static_cast<char>(i);
    return bytes;
}

class FileTransferEndToEndTest : public ::testing::Test {
  protected:
    // The steps run in order. Each client signs in, the demo side waits to see the friend online
    // before opening the conversation, and the friend's conversation exists only after the demo
    // side's stops waiting.
    FileTransferEndToEndTest() {
        EXPECT_TRUE(service.started);
        Settings().Set(Key::kFilePath, inbox.path());
        Settings().Set(Key::kSendPort, FreePort());
        EXPECT_TRUE(demo.client.SignIn(kDemo));
        EXPECT_TRUE(pal.client.SignIn(kFriend));
        EXPECT_TRUE(WaitUntil(
            [&] { return demo.client.model.Find(kFriend)->status == Presence::kOnline; }));
        mine = demo.client.router.OpenConversation(kFriend);
        EXPECT_TRUE(WaitUntil([&] { return mine && !mine->IsWaiting(); }, 10000));
        EXPECT_TRUE(WaitUntil([&] { return pal.client.With(kDemo) != nullptr; }));
        theirs = pal.client.With(kDemo);
    }

    QString MakeFile(const QString& name, const QByteArray& content) {
        const QString path = outbox.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }
    RecordingView& Mine() { return demo.client.View(mine); }
    RecordingView& Theirs() { return pal.client.View(theirs); }

    // Offers a file and waits for the friend to see the offer.
    CFileTrans* Offer(const QString& path) {
        // Counts the offers already present, so an offer left from an earlier call is not mistaken
        // for the new one.
        const int before = static_cast<int>(theirs->Transfers().size());
        mine->OfferFiles({path});
        // A timeout gives nullptr, which callers check before use.
        if (!WaitUntil([&] { return static_cast<int>(theirs->Transfers().size()) > before; }))
            return nullptr;
        return theirs->Transfers().back().get();
    }
    // Offers, accepts and waits until both sides saw the file complete;
    // returns the name it was stored under.
    QString SendAndReceive(const QString& path) {
        CFileTrans* offer = Offer(path);
        if (!offer || !theirs->AcceptTransfer(offer))
            return {};
        // The sender's log shows completion first; the receiver is checked separately afterwards.
        const QString done = QStringLiteral("complete %1").arg(QFileInfo(path).fileName());
        if (!WaitUntil([&] { return Mine().log.contains(done); }, 60000))
            return {};
        if (!WaitUntil(
                [&] {
                    // The received counter lets each call demand one more "complete " entry than
                    // earlier calls produced, so a repeated name does not match an older line.
                    return offer->transferred == offer->fileSize &&
                           Theirs().log.filter("complete ").size() > received;
                },
                60000))
            return {};
        ++received;
        // Returns the name the receiver stored the file under, which may differ from the offered
        // name.
        return offer->fileName;
    }

    // Members are built in declaration order, so the service and both temporary folders exist
    // before the clients are constructed.
    LocalService service{Accounts()};
    QTemporaryDir inbox, outbox;
    FileClient demo{kDemo}, pal{kFriend};
    Conversation* mine = nullptr;
    Conversation* theirs = nullptr;
    // Number of transfers SendAndReceive has seen complete on the receiver.
    int received = 0;
};

}  // namespace

TEST_F(FileTransferEndToEndTest, FilesOfEverySizeArriveByteForByte) {
    for (qint64 size : {1LL, 2045LL, 2046LL, 5000LL, 10LL * 1024 * 1024}) {
        const QByteArray content = Pattern(size);
        const QString name = QStringLiteral("file%1.bin").arg(size);
        ASSERT_EQ(SendAndReceive(MakeFile(name, content)), name) << size;
        EXPECT_EQ(ReadAll(inbox.filePath(name)), content) << size;
    }
    // Progress reached the window, and the server closed after the last offer.
    EXPECT_GT(Theirs().progress, 0);
    // Once every offer has finished, the sender's server holds no offers and is closed.
    EXPECT_EQ(demo.host.server.OfferCount(), 0);
    EXPECT_FALSE(demo.host.server.IsOpen());
}

TEST_F(FileTransferEndToEndTest, SameNameIsNumberedAndBlockedFilesComeWithTheAdvice) {
    const QString path = MakeFile(QStringLiteral("같은 이름.txt"), "hello");
    EXPECT_EQ(SendAndReceive(path), QStringLiteral("같은 이름.txt"));
    // Each repeat of a name already in the inbox gets the next bracketed number before the
    // extension.
    EXPECT_EQ(SendAndReceive(path), QStringLiteral("같은 이름[1].txt"));
    EXPECT_EQ(SendAndReceive(path), QStringLiteral("같은 이름[2].txt"));
    EXPECT_EQ(ReadAll(inbox.filePath(QStringLiteral("같은 이름[2].txt"))), "hello");

    // A blocked extension is stored with "---" appended, and the receiver also gets a message
    // naming both the stored and the original name.
    EXPECT_EQ(SendAndReceive(MakeFile(QStringLiteral("tool.EXE"), "MZ")), "tool.EXE---");
    ASSERT_TRUE(WaitUntil([&] { return !Theirs().received.empty(); }));
    EXPECT_EQ(
        Theirs().received.back().text,
        QStringLiteral("차단 확장자 자동변환파일[tool.EXE---]이므로 확장자를 변경[tool.EXE]하시기 "
                       "바랍니다."));
}

TEST_F(FileTransferEndToEndTest, RefusedWithdrawnAndBrokenOffTransfers) {
    // Refused by the receiver.
    CFileTrans* refused = Offer(MakeFile(QStringLiteral("no.txt"), "no"));
    ASSERT_NE(refused, nullptr);
    ASSERT_TRUE(theirs->RefuseTransfer(refused));
    // A refusal shows up in the sender's log with REJECT.
    ASSERT_TRUE(WaitUntil([&] { return Mine().log.contains("cancelled no.txt REJECT"); }));

    // Withdrawn by the sender before it started.
    mine->OfferFiles({MakeFile(QStringLiteral("later.txt"), "later")});
    ASSERT_TRUE(WaitUntil([&] { return Theirs().log.contains("offered later.txt"); }));
    CFileTrans* own = mine->Transfers().back().get();
    ASSERT_TRUE(mine->WithdrawTransfer(own));
    // Withdrawing before the transfer starts shows up in the receiver's log as TIMEOUT and leaves
    // the server with no offers.
    ASSERT_TRUE(WaitUntil([&] { return Theirs().log.contains("cancelled later.txt TIMEOUT"); }));
    EXPECT_EQ(demo.host.server.OfferCount(), 0);

    // The sender's conversation goes away in the middle of a large file: the
    // receiver deletes what it has.
    CFileTrans* big = Offer(MakeFile(QStringLiteral("big.bin"), Pattern(64LL * 1024 * 1024)));
    ASSERT_NE(big, nullptr);
    ASSERT_TRUE(theirs->AcceptTransfer(big));
    // Removing the conversation only after some bytes have arrived makes sure the break happens
    // mid-transfer.
    ASSERT_TRUE(WaitUntil([&] { return big->transferred > 0; }, 30000));
    demo.client.router.Remove(mine);
    ASSERT_TRUE(
        WaitUntil([&] { return Theirs().log.filter("cancelled big.bin").size() == 1; }, 30000))
        << "receiver's events: " << Theirs().log.join(QStringLiteral(" | ")).toStdString();
    // The partial file is removed, not left in the inbox.
    EXPECT_FALSE(QFile::exists(inbox.filePath(QStringLiteral("big.bin"))));
}

TEST_F(FileTransferEndToEndTest, TheFolderChosenOnAcceptingIsWhereTheFileGoes) {
    CFileTrans* offer = Offer(MakeFile(QStringLiteral("여기로.txt"), "here"));
    ASSERT_NE(offer, nullptr);
    ASSERT_TRUE(theirs->AcceptTransfer(offer));
    // The remembered folder changes before the sender even connects: the
    // accepted file still goes where the user said.
    QTemporaryDir elsewhere;
    // Changing the setting after accepting tests that the folder was fixed when the offer was
    // accepted.
    Settings().Set(Key::kFilePath, elsewhere.path());
    ASSERT_TRUE(WaitUntil([&] { return Theirs().log.contains("complete 여기로.txt"); }, 30000));
    EXPECT_EQ(offer->folder, inbox.path());
    EXPECT_EQ(ReadAll(inbox.filePath(QStringLiteral("여기로.txt"))), "here");
    EXPECT_TRUE(QDir(elsewhere.path()).isEmpty());
}

// Needs a real 1 MiB file system; without it the test is skipped.
TEST_F(FileTransferEndToEndTest, AFullDiskDamagesNoFileAndEveryFailureIsTold) {
    SmallDisk disk(1024 * 1024);
    if (!disk.Active())
        GTEST_SKIP() << "mounting a small file system needs root";
    Settings().Set(Key::kFilePath, disk.Path());
    // One after another onto a 1 MiB disk: what does not fit fails and gives
    // its room back, so the next smaller file fits again.
    const struct {
        qint64 kib;
        bool fits;
    } files[] = {{400, true}, {800, false}, {300, true}, {500, false}, {200, true}};
    QStringList kept;
    for (const auto& f : files) {
        const QString name = QStringLiteral("f%1.bin").arg(f.kib);
        const QByteArray content = Pattern(f.kib * 1024);
        CFileTrans* offer = Offer(MakeFile(name, content));
        ASSERT_NE(offer, nullptr);
        ASSERT_TRUE(theirs->AcceptTransfer(offer));
        const QString complete = QStringLiteral("complete ") + name;
        const QString failed = QStringLiteral("failed %1 DISK_FULL").arg(name);
        ASSERT_TRUE(WaitUntil(
            [&] { return Theirs().log.contains(complete) || Theirs().log.contains(failed); },
            30000))
            << Theirs().log.join(QStringLiteral(" | ")).toStdString();
        EXPECT_EQ(Theirs().log.contains(complete), f.fits) << name.toStdString();
        // Exactly two log lines mention the file: its offer and a single outcome.
        EXPECT_EQ(Theirs().log.filter(name).size(), 2) << "offered, then one end";
        if (f.fits)
            kept << name;
    }
    // Exactly the files that fitted, each whole; no part file left behind.
    kept.sort();
    // The listing includes hidden entries, so any leftover partial file would break the equality.
    EXPECT_EQ(QDir(disk.Path())
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
              kept);
    for (const QString& name : kept)
        EXPECT_EQ(ReadAll(QDir(disk.Path()).filePath(name)),
                  Pattern(name.mid(1, name.size() - 5).toLongLong() * 1024));
}
