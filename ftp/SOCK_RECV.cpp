#include "ftp/SOCK_RECV.h"

#include <memory>

#include "conv/CFileTrans.h"
#include "net/LineTokenizer.h"
#include "net/TraceRedaction.h"
#include "net/WireText.h"
#include "platform/DebugTrace.h"

namespace quillon {

namespace {

int Percent(qint64 done, qint64 size) {
    return static_cast<int>(static_cast<double>(done) * 100.0 / static_cast<double>(size));
}

const char* CodeOf(ReceivedFile::Failure failure) {
    switch (failure) {
        case ReceivedFile::Failure::kNoFolder:
            return SOCK_RECV::kCodeNoFolder;
        case ReceivedFile::Failure::kBadSize:
            return SOCK_RECV::kCodeBadSize;
        case ReceivedFile::Failure::kNoFreeName:
            return SOCK_RECV::kCodeNoFreeName;
        case ReceivedFile::Failure::kDiskFull:
            return SOCK_RECV::kCodeDiskFull;
        case ReceivedFile::Failure::kTooLarge:
            return SOCK_RECV::kCodeTooLarge;
        case ReceivedFile::Failure::kNotAllowed:
            return SOCK_RECV::kCodeNotAllowed;
        case ReceivedFile::Failure::kNone:
        case ReceivedFile::Failure::kWriteError:
            break;
    }
    return SOCK_RECV::kCodeFileError;
}

}  // namespace

SOCK_RECV::SOCK_RECV(CFileTrans* transfer, QString authCookie, QString ownAccount)
    : SOCK_SESSION(transfer ? transfer->owner.data() : nullptr),
      m_transfer(transfer),
      m_authCookie(std::move(authCookie)),
      m_ownAccount(std::move(ownAccount)) {}

SOCK_RECV::~SOCK_RECV() = default;

SOCK_RECV* SOCK_RECV::Start(CFileTrans& transfer, const QString& authCookie,
                            const QString& ownAccount, const QList<TransferCandidate>& candidates) {
    auto connection = std::make_unique<SOCK_RECV>(&transfer, authCookie, ownAccount);
    for (const TransferCandidate& candidate : candidates)
        connection->AddCandidate(candidate.address, candidate.port);
    SOCK_RECV* started = connection.get();
    transfer.receiveConnection = std::move(connection);
    started->ConnectNext();
    return started;
}

void SOCK_RECV::AddCandidate(const QString& address, int port) {
    m_candidates.push_back({address, port});
}

bool SOCK_RECV::ConnectNext() {
    while (!m_candidates.empty()) {
        const Candidate next = m_candidates.front();
        m_candidates.pop_front();
        // A header missing from the ACCEPT leaves an empty address or port 0.
        if (next.address.isEmpty() || next.port <= 0 || next.port > 65535)
            continue;
        DebugTraceA("Connect : %s:%d\n", qPrintable(next.address), next.port);
        m_stage = Stage::Connecting;
        m_reader.Reset();
        if (SOCK_CLIENT::Connect(next.address, static_cast<quint16>(next.port)))
            return true;
        // Failed at once: no OnConnect will follow for this one.
        DebugTraceA("SOCK_RECV::OnConnect(%d)\n", LastError());
    }
    // Reported from the event loop: the caller (the invitation code, or a
    // socket callback) must not see its transfer destroyed under it.
    Finish(kCodeUnreachable);
    QMetaObject::invokeMethod(
        &m_context,
        [this] {
            SendUserEvent(m_transfer->owner, CFileTrans::kCancelled,
                          QVariant::fromValue(m_transfer));
        },
        Qt::QueuedConnection);
    return false;
}

void SOCK_RECV::OnConnect(int error) {
    DebugTraceA("SOCK_RECV::OnConnect(%d)\n", error);
    if (m_stage != Stage::Connecting)
        return;
    if (error != 0) {
        ConnectNext();
        return;
    }
    m_stage = Stage::Handshake;
    if (!SendF("VER MSNFTP\r\n"))
        Fail(kCodeClosed);
}

void SOCK_RECV::OnClose(int error) {
    DebugTraceA("SOCK_RECV::OnClose(%d)\n", error);
    // Completion and every failure close the socket themselves; a close from
    // the sender before that leaves an incomplete file.
    if (m_stage != Stage::Finished)
        Fail(kCodeClosed);
}

void SOCK_RECV::OnReceive(int) {
    static constexpr qint64 kChunk = 256 * 1024;
    // A few reads per wake-up while data keeps coming, then back to the loop.
    static constexpr int kReadsPerWakeUp = 8;
    thread_local std::unique_ptr<char[]> chunk(new char[kChunk]);
    for (int round = 0; round < kReadsPerWakeUp; ++round) {
        // A peer streaming lines gets a few kilobytes per wake-up, not
        // megabytes handled in one go while the window waits.
        const qint64 want = m_lineSeen ? MsnftpFrameReader::kCapacity : kChunk;
        m_lineSeen = false;
        const qint64 n = Receive(chunk.get(), want);
        if (n <= 0 || m_stage == Stage::Finished)
            return;
        // Whatever of the chunk the file has queued is written before the
        // next read overwrites it.
        if (!m_reader.Feed(chunk.get(), n) || !WriteQueued())
            return;
        if (n < want)
            return;
    }
}

bool SOCK_RECV::WriteQueued() {
    return m_file.Write() || RefuseForFile();
}

bool SOCK_RECV::OnCommandLine(const char* bytes, int length) {
    m_lineSeen = true;
    QByteArray raw(bytes, length);
    while (raw.endsWith('\n') || raw.endsWith('\r'))
        raw.chop(1);
    TraceRedacted(u"R<<", raw);

    LineTokenizer line(raw);
    switch (CommandCode(line.NextToken())) {
        case kNotACommand:
            DebugTraceA("SOCK_RECV: not a command word, line ignored\n");
            return true;
        case EV("VER"):
            if (!SendF("USR %s %s\r\n", ToAnsi(m_ownAccount).constData(),
                       ToAnsi(m_authCookie).constData()))
                return Fail(kCodeClosed);
            return true;
        case EV("FIL"):
            // The size on this line is the sender's word; the invitation's counts.
            // A second FIL does not open a second file.
            return m_file.IsOpen() ? true : OpenFile();
        default:
            // The sender's own CCL or BYE: its close follows and tells the rest.
            return true;
    }
}

bool SOCK_RECV::OnLineTooLong() {
    DebugTraceA("SOCK_RECV: a line longer than %d bytes\n", MsnftpFrameReader::kCapacity - 2);
    return Fail(kCodeBroken);
}

bool SOCK_RECV::OnCancel() {
    DebugTrace(QStringLiteral("R>송신취소\n"));
    return Fail(kCodeCancelled);
}

bool SOCK_RECV::OnBlockHeader(int length) {
    // Checked before a single data byte is taken: a block must fit the
    // buffer, arrive after TFR, and stay within the offered size, so the
    // file never holds more than was offered.
    if (length > kMaxBlock) {
        DebugTraceA("SOCK_RECV: a block of %d bytes is larger than %d\n", length, kMaxBlock);
        return Fail(kCodeBroken);
    }
    if (m_stage != Stage::Receiving) {
        DebugTraceA("SOCK_RECV: a data block before TFR\n");
        return Fail(kCodeBroken);
    }
    if (m_transfer->transferred + length > m_transfer->fileSize) {
        DebugTraceA("SOCK_RECV: a block of %d bytes goes past the offered size\n", length);
        return Fail(kCodeBroken);
    }
    return true;
}

void SOCK_RECV::OnBlockData(const char* data, qint64 length) {
    m_file.Queue(data, length);
}

bool SOCK_RECV::OnBlockEnd(int length) {
    const qint64 size = m_transfer->fileSize;
    const qint64 before = m_transfer->transferred;
    m_transfer->transferred = before + length;
    if (Percent(before, size) != Percent(before + length, size))
        PostToOwner(CFileTrans::kProgress);
    if (before + length == size)
        return Complete();
    return true;
}

bool SOCK_RECV::OpenFile() {
    if (m_file.Open(m_transfer->folder, m_transfer->fileName, m_transfer->fileSize) !=
        ReceivedFile::Failure::kNone)
        return RefuseForFile();
    m_transfer->fileName = m_file.Name();
    m_transfer->transferred = 0;
    // An empty file has no blocks to wait for.
    if (m_transfer->fileSize == 0)
        return Complete();
    if (!SendF("TFR\r\n"))
        return Fail(kCodeClosed);
    m_stage = Stage::Receiving;
    return true;
}

bool SOCK_RECV::Complete() {
    if (!m_file.Complete())
        return RefuseForFile();
    // Moved on to the next number if the name was taken meanwhile.
    m_transfer->fileName = m_file.Name();
    m_stage = Stage::Finished;
    SendF("BYE 16777989\r\n");
    Close();
    DebugTrace(QStringLiteral("R>수신완료\n"));
    PostToOwner(CFileTrans::kProgress);
    PostToOwner(CFileTrans::kReceived);
    return false;
}

bool SOCK_RECV::Refuse(const char* code) {
    SendF("CCL\r\n");
    return Fail(code);
}

bool SOCK_RECV::RefuseForFile() {
    const ReceivedFile::Failure failure = m_file.LastFailure();
    if (failure == ReceivedFile::Failure::kBadSize)
        return Refuse(kCodeBadSize);
    SendF("CCL\r\n");
    return Fail(CodeOf(failure), CFileTrans::kFailed);
}

bool SOCK_RECV::Fail(const char* code, EventCode event) {
    Finish(code);
    CFileTrans* transfer = m_transfer;
    // Last: the owner may destroy the transfer, and this connection, here.
    SendUserEvent(transfer->owner, event, QVariant::fromValue(transfer));
    return false;
}

void SOCK_RECV::Finish(const char* code) {
    m_stage = Stage::Finished;
    Close();
    m_file.Discard();
    m_transfer->cancelCode = QString::fromLatin1(code);
}

void SOCK_RECV::PostToOwner(EventCode code) {
    PostUserEvent(m_transfer->owner, code, QVariant::fromValue(m_transfer));
}

}  // namespace quillon
