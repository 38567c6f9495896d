#include "ftp/SOCK_RECV.h"

#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include <QDir>
#include <QFileInfo>
#include <QThreadPool>

#include "conv/CFileTrans.h"
#include "ftp/ReceivedFileName.h"
#include "net/LineTokenizer.h"
#include "net/TraceRedaction.h"
#include "net/WireText.h"
#include "platform/DebugTrace.h"

namespace quillon {

namespace {

int Percent(qint64 done, qint64 size) {
    return static_cast<int>(static_cast<double>(done) * 100.0 / static_cast<double>(size));
}

}  // namespace

SOCK_RECV::SOCK_RECV(CFileTrans* transfer, QString authCookie, QString ownAccount)
    : SOCK_SESSION(transfer ? transfer->owner.data() : nullptr),
      m_transfer(transfer),
      m_authCookie(std::move(authCookie)),
      m_ownAccount(std::move(ownAccount)) {}

SOCK_RECV::~SOCK_RECV() {
    // A transfer dropped before the end must not leave half a file behind
    // that looks like a received one.
    DiscardFile();
}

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
        [this] { SendUserEvent(m_transfer->owner, kFailed, QVariant::fromValue(m_transfer)); },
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
        const qint64 want = m_lineSeen ? Capacity() : kChunk;
        m_lineSeen = false;
        const qint64 n = Receive(chunk.get(), want);
        if (n <= 0)
            return;
        // Whatever of the chunk m_pending points at is written before the
        // next read overwrites it.
        if (!Consume(chunk.get(), n) || !WritePending())
            return;
        if (n < want)
            return;
    }
}

bool SOCK_RECV::Consume(const char* data, qint64 n) {
    for (qint64 i = 0; i < n;) {
        const bool receiving = m_stage == Stage::Receiving;
        if (receiving && m_lineLength == 0 && n - i >= 3 && data[i] == 0) {
            // A whole block header at hand: checked here, not byte by byte.
            const int length = static_cast<unsigned char>(data[i + 1]) |
                               (static_cast<unsigned char>(data[i + 2]) << 8);
            if (!CheckHeader(length))
                return false;
            std::memcpy(m_buffer.get(), data + i, 3);
            m_lineLength = 3;
            i += 3;
            if (length == 0 && !BlockDone(0))
                return false;
        } else if (receiving && m_lineLength >= 3 && m_buffer[0] == 0) {
            // Inside a block whose header is checked: its data is taken as it
            // lies in the chunk.
            const int length = static_cast<unsigned char>(m_buffer[1]) |
                               (static_cast<unsigned char>(m_buffer[2]) << 8);
            const qint64 take = std::min<qint64>(3 + length - m_lineLength, n - i);
            m_pending.push_back({const_cast<char*>(data + i), static_cast<size_t>(take)});
            m_lineLength += static_cast<int>(take);
            i += take;
            if (m_lineLength == 3 + length && !BlockDone(length))
                return false;
        } else if (!OnByte(data[i++])) {
            return false;
        }
    }
    return true;
}

void SOCK_RECV::ReserveAhead() {
    // A stretch at a time, never the whole offer at once: a sender that
    // offers a huge file and sends little must not take the disk from us.
    static constexpr qint64 kStretch = 64LL * 1024 * 1024;
    const qint64 size = m_transfer->fileSize;
    const qint64 at = m_transfer->transferred;
    if (m_reserved >= size || at + kStretch / 2 < m_reserved)
        return;
    const qint64 until = std::min(size, at + kStretch);
    // The size stays what has been written, so a partial file never looks
    // longer than it is. A file system without this only writes more slowly.
    if (::fallocate(m_file->handle(), FALLOC_FL_KEEP_SIZE, m_reserved, until - m_reserved) != 0) {
        DebugTraceA("SOCK_RECV: no room set aside (%d)\n", errno);
        m_reserved = size;  // not tried again for this file
        return;
    }
    m_reserved = until;
}

bool SOCK_RECV::WritePending() {
    if (m_pending.empty())
        return true;
    ReserveAhead();
    const int fd = m_file->handle();
    size_t next = 0;
    while (next < m_pending.size()) {
        const int count = static_cast<int>(std::min<size_t>(m_pending.size() - next, IOV_MAX));
        const ssize_t n = ::writev(fd, m_pending.data() + next, count);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            DebugTrace(QStringLiteral("SOCK_RECV: write failed: %1\n")
                           .arg(QString::fromLocal8Bit(std::strerror(n < 0 ? errno : ENOSPC))));
            return Refuse(kCodeFileError);
        }
        // A short write (a full disk, a signal) goes on where it stopped; the
        // next attempt says why it cannot.
        size_t written = static_cast<size_t>(n);
        while (written > 0 && written >= m_pending[next].iov_len)
            written -= m_pending[next++].iov_len;
        if (written > 0) {
            m_pending[next].iov_base = static_cast<char*>(m_pending[next].iov_base) + written;
            m_pending[next].iov_len -= written;
        }
    }
    m_pending.clear();  // keeps its room for the next chunk
    return true;
}

bool SOCK_RECV::BlockDone(int length) {
    const qint64 size = m_transfer->fileSize;
    const qint64 before = m_transfer->transferred;
    m_lineLength = 0;
    m_transfer->transferred = before + length;
    if (Percent(before, size) != Percent(before + length, size))
        PostToOwner(kProgress);
    if (before + length == size)
        return Complete();
    return true;
}

bool SOCK_RECV::OnByte(char byte) {
    if (m_stage == Stage::Finished)
        return false;
    m_buffer[m_lineLength++] = byte;
    const unsigned char kind = static_cast<unsigned char>(m_buffer[0]);

    if (kind == 1) {
        DebugTrace(QStringLiteral("R>송신취소\n"));
        return Fail(kCodeCancelled);
    }

    if (kind != 0) {
        if (byte == '\n') {
            const int length = m_lineLength;
            m_buffer[length] = '\0';
            m_lineLength = 0;
            m_lineSeen = true;
            return OnLine(m_buffer.get(), length);
        }
        // Keep room for the LF and the NUL behind the line.
        if (m_lineLength >= Capacity() - 1) {
            DebugTraceA("SOCK_RECV: a line longer than %d bytes\n", Capacity() - 2);
            return Fail(kCodeBroken);
        }
        return true;
    }

    if (m_lineLength < 3)
        return true;
    const int length =
        static_cast<unsigned char>(m_buffer[1]) | (static_cast<unsigned char>(m_buffer[2]) << 8);
    if (m_lineLength == 3 && !CheckHeader(length))
        return false;
    if (m_lineLength < 3 + length)
        return true;
    return OnBlock(length);
}

bool SOCK_RECV::CheckHeader(int length) {
    // Checked before a single data byte is stored: a block must fit the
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

// Called only by OnByte; false means the connection has already ended.
bool SOCK_RECV::OnLine(const char* bytes, int length) {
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
            return m_file ? true : OpenFile();
        default:
            // The sender's own CCL or BYE: its close follows and tells the rest.
            return true;
    }
}

bool SOCK_RECV::OpenFile() {
    const QString folder = m_transfer->folder;
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return Refuse(kCodeNoFolder);
    if (m_transfer->fileSize < 0)
        return Refuse(kCodeBadSize);

    // The offered name is the sender's text: it may name a path anywhere.
    const ReceivedNameParts parts = SplitReceivedName(SafeReceivedName(m_transfer->fileName));
    const QDir dir(folder);
    for (int attempt = 0; attempt < kNameAttempts && !m_file; ++attempt) {
        const QString name = NumberedName(parts, attempt);
        auto file = std::make_unique<QFile>(dir.filePath(name));
        // NewOnly creates exclusively: an existing file (or a link placed
        // there meanwhile) is never opened, so nothing is ever overwritten.
        if (file->open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            m_file = std::move(file);
            m_transfer->fileName = name;
            break;
        }
        const QFileInfo taken(dir.filePath(name));
        if (!taken.exists() && !taken.isSymLink()) {
            DebugTrace(QStringLiteral("SOCK_RECV: cannot create %1: %2\n")
                           .arg(dir.filePath(name), file->errorString()));
            break;
        }
    }
    if (!m_file)
        return Refuse(kCodeFileError);

    m_transfer->transferred = 0;
    m_reserved = 0;
    // An empty file has no blocks to wait for.
    if (m_transfer->fileSize == 0)
        return Complete();
    if (!SendF("TFR\r\n"))
        return Fail(kCodeClosed);
    m_stage = Stage::Receiving;
    return true;
}

bool SOCK_RECV::OnBlock(int length) {
    // The data is in m_buffer, which the next byte reuses: written at once.
    m_pending.push_back({m_buffer.get() + 3, static_cast<size_t>(length)});
    return WritePending() && BlockDone(length);
}

bool SOCK_RECV::Complete() {
    // What the file system did not take must not pass for a received file.
    if (!WritePending())
        return false;
    // The close may still report a failure (a network file system's, say).
    m_file->close();
    if (m_file->error() != QFileDevice::NoError) {
        DebugTrace(QStringLiteral("SOCK_RECV: write failed: %1\n").arg(m_file->errorString()));
        return Refuse(kCodeFileError);
    }
    m_file.reset();
    m_stage = Stage::Finished;
    SendF("BYE 16777989\r\n");
    Close();
    DebugTrace(QStringLiteral("R>수신완료\n"));
    PostToOwner(kProgress);
    PostToOwner(kReceived);
    return false;
}

bool SOCK_RECV::Refuse(const char* code) {
    SendF("CCL\r\n");
    return Fail(code);
}

bool SOCK_RECV::Fail(const char* code) {
    Finish(code);
    CFileTrans* transfer = m_transfer;
    // Last: the owner may destroy the transfer, and this connection, here.
    SendUserEvent(transfer->owner, kFailed, QVariant::fromValue(transfer));
    return false;
}

void SOCK_RECV::Finish(const char* code) {
    m_stage = Stage::Finished;
    Close();
    DiscardFile();
    m_transfer->cancelCode = QString::fromLatin1(code);
}

void SOCK_RECV::DiscardFile() {
    m_pending.clear();
    if (!m_file)
        return;
    const QString path = m_file->fileName();
    // Freeing a large partial file's pages takes the kernel long (well over
    // 100 ms for a gigabyte just written). A second descriptor keeps the data
    // referenced, so removing the name now is quick, and the last close, which
    // frees it, happens on a worker thread instead of in this event.
    const int keep = ::dup(m_file->handle());
    m_file->close();
    m_file.reset();
    // Only ever a file this connection created itself (NewOnly).
    QFile::remove(path);
    if (keep >= 0)
        QThreadPool::globalInstance()->start([keep] { ::close(keep); });
}

void SOCK_RECV::PostToOwner(EventCode code) {
    PostUserEvent(m_transfer->owner, code, QVariant::fromValue(m_transfer));
}

}  // namespace quillon
