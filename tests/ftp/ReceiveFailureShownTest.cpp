// What the conversation window says when a receive ends without the file:
// our own failures (provoked for real: a full disk, a read-only disk, a
// folder gone, a file size limit) say what failed, and only the sender's
// cancel is put on the sender.

#include <gtest/gtest.h>
#include <QDir>
#include <QTemporaryDir>
#include <functional>
#include <memory>

#include "chat/CChatFrame.h"
#include "conv/Conversation.h"
#include "conv/SOCK_SB.h"
#include "ftp/SOCK_RECV.h"
#include "markup/gui/CRichView.h"
#include "tests/conv/ConversationFixture.h"
#include "tests/ftp/InvitedReceive.h"
#include "tests/ftp/SmallDisk.h"
#include "tests/platform/FileSizeLimit.h"
#include "tests/support/ManualClock.h"
#include "tests/support/RecordingOwner.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/TestUtil.h"

namespace quillon::test {
namespace {

// The display must contain the first text only for failures on our side and the second only for
// the sender's cancel; the last checks of the test compare both against `ours`.
const QString kSaveFailed = QStringLiteral("big.bin 파일을 저장하지 못했습니다. ");
const QString kSenderCancelled = QStringLiteral("전송을 취소 하셨습니다.");

// One way for the receive to end without the file. `label` names the test instance.
struct FailureCase {
    const char* label;
    // Gives the folder to receive into and keeps alive what makes it fail.
    std::function<QString(std::vector<std::shared_ptr<void>>& keep)> folder;
    QByteArray afterTfr;  // what the sender sends once asked for the data
    QString shown;        // the line's text after the file name
    bool ours;            // 403 rather than 402
};

// 400 KiB of 'x', so 409600 bytes, the size the FIL line announces. This is more than the 256 KiB
// disks and the 100000-byte file size limit can take.
QByteArray Data() {
    return QByteArray(400 * 1024, 'x');
}

// Builds a real Conversation with one online participant and shows its CChatFrame, so the
// receive's outcome ends up as text in the display pane. The owner answers every event with an
// empty QVariant.
class ReceiveFailureShown : public SettingsFixture,
                            public ::testing::WithParamInterface<FailureCase> {
  protected:
    ReceiveFailureShown() {
        owner.answer = [](const UserEvent&) { return QVariant(); };
        // The hub reports kOnline for kStat queries and nothing for anything else.
        hub.answer = [](const UserEvent& e) {
            return e.code() == CChatFrame::kStat ? QVariant::fromValue(Presence::kOnline)
                                                 : QVariant();
        };
        conversation = std::make_unique<Conversation>(&owner, clock);
        conversation->SetOwnIdentity(QStringLiteral("me@quillon.test"), QStringLiteral("나"));
        conversation->AddParticipant(Participant{
            QStringLiteral("friend@quillon.test"), QStringLiteral("친구"), {}, Presence::kOnline});
        frame = std::make_unique<CChatFrame>(*conversation, &hub, nullptr, clock);
        frame->show();
    }
    // The frame was built on the conversation, so it is destroyed first.
    ~ReceiveFailureShown() override {
        frame.reset();
        conversation.reset();
    }
    // The display pane's plain text, searched by the checks.
    QString Display() const { return frame->DisplayPane().toPlainText(); }

    ManualClock clock;
    RecordingOwner owner;
    RecordingOwner hub;
    std::unique_ptr<Conversation> conversation;
    std::unique_ptr<CChatFrame> frame;
    QTemporaryDir dir;
    ScriptedServer sender;
};

TEST_P(ReceiveFailureShown, TheLineSaysWhoseFailureItWas) {
    const FailureCase& c = GetParam();
    // `keep` holds the disks, directories and limits that make the folder fail until the test
    // ends, after the checks on the folder.
    std::vector<std::shared_ptr<void>> keep;
    const QString folder = c.folder(keep);
    // An empty folder means the small disk could not be mounted.
    if (folder.isEmpty())
        GTEST_SKIP() << "mounting a small file system needs root";

    // Offered through the switchboard's event, accepted into `folder`.
    auto offered = std::make_unique<CFileTrans>();
    offered->peerAccount = QStringLiteral("friend@quillon.test");
    offered->fileName = QStringLiteral("big.bin");
    offered->fileSize = Data().size();
    offered->cookie = QStringLiteral("55");
    // The offer travels the way the switchboard posts it, and the conversation takes ownership.
    // Since posting is asynchronous, the test waits until the transfer can be found under its
    // cookie, 55.
    PostUserEvent(conversation.get(), SOCK_SB::kFileOffered, std::move(offered));
    ASSERT_TRUE(WaitUntil([&] { return conversation->FindTransfer(QStringLiteral("55")); }));
    CFileTrans& transfer = *conversation->FindTransfer(QStringLiteral("55"));
    transfer.folder = folder;
    // The receive's own cookie "9" is what USR carries, not the offer's 55.
    SOCK_RECV::Start(transfer, QStringLiteral("9"), QStringLiteral("me@quillon.test"),
                     {{QStringLiteral("127.0.0.1"), sender.port()}});
    ASSERT_TRUE(sender.waitForConnection());
    ASSERT_TRUE(sender.waitForTail(0, "VER MSNFTP\r\n"));
    sender.send(0, "VER MSNFTP\r\n");
    ASSERT_TRUE(sender.waitForTail(0, "USR me@quillon.test 9\r\n"));
    // 409600 is Data().size(), the same size the offer announced.
    sender.send(0, "FIL 409600\r\n");
    // The receiver asks for data with TFR, or refuses with CCL when the folder cannot take the
    // file. ReadOnlyDisk and FolderGone have nothing to send after TFR, so either answer leads on.
    ASSERT_TRUE(WaitUntil([&] {
        return sender.received(0).endsWith("TFR\r\n") || sender.received(0).endsWith("CCL\r\n");
    }));
    if (sender.received(0).endsWith("TFR\r\n"))
        sender.send(0, c.afterTfr);

    // Exactly one kTransferDone, whichever side failed.
    ASSERT_TRUE(WaitUntil([&] { return owner.count(Conversation::kTransferDone) == 1; }))
        << Display().toStdString();
    EXPECT_TRUE(Display().contains(c.shown)) << Display().toStdString();
    EXPECT_EQ(Display().contains(kSenderCancelled), !c.ours);
    EXPECT_EQ(Display().contains(kSaveFailed), c.ours);
    // Whatever the reason, nothing of the file is left in the folder.
    EXPECT_TRUE(
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

// An inactive disk yields an empty path, which makes the test skip. Either way the disk stays in
// `keep` until the test ends.
QString MountedDisk(std::vector<std::shared_ptr<void>>& keep, qint64 bytes, SmallDisk::Mode mode) {
    auto disk = std::make_shared<SmallDisk>(bytes, mode);
    keep.push_back(disk);
    return disk->Active() ? disk->Path() : QString();
}

INSTANTIATE_TEST_SUITE_P(
    Reasons, ReceiveFailureShown,
    ::testing::Values(
        FailureCase{
            "DiskFull",
            [](auto& keep) { return MountedDisk(keep, 256 * 1024, SmallDisk::Mode::kWritable); },
            FramedBlocks(Data(), 2045),
            QStringLiteral("big.bin 파일을 저장하지 못했습니다. 디스크 공간이 부족합니다."), true},
        FailureCase{
            "ReadOnlyDisk",
            [](auto& keep) { return MountedDisk(keep, 256 * 1024, SmallDisk::Mode::kReadOnly); },
            {},
            QStringLiteral("big.bin 파일을 저장하지 못했습니다. 받은 파일 저장 폴더에 "
                           "쓸 권한이 없습니다."),
            true},
        FailureCase{"FolderGone",
                    [](auto& keep) {
                        // The temporary directory exists, but nothing named "removed" is ever made
                        // in it, so the folder is absent.
                        auto gone = std::make_shared<QTemporaryDir>();
                        keep.push_back(gone);
                        return gone->filePath(QStringLiteral("removed"));
                    },
                    {},
                    QStringLiteral("big.bin 파일을 저장하지 못했습니다. 받은 파일 저장 폴더가 "
                                   "없습니다."),
                    true},
        FailureCase{"FileSizeLimit",
                    [](auto& keep) {
                        auto folder = std::make_shared<QTemporaryDir>();
                        keep.push_back(folder);
                        // Files may not grow past 100000 bytes while this object is alive, well
                        // under the 409600 offered.
                        keep.push_back(std::make_shared<FileSizeLimit>(100000));
                        return folder->path();
                    },
                    FramedBlocks(Data(), 2045),
                    QStringLiteral("big.bin 파일을 저장하지 못했습니다. 파일이 너무 커서 이 "
                                   "디스크에 저장할 수 없습니다."),
                    true},
        FailureCase{"SenderCancelled",
                    [](auto& keep) {
                        // 5000 bytes in blocks, then a header of kind 1 and length 0, the sender's
                        // cancel. Only the start of the line, with the participant's display name,
                        // is checked.
                        auto folder = std::make_shared<QTemporaryDir>();
                        keep.push_back(folder);
                        return folder->path();
                    },
                    FramedBlocks(QByteArray(5000, 'x'), 2045) + BlockHeader(0, 1),
                    QStringLiteral("친구님이 "), false}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.label; });

}  // namespace
}  // namespace quillon::test
