#include "ftp/ReceivedFile.h"

#include <fcntl.h>
#include <unistd.h>
#include <QDir>
#include <QFileInfo>
#include <QThreadPool>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "ftp/ReceivedFileName.h"
#include "platform/DebugTrace.h"

namespace quillon {

ReceivedFile::~ReceivedFile() {
    // A transfer dropped before the end must not leave half a file behind
    // that looks like a received one.
    Discard();
}

ReceivedFile::OpenResult ReceivedFile::Open(const QString& folder, const QString& offeredName,
                                            qint64 size) {
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return OpenResult::kNoFolder;
    if (size < 0)
        return OpenResult::kBadSize;

    // The offered name is the sender's text: it may name a path anywhere.
    const ReceivedNameParts parts = SplitReceivedName(SafeReceivedName(offeredName));
    const QDir dir(folder);
    for (int attempt = 0; attempt < kNameAttempts && !m_file; ++attempt) {
        const QString name = NumberedName(parts, attempt);
        auto file = std::make_unique<QFile>(dir.filePath(name));
        // NewOnly creates exclusively: an existing file (or a link placed
        // there meanwhile) is never opened, so nothing is ever overwritten.
        if (file->open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            m_file = std::move(file);
            m_name = name;
            break;
        }
        const QFileInfo taken(dir.filePath(name));
        if (!taken.exists() && !taken.isSymLink()) {
            DebugTrace(QStringLiteral("ReceivedFile: cannot create %1: %2\n")
                           .arg(dir.filePath(name), file->errorString()));
            break;
        }
    }
    if (!m_file)
        return OpenResult::kFailed;
    m_size = size;
    m_written = 0;
    m_reserved = 0;
    return OpenResult::kOpened;
}

void ReceivedFile::Queue(const char* data, qint64 length) {
    m_queued.push_back({const_cast<char*>(data), static_cast<size_t>(length)});
}

void ReceivedFile::ReserveAhead() {
    // A stretch at a time, never the whole offer at once: a sender that
    // offers a huge file and sends little must not take the disk from us.
    static constexpr qint64 kStretch = 64LL * 1024 * 1024;
    if (m_reserved >= m_size || m_written + kStretch / 2 < m_reserved)
        return;
    const qint64 until = std::min(m_size, m_written + kStretch);
    // The size stays what has been written, so a partial file never looks
    // longer than it is. A file system without this only writes more slowly.
    if (::fallocate(m_file->handle(), FALLOC_FL_KEEP_SIZE, m_reserved, until - m_reserved) != 0) {
        DebugTraceA("ReceivedFile: no room set aside (%d)\n", errno);
        m_reserved = m_size;  // not tried again for this file
        return;
    }
    m_reserved = until;
}

bool ReceivedFile::Write() {
    if (m_queued.empty())
        return true;
    if (!m_file)
        return false;
    ReserveAhead();
    const int fd = m_file->handle();
    size_t next = 0;
    while (next < m_queued.size()) {
        const int count = static_cast<int>(std::min<size_t>(m_queued.size() - next, IOV_MAX));
        const ssize_t n = ::writev(fd, m_queued.data() + next, count);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            DebugTrace(QStringLiteral("ReceivedFile: write failed: %1\n")
                           .arg(QString::fromLocal8Bit(std::strerror(n < 0 ? errno : ENOSPC))));
            m_queued.clear();
            return false;
        }
        m_written += n;
        // A short write (a full disk, a signal) goes on where it stopped; the
        // next attempt says why it cannot.
        size_t written = static_cast<size_t>(n);
        while (written > 0 && written >= m_queued[next].iov_len)
            written -= m_queued[next++].iov_len;
        if (written > 0) {
            m_queued[next].iov_base = static_cast<char*>(m_queued[next].iov_base) + written;
            m_queued[next].iov_len -= written;
        }
    }
    m_queued.clear();  // keeps its room for the next chunk
    return true;
}

bool ReceivedFile::Complete() {
    // What the file system did not take must not pass for a received file.
    if (!Write())
        return false;
    // The close may still report a failure (a network file system's, say).
    m_file->close();
    if (m_file->error() != QFileDevice::NoError) {
        DebugTrace(QStringLiteral("ReceivedFile: write failed: %1\n").arg(m_file->errorString()));
        return false;
    }
    m_file.reset();
    return true;
}

void ReceivedFile::Discard() {
    m_queued.clear();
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
    // Only ever a file this object created itself (NewOnly).
    QFile::remove(path);
    if (keep >= 0)
        QThreadPool::globalInstance()->start([keep] { ::close(keep); });
}

}  // namespace quillon
