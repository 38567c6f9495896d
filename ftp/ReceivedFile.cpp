#include "ftp/ReceivedFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QThreadPool>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "platform/DebugTrace.h"

namespace quillon {

namespace {

QByteArray Encoded(const QString& name) {
    return QFile::encodeName(name);
}

ReceivedFile::Failure FailureOf(int error) {
    switch (error) {
        case ENOSPC:
        case EDQUOT:
            return ReceivedFile::Failure::kDiskFull;
        case EFBIG:
            return ReceivedFile::Failure::kTooLarge;
        case EACCES:
        case EPERM:
        case EROFS:
            return ReceivedFile::Failure::kNotAllowed;
        case ENOENT:
        case ENOTDIR:
            // The folder went away under the transfer.
            return ReceivedFile::Failure::kNoFolder;
        default:
            return ReceivedFile::Failure::kWriteError;
    }
}

void CloseLater(int fd) {
    // Freeing a large partial file's pages takes the kernel long (well over
    // 100 ms for a gigabyte just written). Its name is gone already, so the
    // last close, which frees them, happens on a worker thread instead of in
    // this event.
    QThreadPool::globalInstance()->start([fd] { ::close(fd); });
}

}  // namespace

ReceivedFile::~ReceivedFile() {
    // A transfer dropped before the end must not leave half a file behind.
    Discard();
}

bool ReceivedFile::Fail(const char* what, int error) {
    DebugTrace(QStringLiteral("ReceivedFile: %1: %2\n")
                   .arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(error))));
    m_failure = FailureOf(error);
    return false;
}

void ReceivedFile::CloseFolder() {
    if (m_folder >= 0)
        ::close(m_folder);
    m_folder = -1;
}

ReceivedFile::Failure ReceivedFile::Open(const QString& folder, const QString& offeredName,
                                         qint64 size) {
    Discard();
    m_failure = Failure::kNone;
    if (folder.isEmpty())
        return m_failure = Failure::kNoFolder;
    // Every name below is taken relative to this handle, so the file stays in
    // the folder chosen even if a link is put in its place meanwhile.
    m_folder = ::open(Encoded(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_folder < 0) {
        Fail("cannot open the folder", errno);
        return m_failure;
    }
    if (size < 0) {
        CloseFolder();
        return m_failure = Failure::kBadSize;
    }

    // The offered name is the sender's text: it may name a path anywhere.
    m_parts = SplitReceivedName(SafeReceivedName(offeredName));
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const QString name = NumberedName(m_parts, attempt);
        struct stat info {};
        if (::fstatat(m_folder, Encoded(name).constData(), &info, AT_SYMLINK_NOFOLLOW) == 0)
            continue;
        if (errno != ENOENT) {
            Fail("cannot look at a name", errno);
            CloseFolder();
            return m_failure;
        }
        // The part file reserves the final name: another receive of the same
        // name finds it and takes the next number. Created exclusively, never
        // through a link, so nothing is ever overwritten.
        const QString part = PartFileName(name);
        const int fd = ::openat(m_folder, Encoded(part).constData(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0) {
            Fail("cannot create the file", errno);
            CloseFolder();
            return m_failure;
        }
        // Held while we write, so that clearing leftovers never takes it.
        ::flock(fd, LOCK_EX | LOCK_NB);
        m_fd = fd;
        m_name = name;
        m_partName = part;
        m_attempt = attempt;
        m_written = 0;
        m_handedToDisk = 0;
        return Failure::kNone;
    }
    CloseFolder();
    return m_failure = Failure::kNoFreeName;
}

void ReceivedFile::Queue(const char* data, qint64 length) {
    m_queued.push_back({const_cast<char*>(data), static_cast<size_t>(length)});
}

bool ReceivedFile::Write() {
    if (m_queued.empty())
        return true;
    if (m_fd < 0)
        return false;
    // The blocks of a chunk, closed up over the headers between them: the
    // file system takes one run of bytes for much less than a gathered write
    // of two-kilobyte pieces.
    if (m_queued.size() > 1) {
        char* out = static_cast<char*>(m_queued.front().iov_base);
        for (const iovec& piece : m_queued) {
            if (piece.iov_base != out)
                std::memmove(out, piece.iov_base, piece.iov_len);
            out += piece.iov_len;
        }
        m_queued.front().iov_len =
            static_cast<size_t>(out - static_cast<char*>(m_queued.front().iov_base));
        m_queued.resize(1);
    }
    size_t next = 0;
    while (next < m_queued.size()) {
        const int count = static_cast<int>(std::min<size_t>(m_queued.size() - next, IOV_MAX));
        const ssize_t n = ::writev(m_fd, m_queued.data() + next, count);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            m_queued.clear();
            return Fail("write failed", n < 0 ? errno : ENOSPC);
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
    // Start the disk on what has piled up, so that the sync at the end has
    // only the last stretch left, not the whole file. Starting it costs the
    // caller the file system's work on every page, so a worker does that
    // with a descriptor of its own, beside the transfer.
    if (m_written - m_handedToDisk >= kWriteBehind) {
        const int fd = ::fcntl(m_fd, F_DUPFD_CLOEXEC, 0);
        if (fd >= 0) {
            const qint64 from = m_handedToDisk, length = m_written - m_handedToDisk;
            QThreadPool::globalInstance()->start([fd, from, length] {
                ::sync_file_range(fd, from, length, SYNC_FILE_RANGE_WRITE);
                ::close(fd);
            });
        }
        m_handedToDisk = m_written;
    }
    return true;
}

bool ReceivedFile::MoveToFinalName() {
    const QByteArray part = Encoded(m_partName);
    // From the name reserved on; only a file put there meanwhile moves it on.
    for (int attempt = m_attempt; attempt < kNameAttempts; ++attempt) {
        const QString name = NumberedName(m_parts, attempt);
        const QByteArray to = Encoded(name);
        int result =
            ::renameat2(m_folder, part.constData(), m_folder, to.constData(), RENAME_NOREPLACE);
        if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
            // A file system without that: a hard link fails the same way on a
            // taken name.
            result = ::linkat(m_folder, part.constData(), m_folder, to.constData(), 0);
            if (result == 0) {
                ::unlinkat(m_folder, part.constData(), 0);
            } else if (errno == EPERM || errno == EOPNOTSUPP) {
                // Nor links (FAT): a plain rename onto a name seen free.
                struct stat info {};
                if (::fstatat(m_folder, to.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0)
                    errno = EEXIST;
                else
                    result = ::renameat(m_folder, part.constData(), m_folder, to.constData());
            }
        }
        if (result == 0) {
            m_name = name;
            m_attempt = attempt;
            return true;
        }
        if (errno != EEXIST)
            return Fail("cannot give the file its name", errno);
    }
    m_failure = Failure::kNoFreeName;
    return false;
}

bool ReceivedFile::Complete() {
    // What the file system did not take must not pass for a received file.
    if (!Write())
        return false;
    if (m_fd < 0)
        return false;
    // On disk before it has its name: a crash after this point leaves the
    // whole file or the part file, never a short file under the final name.
    // (A full disk may show only here, when the file system allocates.)
    if (::fsync(m_fd) != 0)
        return Fail("cannot put the file on disk", errno);
    if (!MoveToFinalName())
        return false;
    // The new name itself; the file is whole and named either way.
    if (::fsync(m_folder) != 0)
        DebugTraceA("ReceivedFile: folder not synced (%d)\n", errno);
    ::close(m_fd);
    m_fd = -1;
    CloseFolder();
    return true;
}

void ReceivedFile::Discard() {
    m_queued.clear();
    if (m_fd >= 0) {
        // Only ever the part file this object created itself (O_EXCL).
        ::unlinkat(m_folder, Encoded(m_partName).constData(), 0);
        CloseLater(m_fd);
        m_fd = -1;
    }
    CloseFolder();
}

int RemoveUnfinishedReceives(const QString& folder) {
    if (folder.isEmpty())
        return 0;
    const int dir = ::open(Encoded(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return 0;
    int removed = 0;
    const QStringList names = QDir(folder).entryList(
        {QStringLiteral(".*")}, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QString& name : names) {
        if (!IsPartFileName(name))
            continue;
        const QByteArray encoded = Encoded(name);
        const int fd =
            ::openat(dir, encoded.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat info {};
        // A receive still running holds its lock; a crashed one's went with it.
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::unlinkat(dir, encoded.constData(), 0) == 0) {
            DebugTraceA("ReceivedFile: an unfinished receive's file removed\n");
            ++removed;
        }
        ::close(fd);
    }
    ::close(dir);
    return removed;
}

}  // namespace quillon
