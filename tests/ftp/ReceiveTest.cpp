/*
 * Runs the MSNFTP receiving side end to end over loopback. SOCK_RECV::Start connects to a
 * ScriptedServer playing the sender, the script answers VER, checks USR, sends FIL, waits for TFR
 * and writes framed blocks. The checks cover the file in the folder, the events posted to a
 * RecordingOwner, and the exact bytes the receiver sent back. ReceiveFixture holds the settings,
 * folder, transfer and sender that every test shares. Parameterised suites vary sizes, names,
 * refusals, broken streams and the ways a failure is reported. Other tests inspect the part file
 * on disk, a killed receiving process, ReceivedFile directly, and the order in which candidates
 * are tried.
 */
#include "ftp/SOCK_RECV.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QTcpServer>
#include <QTemporaryDir>
#include <csignal>
#include <functional>

#include "conv/CFileTrans.h"
#include "ftp/ReceivedFile.h"
#include "settings/SettingsStore.h"
#include "tests/ftp/SmallDisk.h"
#include "tests/support/RecordingOwner.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/TestUtil.h"

namespace quillon {
namespace {

using test::RecordingOwner;
using test::ScriptedServer;
using test::WaitUntil;

// kHandshake is what the receiver sends, VER and then USR with this account and cookie. Tests
// compare the receiver's whole output against it followed by TFR, BYE or CCL.
const QByteArray kAccount = "me@example.com";
const QByteArray kCookie = "1234567";
const QByteArray kHandshake = "VER MSNFTP\r\nUSR " + kAccount + " " + kCookie + "\r\n";
const QByteArray kBye = "BYE 16777989\r\n";

// File bytes that hold every byte value, the block and line markers among them.
QByteArray Content(int size) {
    // 131 is odd, so i*131+1 runs through all 256 byte values in each run of 256 indices, and
    // i/256 shifts every following run. For example, i = 0, 1, 2 give 0x01, 0x84, 0x07. The line
    // and block markers 0x00, 0x0A and 0x0D are therefore inside the data.
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131 + i / 256 + 1) & 0xFF);
    return bytes;
}

// `kind` is 0 for data. The tests send kind 1 with length 0 as the sender's cancel. For example,
// Header(2045) is 00 FD 07.
QByteArray Header(int length, char kind = 0) {
    QByteArray header(3, '\0');
    header[0] = kind;
    header[1] = static_cast<char>(length & 0xFF);
    header[2] = static_cast<char>((length >> 8) & 0xFF);
    return header;
}

// The data as a sender frames it, `blockSize` file bytes per block.
QByteArray Blocks(const QByteArray& data, int blockSize) {
    // The last block holds what is left. For example, 3000 bytes with blockSize 2045 become frames
    // of 2045 and 955 bytes, 3006 bytes in all. Empty data gives an empty stream.
    QByteArray out;
    for (qsizetype at = 0; at < data.size(); at += blockSize) {
        const QByteArray part = data.mid(at, blockSize);
        out += Header(static_cast<int>(part.size())) + part;
    }
    return out;
}

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    // A missing file reads as "<missing>", so it can never pass for an empty file, which
    // EmptyOfferCompletesWithoutAskingForData expects.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // ASSERT_TRUE inside a void helper only returns from the helper, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop the test.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A port nothing listens on (just freed).
quint16 RefusedPort() {
    // Listens on a port the system picks and returns it. The server closes when it goes out of
    // scope, so connecting there is refused unless the port has been taken again since.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

// A receive folder in a temporary directory, a transfer owned by a recording
// conversation, and a scripted MSNFTP sender on loopback.
class ReceiveFixture : public ::testing::Test {
  protected:
    // Every test starts with its own settings (swapped back in the destructor), an empty "in"
    // folder as the chosen folder, and a transfer owned by m_owner with the sender's account and
    // kCookie.
    ReceiveFixture() {
        m_previous = InstallSettings(
            std::make_unique<SettingsStore>(m_dir.filePath(QStringLiteral("quillon_unicode.ini")),
                                            m_dir.filePath(QStringLiteral("user/settings.json"))));
        QDir(m_dir.path()).mkdir(QStringLiteral("in"));
        m_transfer = std::make_unique<CFileTrans>();
        SetFolder(Inbox());
        m_transfer->owner = &m_owner;
        m_transfer->peerAccount = QStringLiteral("sender@example.com");
        m_transfer->cookie = QString::fromLatin1(kCookie);
    }
    ~ReceiveFixture() override {
        // The transfer goes first, so whatever it does on destruction, such as deleting a part
        // file, runs while the folder and the test's settings still exist.
        m_transfer.reset();
        InstallSettings(std::move(m_previous));
    }

  public:
    QString Inbox() const { return m_dir.filePath(QStringLiteral("in")); }
    // The folder chosen when the offer was accepted.
    void SetFolder(const QString& folder) { m_transfer->folder = folder; }

    // Every file under the temporary directory, relative to it.
    QSet<QString> AllFiles() const {
        QSet<QString> files;
        // Hidden and system files included, recursively, as paths relative to the temporary
        // directory, such as "in/report.txt". Directories are not listed.
        QDirIterator it(m_dir.path(), QDir::Files | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            files.insert(QDir(m_dir.path()).relativeFilePath(it.next()));
        return files;
    }
    QStringList InboxFiles() const {
        return QDir(Inbox()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }

    // As the switchboard's receive starter does it.
    SOCK_RECV* Start(const QList<TransferCandidate>& candidates) {
        // The returned receive is owned by the transfer as receiveConnection. m_started records
        // whether it was open right after the call, which is false when no candidate could even be
        // tried.
        SOCK_RECV* recv = SOCK_RECV::Start(*m_transfer, QString::fromLatin1(kCookie),
                                           QString::fromLatin1(kAccount), candidates);
        EXPECT_EQ(m_transfer->receiveConnection.get(), recv);
        m_started = recv->IsOpen();
        return recv;
    }
    SOCK_RECV* Start() { return Start({{QStringLiteral("127.0.0.1"), m_sender.port()}}); }

    // Offers `name` of `size` bytes and plays the sender up to FIL.
    void Offer(const QString& name, qint64 size) {
        m_transfer->fileName = name;
        m_transfer->fileSize = size;
        Start();
        ASSERT_TRUE(m_started);
        ASSERT_TRUE(m_sender.waitForConnection());
        ASSERT_TRUE(m_sender.waitForTail(0, "VER MSNFTP\r\n"));
        m_sender.send(0, "VER MSNFTP\r\n");
        ASSERT_TRUE(m_sender.waitForTail(0, kHandshake));
        // FIL carries the offered size as given, even a negative one, as the refusal cases need.
        m_sender.send(0, "FIL " + QByteArray::number(size) + "\r\n");
    }
    // ... and on to TFR.
    void OfferAndAccept(const QString& name, qint64 size) {
        ASSERT_NO_FATAL_FAILURE(Offer(name, size));
        // TFR must follow the handshake directly, with nothing in between.
        ASSERT_TRUE(m_sender.waitForTail(0, kHandshake + "TFR\r\n"));
    }

    void SendInPieces(const QByteArray& bytes, int piece) {
        // A piece of 0 or less sends everything in one write. Otherwise, for example, 7 splits the
        // stream into 7-byte writes with a shorter last one.
        if (piece <= 0)
            piece = static_cast<int>(bytes.size());
        for (qsizetype at = 0; at < bytes.size(); at += piece)
            m_sender.send(0, bytes.mid(at, piece));
    }

    // The one 402 (the sender's side) or 403 (ours) raised, checked to be a
    // synchronous report about our transfer.
    void ExpectFailure(const char* code, EventCode event = CFileTrans::kCancelled) {
        // The other failure event must not appear at all. The event must carry this transfer, the
        // transfer's cancelCode must equal `code`, and kReceived must never have been raised.
        const EventCode other =
            event == CFileTrans::kCancelled ? CFileTrans::kFailed : CFileTrans::kCancelled;
        ASSERT_TRUE(m_owner.waitFor(event));
        EXPECT_EQ(m_owner.count(event), 1);
        EXPECT_EQ(m_owner.count(other), 0);
        const RecordingOwner::Record* failed = m_owner.find(event);
        EXPECT_FALSE(failed->posted);
        EXPECT_EQ(failed->data.value<CFileTrans*>(), m_transfer.get());
        EXPECT_EQ(m_transfer->cancelCode, QLatin1String(code));
        EXPECT_EQ(m_owner.count(CFileTrans::kReceived), 0);
    }

  protected:
    QTemporaryDir m_dir;
    std::unique_ptr<SettingsStore> m_previous;
    RecordingOwner m_owner;
    ScriptedServer m_sender;
    std::unique_ptr<CFileTrans> m_transfer;
    bool m_started = false;
};

// --- complete transfers ---------------------------------------------------

struct TransferCase {
    const char* label;
    int size;
    int blockSize;  // file bytes per block, as the sender frames them
    int piece;      // bytes per write on the sender's socket; 0: all at once
    // The number of kProgress events before the single kReceived.
    int progressEvents;
};

class ReceiveFile : public ReceiveFixture, public ::testing::WithParamInterface<TransferCase> {};

TEST_P(ReceiveFile, ArrivesByteForByteWithProgressOnWholePercents) {
    const TransferCase& c = GetParam();
    const QByteArray data = Content(c.size);
    ASSERT_NO_FATAL_FAILURE(OfferAndAccept(QStringLiteral("photo.jpg"), c.size));
    SendInPieces(Blocks(data, c.blockSize), c.piece);

    ASSERT_TRUE(m_owner.waitFor(CFileTrans::kReceived));
    ASSERT_TRUE(m_sender.waitForDisconnect(0));
    // Everything the receiver sent: the handshake, TFR and BYE, nothing more.
    EXPECT_EQ(m_sender.received(0), kHandshake + "TFR\r\n" + kBye);
    EXPECT_EQ(ReadFile(QDir(Inbox()).filePath(QStringLiteral("photo.jpg"))), data);
    EXPECT_EQ(m_transfer->folder, Inbox());
    EXPECT_EQ(m_transfer->fileName, QStringLiteral("photo.jpg"));
    EXPECT_EQ(m_transfer->transferred, c.size);

    // Progress only when the whole percentage moves, once more at the end,
    // then completion; all posted and about this transfer.
    std::vector<EventCode> expected(c.progressEvents, CFileTrans::kProgress);
    // Completion comes last, after every progress event.
    expected.push_back(CFileTrans::kReceived);
    EXPECT_EQ(m_owner.codes(), expected);
    for (const RecordingOwner::Record& r : m_owner.records()) {
        EXPECT_TRUE(r.posted);
        EXPECT_EQ(r.data.value<CFileTrans*>(), m_transfer.get());
    }
}

// Progress comes on each new whole percent plus once at the end. TwoBlocks: 2045/2046 is 99%, then
// 100%, then the end, so 3. SmallWrites: 2045 and 4090 of 5000 are 40% and 81%, then 100% and the
// end, so 4. OneByteBlocks moves a percent every 50 bytes: 100 events plus the end. In
// ReadsEndInsideHeaders each frame is 399 bytes, and 657 frames are 262143 bytes, so a 262144-byte
// read ends one byte into the 658th header.
INSTANTIATE_TEST_SUITE_P(
    Sizes, ReceiveFile,
    ::testing::Values(TransferCase{"OneByte", 1, 2045, 0, 2},
                      TransferCase{"OneFullBlock", 2045, 2045, 0, 2},
                      TransferCase{"TwoBlocks", 2046, 2045, 0, 3},        // 99%, 100%
                      TransferCase{"SmallWrites", 5000, 2045, 7, 4},      // 40, 81, 100
                      TransferCase{"LargestBlocks", 5000, 4093, 1, 3},    // 81, 100
                      TransferCase{"OneByteBlocks", 5000, 1, 4096, 101},  // 1 .. 100
                      // Many reads' worth at once: full blocks, and frames of 399
                      // bytes, which a 256 KiB read ends one byte into a header.
                      TransferCase{"ManyFullBlocks", 1000000, 2045, 0, 101},
                      TransferCase{"ReadsEndInsideHeaders", 700000, 396, 0, 101}),
    [](const ::testing::TestParamInfo<TransferCase>& info) { return info.param.label; });

// A frame of 2048 bytes (a 3-byte header and 2045 data bytes) and then 2 of the next header's 3
// bytes. The test waits for progress so that the receive has taken these in before more bytes
// arrive.
TEST_F(ReceiveFixture, BlockHeaderSplitAcrossReads) {
    const QByteArray data = Content(3000);
    const QByteArray stream = Blocks(data, 2045);
    ASSERT_NO_FATAL_FAILURE(OfferAndAccept(QStringLiteral("split.bin"), data.size()));

    // The first block and two bytes of the next header; the rest only once
    // the first block has been taken in.
    m_sender.send(0, stream.left(2048 + 2));
    ASSERT_TRUE(m_owner.waitFor(CFileTrans::kProgress));
    EXPECT_EQ(m_transfer->transferred, 2045);
    // The header's third byte and the first data byte, then the remaining 954 bytes, so the header
    // is finished in a later read.
    m_sender.send(0, stream.mid(2050, 2));
    m_sender.send(0, stream.mid(2052));

    ASSERT_TRUE(m_owner.waitFor(CFileTrans::kReceived));
    EXPECT_EQ(ReadFile(QDir(Inbox()).filePath(QStringLiteral("split.bin"))), data);
}

TEST_F(ReceiveFixture, EmptyBlocksBetweenDataAreTakenAsNothing) {
    const QByteArray data = Content(6000);
    // A leading empty block, then each of the four 1500-byte chunks between empty blocks. Empty
    // blocks must add no bytes and no error.
    QByteArray stream = Header(0);
    for (qsizetype at = 0; at < data.size(); at += 1500)
        stream += Header(0) + Header(1500) + data.mid(at, 1500) + Header(0);
    ASSERT_NO_FATAL_FAILURE(OfferAndAccept(QStringLiteral("gaps.bin"), data.size()));
    m_sender.send(0, stream);

    ASSERT_TRUE(m_owner.waitFor(CFileTrans::kReceived));
    EXPECT_EQ(ReadFile(QDir(Inbox()).filePath(QStringLiteral("gaps.bin"))), data);
    EXPECT_EQ(m_transfer->transferred, data.size());
}

TEST_F(ReceiveFixture, HugeOfferTakesNoDiskRoomBeyondTheData) {
    // A gigabyte offered, a few blocks sent: the partial file, under its part
    // name only, is as long as what arrived and holds no room beyond it, so
    // nothing is left set aside if the program dies now.
    const qint64 offered = qint64{1} << 30;
    // Ten full blocks against a 1 GiB offer.
    const QByteArray data = Content(20450);
    ASSERT_NO_FATAL_FAILURE(OfferAndAccept(QStringLiteral("huge.bin"), offered));
    m_sender.send(0, Blocks(data, 2045));
    const QString path = QDir(Inbox()).filePath(QStringLiteral(".huge.bin.quillon-part"));
    ASSERT_TRUE(WaitUntil([&] { return QFileInfo(path).size() == data.size(); }));
    EXPECT_EQ(InboxFiles(), QStringList{".huge.bin.quillon-part"});

    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_size, data.size());
    // st_blocks counts 512-byte units. The 64 KiB of slack allows for file system granularity, but
    // a file reserved up to the offered size would fail.
    EXPECT_LE(qint64{info.st_blocks} * 512, data.size() + 65536);
    EXPECT_EQ(ReadFile(path), data);

    // Destroying the transfer mid-receive must remove the part file.
    m_transfer.reset();
    EXPECT_TRUE(InboxFiles().isEmpty());
}

TEST_F(ReceiveFixture, CompleteFileHasNoRoomSetAsideBeyondItsEnd) {
    // 3 MiB plus 17 bytes, so the last block is partial. The slack here is 1 MiB.
    const QByteArray data = Content(3 * 1024 * 1024 + 17);
    ASSERT_NO_FATAL_FAILURE(OfferAndAccept(QStringLiteral("whole.bin"), data.size()));
    m_sender.send(0, Blocks(data, 2045));
    ASSERT_TRUE(m_owner.waitFor(CFileTrans::kReceived));

    const QString path = QDir(Inbox()).filePath(QStringLiteral("whole.bin"));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_size, data.size());
    EXPECT_LE(qint64{info.st_blocks} * 512, data.size() + (qint64{1} << 20));
    EXPECT_EQ(ReadFile(path), data);
}

TEST_F(ReceiveFixture, FileSystemThatStopsTakingBytesFailsTheTransfer) {
    // The file may not grow past 10,000 bytes: a write is cut short there and
    // the next one refused, as on a full disk.
    struct sigaction ignore {
    }, previousAction{};
    // A write past the limit raises SIGXFSZ, which would kill the test process. Ignored, the
    // signal lets the write fail instead.
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &previousAction), 0);
    rlimit previousLimit{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previousLimit), 0);
    rlimit limit = previousLimit;
    limit.rlim_cur = 10000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);

    const QByteArray data = Content(50000);
    // Not wrapped in ASSERT_NO_FATAL_FAILURE, so a failure still reaches the calls that restore
    // the limit and the signal handler. HasFatalFailure then skips sending.
    OfferAndAccept(QStringLiteral("full.bin"), data.size());
    if (!HasFatalFailure()) {
        m_sender.send(0, Blocks(data, 2045));
        ExpectFailure(SOCK_RECV::kCodeTooLarge, CFileTrans::kFailed);
    }
    ::setrlimit(RLIMIT_FSIZE, &previousLimit);
    ::sigaction(SIGXFSZ, &previousAction, nullptr);

    ASSERT_TRUE(m_sender.waitForDisconnect(0));
    // CCL follows TFR, without BYE, and the part file is gone.
    EXPECT_EQ(m_sender.received(0), kHandshake + "TFR\r\nCCL\r\n");
    EXPECT_TRUE(InboxFiles().isEmpty());
}

TEST_F(ReceiveFixture, EmptyOfferCompletesWithoutAskingForData) {
    // With size 0 the receiver completes after FIL without sending TFR. It leaves an empty file
    // and raises one progress event before kReceived.
    ASSERT_NO_FATAL_FAILURE(Offer(QStringLiteral("empty.txt"), 0));
    ASSERT_TRUE(m_owner.waitFor(CFileTrans::kReceived));
    ASSERT_TRUE(m_sender.waitForDisconnect(0));
    EXPECT_EQ(m_sender.received(0), kHandshake + kBye);
    EXPECT_EQ(ReadFile(QDir(Inbox()).filePath(QStringLiteral("empty.txt"))), QByteArray());
    EXPECT_EQ(m_owner.codes(),
              (std::vector<EventCode>{CFileTrans::kProgress, CFileTrans::kReceived}));
}

// --- names ----------------------------------------------------------------

struct NameCase {
    const char* label;
    QString offered;
    QStringList existing;
    QString written;
};

class ReceiveName : public ReceiveFixture, public ::testing::WithParamInterface<NameCase> {};

TEST_P(ReceiveName, NewFileInTheFolderNeverOverwriting) {
    const NameCase& c = GetParam();
    for (const QString& name : c.existing)
        ASSERT_NO_FATAL_FAILURE(WriteFile(QDir(Inbox()).filePath(name), "old " + name.toUtf8()));
    const QSet<QString> before = AllFiles();

    ASSERT_NO_FATAL_FAILURE(OfferAndAccept(c.offered, 3));
    m_sender.send(0, Blocks("new", 2045));
    ASSERT_TRUE(m_owner.waitFor(CFileTrans::kReceived));

    EXPECT_EQ(m_transfer->fileName, c.written);
    EXPECT_EQ(ReadFile(m_transfer->FilePath()), QByteArray("new"));
    // Exactly one new file, inside the folder; the old ones as they were.
    EXPECT_EQ(AllFiles() - before, QSet<QString>{QStringLiteral("in/") + c.written});
    for (const QString& name : c.existing)
        EXPECT_EQ(ReadFile(QDir(Inbox()).filePath(name)), "old " + name.toUtf8());
}

INSTANTIATE_TEST_SUITE_P(
    Names, ReceiveName,
    ::testing::Values(
        NameCase{"Free", "report.txt", {}, "report.txt"},
        NameCase{"TakenTwice", "report.txt", {"report.txt", "report[1].txt"}, "report[2].txt"},
        NameCase{"NoDot", "README", {"README"}, "README[1]"},
        NameCase{"LeadingDotOnly", ".profile", {".profile"}, ".profile[1]"},
        NameCase{"ParentFolders", "../../outside.txt", {}, "outside.txt"},
        NameCase{"WindowsPath", "C:\\Users\\x\\a.txt", {"a.txt"}, "a[1].txt"},
        NameCase{"AbsolutePath", "/tmp/owned", {}, "owned"}, NameCase{"DotDot", "..", {}, "file"},
        NameCase{"Empty", "", {"file"}, "file[1]"},
        // Never a name that clearing unfinished receives would take.
        NameCase{"LooksUnfinished", ".x.quillon-part", {}, "x.quillon-part"}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return info.param.label; });

// --- refused at FIL ---------------------------------------------------------

struct RefusalCase {
    const char* label;
    // Runs before the snapshot of files, so whatever it creates counts as already there.
    std::function<void(ReceiveFixture&)> setUp;
    qint64 size;
    const char* code;
    EventCode event;  // 403 for our own failures, 402 for the sender's
};

class ReceiveRefused : public ReceiveFixture, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(ReceiveRefused, AnswersCclCreatesNothingAndTellsTheOwner) {
    const RefusalCase& c = GetParam();
    c.setUp(*this);
    const QSet<QString> before = AllFiles();

    ASSERT_NO_FATAL_FAILURE(Offer(QStringLiteral("x.bin"), c.size));
    ASSERT_NO_FATAL_FAILURE(ExpectFailure(c.code, c.event));
    ASSERT_TRUE(m_sender.waitForDisconnect(0));
    // CCL comes straight after the handshake: no TFR, and no file created.
    EXPECT_EQ(m_sender.received(0), kHandshake + "CCL\r\n");
    EXPECT_EQ(AllFiles(), before);
}

// AllHundredNamesTaken fills x.bin and x[1] through x[kNameAttempts-1], kNameAttempts names in
// all. NegativeSize is the only refusal put on the sender (kCancelled); the rest are ours
// (kFailed).
INSTANTIATE_TEST_SUITE_P(
    Refusals, ReceiveRefused,
    ::testing::Values(RefusalCase{"FolderNotSet", [](ReceiveFixture& f) { f.SetFolder({}); }, 5,
                                  SOCK_RECV::kCodeNoFolder, CFileTrans::kFailed},
                      RefusalCase{"FolderMissing",
                                  [](ReceiveFixture& f) { f.SetFolder(f.Inbox() + "/gone"); }, 5,
                                  SOCK_RECV::kCodeNoFolder, CFileTrans::kFailed},
                      RefusalCase{"FolderIsAFile",
                                  [](ReceiveFixture& f) {
                                      WriteFile(QDir(f.Inbox()).filePath("plain"), "x");
                                      f.SetFolder(QDir(f.Inbox()).filePath("plain"));
                                  },
                                  5, SOCK_RECV::kCodeNoFolder, CFileTrans::kFailed},
                      RefusalCase{"NegativeSize", [](ReceiveFixture&) {}, -5,
                                  SOCK_RECV::kCodeBadSize, CFileTrans::kCancelled},
                      RefusalCase{"AllHundredNamesTaken",
                                  [](ReceiveFixture& f) {
                                      WriteFile(QDir(f.Inbox()).filePath("x.bin"), "0");
                                      for (int i = 1; i < SOCK_RECV::kNameAttempts; ++i)
                                          WriteFile(QDir(f.Inbox()).filePath(
                                                        QStringLiteral("x[%1].bin").arg(i)),
                                                    "0");
                                  },
                                  5, SOCK_RECV::kCodeNoFreeName, CFileTrans::kFailed}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return info.param.label; });

// --- broken, cancelled and cut-off streams ---------------------------------

struct StreamCase {
    const char* label;
    bool afterTfr;      // false: sent in place of FIL's answer, right after USR
    QByteArray bytes;   // what the sender sends next
    bool senderCloses;  // then the sender hangs up
    const char* code;
};

class ReceiveStream : public ReceiveFixture, public ::testing::WithParamInterface<StreamCase> {};

// Once TFR is sent, the part file exists. After the failure it is gone, no BYE was sent, and
// transferred never exceeds the offered 5000.
TEST_P(ReceiveStream, PartialFileIsDeletedAndTheOwnerTold) {
    const StreamCase& c = GetParam();
    const qint64 size = 5000;
    m_transfer->fileName = QStringLiteral("big.bin");
    m_transfer->fileSize = size;
    Start();
    ASSERT_TRUE(m_sender.waitForConnection());
    ASSERT_TRUE(m_sender.waitForTail(0, "VER MSNFTP\r\n"));
    m_sender.send(0, "VER MSNFTP\r\n");
    ASSERT_TRUE(m_sender.waitForTail(0, kHandshake));
    if (c.afterTfr) {
        m_sender.send(0, "FIL 5000\r\n");
        ASSERT_TRUE(m_sender.waitForTail(0, "TFR\r\n"));
        ASSERT_EQ(InboxFiles(), QStringList{".big.bin.quillon-part"});
    }
    m_sender.send(0, c.bytes);
    if (c.senderCloses)
        m_sender.close(0);

    ASSERT_NO_FATAL_FAILURE(ExpectFailure(c.code));
    ASSERT_TRUE(m_sender.waitForDisconnect(0));
    EXPECT_TRUE(InboxFiles().isEmpty());
    EXPECT_FALSE(m_sender.received(0).contains("BYE"));
    EXPECT_LE(m_transfer->transferred, size);
}

// One whole frame: a header and 2045 data bytes.
const QByteArray kFirstBlock = Blocks(Content(2045), 2045);

// BlockLargerThanBuffer uses 4094, one more than the 4093-byte blocks of LargestBlocks.
// MoreThanOffered announces 2045+2045+911 = 5001 bytes, one more than offered. EndlessLine is 5000
// bytes with no CR LF. DataBeforeTfr sends a block where the FIL line is expected.
// SenderSaysCclAndCloses counts as a close.
INSTANTIATE_TEST_SUITE_P(
    Streams, ReceiveStream,
    ::testing::Values(
        StreamCase{"CancelBlock", true, kFirstBlock + Header(0, 1), false,
                   SOCK_RECV::kCodeCancelled},
        StreamCase{"CancelBeforeData", true, Header(0, 1), false, SOCK_RECV::kCodeCancelled},
        StreamCase{"BlockLargerThanBuffer", true, Header(4094) + Content(4094), false,
                   SOCK_RECV::kCodeBroken},
        StreamCase{"LargestHeader", true, kFirstBlock + Header(0xFFFF) + Content(100), false,
                   SOCK_RECV::kCodeBroken},
        StreamCase{"MoreThanOffered", true, kFirstBlock + kFirstBlock + Header(911) + Content(911),
                   false, SOCK_RECV::kCodeBroken},
        StreamCase{"EndlessLine", true, QByteArray(5000, 'A'), false, SOCK_RECV::kCodeBroken},
        StreamCase{"DataBeforeTfr", false, kFirstBlock, false, SOCK_RECV::kCodeBroken},
        StreamCase{"ClosedBetweenBlocks", true, kFirstBlock, true, SOCK_RECV::kCodeClosed},
        StreamCase{"ClosedInsideBlock", true, kFirstBlock + Header(2045) + Content(1000), true,
                   SOCK_RECV::kCodeClosed},
        StreamCase{"ClosedInsideHeader", true, kFirstBlock + Header(2045).left(2), true,
                   SOCK_RECV::kCodeClosed},
        StreamCase{"SenderSaysCclAndCloses", false, "CCL\r\n", true, SOCK_RECV::kCodeClosed}),
    [](const ::testing::TestParamInfo<StreamCase>& info) { return info.param.label; });

TEST_F(ReceiveFixture, MoreThanOfferedWritesNothingPastTheSize) {
    // 3 bytes offered, a block of 4: not one byte of it is kept.
    ASSERT_NO_FATAL_FAILURE(OfferAndAccept(QStringLiteral("small.bin"), 3));
    // The 4-byte block is refused as a whole, so transferred stays 0 and nothing of it is written.
    m_sender.send(0, Blocks("abcd", 2045));
    ASSERT_NO_FATAL_FAILURE(ExpectFailure(SOCK_RECV::kCodeBroken));
    EXPECT_EQ(m_transfer->transferred, 0);
    EXPECT_TRUE(InboxFiles().isEmpty());
}

// --- lifetime ---------------------------------------------------------------

TEST_F(ReceiveFixture, DestroyingTheTransferMidwayDeletesThePartialFile) {
    ASSERT_NO_FATAL_FAILURE(OfferAndAccept(QStringLiteral("big.bin"), 5000));
    m_sender.send(0, kFirstBlock);
    ASSERT_TRUE(m_owner.waitFor(CFileTrans::kProgress));
    // The part file exists while the receive runs. Destroying the transfer removes it and closes
    // the sender's connection.
    ASSERT_EQ(InboxFiles(), QStringList{".big.bin.quillon-part"});

    m_transfer.reset();
    EXPECT_TRUE(InboxFiles().isEmpty());
    EXPECT_TRUE(m_sender.waitForDisconnect(0));
}

// Every way a failure is reported: from the middle of a read, from the
// socket's close, and from the event loop.
struct EndCase {
    const char* label;
    std::function<void(ReceiveFixture&)> provoke;
};

class ReceiveEnd : public ReceiveFixture, public ::testing::WithParamInterface<EndCase> {
  public:
    // Connected, TFR answered and the first block taken in.
    void Receiving() {
        ASSERT_NO_FATAL_FAILURE(OfferAndAccept(QStringLiteral("big.bin"), 5000));
        m_sender.send(0, kFirstBlock);
        ASSERT_TRUE(m_owner.waitFor(CFileTrans::kProgress));
    }
    ScriptedServer& Sender() { return m_sender; }
};

TEST_P(ReceiveEnd, OwnerMayDestroyTheTransferWhileHandlingTheFailure) {
    // The owner destroys the transfer while it handles the cancel event. The test passes only if
    // nothing touches the transfer afterwards and the part file is still removed.
    m_owner.answer = [this](const UserEvent& event) {
        if (event.code() == CFileTrans::kCancelled)
            m_transfer.reset();
        return QVariant();
    };
    GetParam().provoke(*this);
    ASSERT_TRUE(m_owner.waitFor(CFileTrans::kCancelled));
    EXPECT_EQ(m_transfer, nullptr);
    EXPECT_TRUE(InboxFiles().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Reports, ReceiveEnd,
    ::testing::Values(EndCase{"CancelInsideARead",
                              [](ReceiveFixture& f) {
                                  // `provoke` takes the fixture by base reference. The object is a
                                  // ReceiveEnd, so the cast reaches Receiving and Sender.
                                  auto& e = static_cast<ReceiveEnd&>(f);
                                  ASSERT_NO_FATAL_FAILURE(e.Receiving());
                                  // More bytes follow the cancel in the same write, so the failure
                                  // is raised while part of the read is still unhandled.
                                  e.Sender().send(0, Header(0, 1) + "more bytes in the same read");
                              }},
                      EndCase{"SenderHangsUp",
                              [](ReceiveFixture& f) {
                                  auto& e = static_cast<ReceiveEnd&>(f);
                                  ASSERT_NO_FATAL_FAILURE(e.Receiving());
                                  e.Sender().close(0);
                              }},
                      EndCase{"NobodyListens",
                              [](ReceiveFixture& f) {
                                  // No receive is running yet: the refused connection is reported
                                  // from the event loop.
                                  f.Start({{QStringLiteral("127.0.0.1"), RefusedPort()}});
                              }}),
    [](const ::testing::TestParamInfo<EndCase>& info) { return info.param.label; });

// --- crashes, leftovers and names taken meanwhile ----------------------------

qint64 DiskBytes(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    // Bytes allocated on disk (st_blocks in 512-byte units), or -1 when stat fails.
    return qint64{info.st_blocks} * 512;
}

TEST_F(ReceiveFixture, KilledMidReceiveLeavesNoFinalNameAndNoRoomHeld) {
    // A receiving process killed outright with 1.26 MB of a 20 MiB offer.
    const qint64 offered = qint64{20} << 20;
    const QByteArray arrived = Content(1260000);
    QProcess child;
    // The child receives with the same cookie and account as kHandshake, so the same handshake is
    // awaited. The 10-second waits leave time for the process to start.
    child.start(QStringLiteral(QUILLON_RECEIVE_CHILD_AT),
                {QString::number(m_sender.port()), Inbox(), QStringLiteral("report.pdf"),
                 QString::number(offered)});
    ASSERT_TRUE(m_sender.waitForConnection(0, 10000));
    ASSERT_TRUE(m_sender.waitForTail(0, "VER MSNFTP\r\n"));
    m_sender.send(0, "VER MSNFTP\r\n");
    ASSERT_TRUE(m_sender.waitForTail(0, kHandshake));
    m_sender.send(0, "FIL " + QByteArray::number(offered) + "\r\n");
    ASSERT_TRUE(m_sender.waitForTail(0, "TFR\r\n"));
    m_sender.send(0, Blocks(arrived, 2045));
    const QString part = QDir(Inbox()).filePath(QStringLiteral(".report.pdf.quillon-part"));
    ASSERT_TRUE(WaitUntil([&] { return QFileInfo(part).size() == arrived.size(); }, 10000));
    // QProcess::kill ends the child without letting it clean up, and CrashExit confirms that it
    // did not exit on its own.
    child.kill();
    ASSERT_TRUE(child.waitForFinished());
    ASSERT_EQ(child.exitStatus(), QProcess::CrashExit);

    // Only the part file, holding what arrived and no room beyond it.
    EXPECT_EQ(InboxFiles(), QStringList{".report.pdf.quillon-part"});
    EXPECT_EQ(ReadFile(part), arrived);
    EXPECT_LE(DiskBytes(part), arrived.size() + 65536);

    // The next start clears it, and the next copy gets the name itself.
    EXPECT_EQ(RemoveUnfinishedReceives(Inbox()), 1);
    EXPECT_TRUE(InboxFiles().isEmpty());
    const QByteArray data = Content(5000);
    m_transfer->fileName = QStringLiteral("report.pdf");
    m_transfer->fileSize = data.size();
    Start();
    ASSERT_TRUE(m_sender.waitForConnection(1));
    ASSERT_TRUE(m_sender.waitForTail(1, "VER MSNFTP\r\n"));
    // The second connection is index 1 on the same sender. VER and FIL come in one write, and FIL
    // is still answered with TFR.
    m_sender.send(1, "VER MSNFTP\r\nFIL 5000\r\n");
    ASSERT_TRUE(m_sender.waitForTail(1, "TFR\r\n"));
    m_sender.send(1, Blocks(data, 2045));
    ASSERT_TRUE(m_owner.waitFor(CFileTrans::kReceived));
    EXPECT_EQ(m_transfer->fileName, QStringLiteral("report.pdf"));
    EXPECT_EQ(InboxFiles(), QStringList{"report.pdf"});
    EXPECT_EQ(ReadFile(m_transfer->FilePath()), data);
}

TEST_F(ReceiveFixture, ANameTakenWhileReceivingMovesTheFileToTheNextNumber) {
    const QByteArray data = Content(5000);
    ASSERT_NO_FATAL_FAILURE(OfferAndAccept(QStringLiteral("report.pdf"), data.size()));
    m_sender.send(0, Blocks(data.left(2045), 2045));
    ASSERT_TRUE(m_owner.waitFor(CFileTrans::kProgress));
    // Nothing under the final name until the file is whole.
    EXPECT_EQ(InboxFiles(), QStringList{".report.pdf.quillon-part"});
    // Meanwhile the user saves a file of that name.
    WriteFile(QDir(Inbox()).filePath(QStringLiteral("report.pdf")), "mine");

    // The name was taken after the receive began, so completion moves the file to the next free
    // number.
    m_sender.send(0, Blocks(data.mid(2045), 2045));
    ASSERT_TRUE(m_owner.waitFor(CFileTrans::kReceived));
    EXPECT_EQ(m_transfer->fileName, QStringLiteral("report[1].pdf"));
    EXPECT_EQ(ReadFile(m_transfer->FilePath()), data);
    EXPECT_EQ(ReadFile(QDir(Inbox()).filePath(QStringLiteral("report.pdf"))), "mine");
    EXPECT_EQ(InboxFiles(), (QStringList{"report.pdf", "report[1].pdf"}));
}

TEST_F(ReceiveFixture, ReceivesOfOneNameAtOnceReserveTwoNames) {
    ReceivedFile first, second;
    // Open reserves a name at once, so a second receive of a.txt gets a[1].txt. Completing them in
    // reverse order still leaves each file under its own reserved name.
    ASSERT_EQ(first.Open(Inbox(), QStringLiteral("a.txt"), 1), ReceivedFile::Failure::kNone);
    ASSERT_EQ(second.Open(Inbox(), QStringLiteral("a.txt"), 1), ReceivedFile::Failure::kNone);
    EXPECT_EQ(first.Name(), QStringLiteral("a.txt"));
    EXPECT_EQ(second.Name(), QStringLiteral("a[1].txt"));
    // The later one ends first: each keeps the name it reserved.
    second.Queue("2", 1);
    ASSERT_TRUE(second.Complete());
    first.Queue("1", 1);
    ASSERT_TRUE(first.Complete());
    EXPECT_EQ(ReadFile(QDir(Inbox()).filePath(QStringLiteral("a.txt"))), "1");
    EXPECT_EQ(ReadFile(QDir(Inbox()).filePath(QStringLiteral("a[1].txt"))), "2");
}

TEST_F(ReceiveFixture, ClearingLeftoversTakesOnlyUnfinishedReceivesNobodyHolds) {
    const QDir inbox(Inbox());
    ReceivedFile running;
    // Opening creates .running.bin.quillon-part, so it is left as is below and only stays because
    // a running receive holds it.
    ASSERT_EQ(running.Open(Inbox(), QStringLiteral("running.bin"), 3),
              ReceivedFile::Failure::kNone);
    WriteFile(inbox.filePath(".crashed.bin.quillon-part"), "half");
    // Look alike, but not ours to take.
    const QStringList kept = {".quillon-part", "plain.quillon-part", ".notes.txt", "report.pdf",
                              ".running.bin.quillon-part"};
    for (const QString& name : kept)
        if (!inbox.exists(name))
            WriteFile(inbox.filePath(name), "keep");
    inbox.mkdir(".folder.quillon-part");
    const QString outside = m_dir.filePath(QStringLiteral("outside.txt"));
    WriteFile(outside, "outside");
    // A directory and a symbolic link shaped like part files must survive, and so must the link's
    // target outside the folder.
    ASSERT_TRUE(QFile::link(outside, inbox.filePath(".link.quillon-part")));

    EXPECT_EQ(RemoveUnfinishedReceives(Inbox()), 1);
    EXPECT_FALSE(inbox.exists(".crashed.bin.quillon-part"));
    for (const QString& name : kept)
        EXPECT_TRUE(inbox.exists(name)) << name.toStdString();
    EXPECT_TRUE(inbox.exists(".folder.quillon-part"));
    EXPECT_TRUE(QFileInfo(inbox.filePath(".link.quillon-part")).isSymLink());
    EXPECT_EQ(ReadFile(outside), "outside");
    // A folder that does not exist removes nothing.
    EXPECT_EQ(RemoveUnfinishedReceives(m_dir.filePath(QStringLiteral("gone"))), 0);

    // The running receive never noticed.
    running.Queue("abc", 3);
    ASSERT_TRUE(running.Complete());
    EXPECT_EQ(ReadFile(inbox.filePath("running.bin")), "abc");
}

TEST_F(ReceiveFixture, FullDiskIsToldAsOursAndLeavesNothing) {
    // 256 KiB of disk against 400 KiB of data. Filling it must be reported as our failure with
    // kCodeDiskFull. The sender gets CCL after TFR, and the disk ends with no entries.
    test::SmallDisk disk(256 * 1024);
    if (!disk.Active())
        GTEST_SKIP() << "mounting a small file system needs root";
    SetFolder(disk.Path());
    const QByteArray data = Content(400 * 1024);
    ASSERT_NO_FATAL_FAILURE(Offer(QStringLiteral("big.bin"), data.size()));
    ASSERT_TRUE(m_sender.waitForTail(0, "TFR\r\n"));
    m_sender.send(0, Blocks(data, 2045));

    ASSERT_NO_FATAL_FAILURE(ExpectFailure(SOCK_RECV::kCodeDiskFull, CFileTrans::kFailed));
    ASSERT_TRUE(m_sender.waitForDisconnect(0));
    EXPECT_EQ(m_sender.received(0), kHandshake + "TFR\r\nCCL\r\n");
    EXPECT_TRUE(QDir(disk.Path())
                    .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                    .isEmpty());
}

// --- candidates -------------------------------------------------------------

TEST_F(ReceiveFixture, CandidatesAreTriedInOrderSkippingUnusableOnes) {
    ScriptedServer later;
    m_transfer->fileName = QStringLiteral("a.txt");
    m_transfer->fileSize = 1;
    // Skipped: the empty host and port 0. Tried and refused: the freed port. The connection is
    // then made to m_sender, so `later` must never be contacted and no event is raised.
    Start({{QString(), 0},
           {QStringLiteral("127.0.0.1"), 0},
           {QStringLiteral("127.0.0.1"), RefusedPort()},
           {QStringLiteral("127.0.0.1"), m_sender.port()},
           {QStringLiteral("127.0.0.1"), later.port()}});
    ASSERT_TRUE(m_started);
    ASSERT_TRUE(m_sender.waitForConnection());
    ASSERT_TRUE(m_sender.waitForTail(0, "VER MSNFTP\r\n"));
    EXPECT_EQ(later.connectionCount(), 0);
    EXPECT_TRUE(m_owner.records().empty());
}

TEST_F(ReceiveFixture, AllCandidatesRefusedIsReported) {
    // A connection attempt starts, so the receive is open. Once both candidates refuse,
    // kCodeUnreachable is reported.
    Start({{QStringLiteral("127.0.0.1"), RefusedPort()},
           {QStringLiteral("127.0.0.1"), RefusedPort()}});
    ASSERT_TRUE(m_started);
    ASSERT_NO_FATAL_FAILURE(ExpectFailure(SOCK_RECV::kCodeUnreachable));
}

TEST_F(ReceiveFixture, NoUsableCandidateIsReportedFromTheEventLoop) {
    // 70000 does not fit a 16-bit port and the host is empty, so there is nothing to try: Start
    // returns a receive that is not open.
    Start({{QString(), 0}, {QStringLiteral("127.0.0.1"), 70000}});
    EXPECT_FALSE(m_started);
    // Never from inside the call: the invitation code still holds the transfer.
    EXPECT_EQ(m_owner.count(CFileTrans::kCancelled), 0);
    ASSERT_NO_FATAL_FAILURE(ExpectFailure(SOCK_RECV::kCodeUnreachable));
}

}  // namespace
}  // namespace quillon
