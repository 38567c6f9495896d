/*
 * Appends records to log files named by a template, and forces them to the disk on request. Append
 * expands the template, creates the folders it names, opens the file for appending, writes the
 * record in one call and cuts the file back to its old size when the write falls short. Sync
 * flushes a file's data and then its folder's entry.
 */
#include "log/LogWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

#include "log/LogFileName.h"
#include "log/LogRecord.h"
#include "platform/DebugTrace.h"

namespace quillon {

namespace {

// Closes the descriptor on every way out.
struct FileDescriptor {
    int fd;
    // A negative descriptor, as a failed open gives, is not closed.
    ~FileDescriptor() {
        if (fd >= 0)
            ::close(fd);
    }
};

// "<path>: <the system's reason>", for the user and the trace.
QString Reason(const QString& path, int error) {
    return QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path),
                                        QString::fromLocal8Bit(std::strerror(error)));
}

void SetWhy(QString* why, const QString& text) {
    if (why)
        *why = text;
}

}  // namespace

LogWriter::LogWriter(QString folder, QString nameTemplate, QString ownAccount)
    : m_folder(std::move(folder)),
      m_template(std::move(nameTemplate)),
      m_ownAccount(std::move(ownAccount)) {
    // An empty template falls back to the default: one file per own account and month.
    if (m_template.isEmpty())
        m_template = QString::fromUtf16(kDefaultLogTemplate);
}

QString LogWriter::FilePath(const QString& partnerAccount, const QDateTime& now) const {
    const auto parts = ExpandLogName(m_template, m_ownAccount, partnerAccount, now);
    if (!parts)
        return {};
    // Joins the parts under the log folder with '/' and creates nothing; Append builds the same
    // path.
    return m_folder + QLatin1Char('/') + parts->join(QLatin1Char('/'));
}

LogWriteResult LogWriter::Append(const MessageRecord& record, const QDateTime& now,
                                 QString* why) const {
    // A missing folder is reported with ENOENT's text, and nothing is created.
    if (m_folder.isEmpty() || !QFileInfo(m_folder).isDir()) {
        SetWhy(why, Reason(m_folder, ENOENT));
        return LogWriteResult::kNoFolder;
    }
    const auto parts = ExpandLogName(m_template, m_ownAccount, record.spare, now);
    if (!parts) {
        DebugTrace(QStringLiteral("LogWriter::Append() refused template %1\n").arg(m_template));
        SetWhy(why, m_template);
        return LogWriteResult::kRefusedTemplate;
    }
    // Folders of the name; a failure here is left to the open below.
    QString folder = m_folder;
    // Every component but the last is a folder, made one level at a time; mkdir on an existing
    // folder fails harmlessly and is ignored.
    for (qsizetype i = 0; i + 1 < parts->size(); ++i) {
        folder += QLatin1Char('/') + parts->at(i);
        QDir().mkdir(folder);
    }
    const QString path = folder + QLatin1Char('/') + parts->last();

    // O_APPEND puts every write at the file's end, so existing content is never overwritten; a new
    // file gets mode 0644, less the umask.
    const FileDescriptor file{
        ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644)};
    if (file.fd < 0) {
        const int error = errno;
        DebugTraceA("LogWriter::Append() open failed: %s\n", std::strerror(error));
        SetWhy(why, Reason(path, error));
        return LogWriteResult::kOpenFailed;
    }
    struct stat status {};
    // A directory, FIFO or other non-regular file at the path is refused and reported with
    // EISDIR's text.
    if (::fstat(file.fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        DebugTraceA("LogWriter::Append() not a regular file\n");
        SetWhy(why, Reason(path, EISDIR));
        return LogWriteResult::kOpenFailed;
    }
    QByteArray bytes;
    // Only an empty file gets the byte-order mark, so the mark sits at the very start and records
    // follow it.
    if (status.st_size == 0)
        bytes = QByteArrayLiteral("\xFF\xFE");
    bytes += EncodeLogRecord(now, record.senderName, record.senderAccount, record.text);

    ssize_t written;
    // A write interrupted by a signal is retried whole.
    do {
        written = ::write(file.fd, bytes.constData(), static_cast<size_t>(bytes.size()));
    } while (written < 0 && errno == EINTR);
    if (written == static_cast<ssize_t>(bytes.size()))
        return LogWriteResult::kWritten;

    // A short write sets no errno, so ENOSPC's text stands as the reason.
    const int error = written < 0 ? errno : ENOSPC;
    // A short write leaves part of the record: cut the file back to where it was.
    if (written > 0 && ::ftruncate(file.fd, status.st_size) != 0)
        DebugTraceA("LogWriter::Append() could not cut back a short write: %s\n",
                    std::strerror(errno));
    DebugTraceA("LogWriter::Append() write failed (%zd of %lld bytes): %s\n", written,
                static_cast<long long>(bytes.size()), std::strerror(error));
    SetWhy(why, Reason(path, error));
    return LogWriteResult::kWriteFailed;
}

bool LogWriter::Sync(const QString& file, QString* why) {
    const QByteArray name = QFile::encodeName(file);
    // A separate descriptor is enough: fdatasync works on the file, not on the descriptor it was
    // written through.
    const FileDescriptor opened{::open(name.constData(), O_WRONLY | O_CLOEXEC)};
    // A file moved away since has nothing of ours left to sync here.
    if (opened.fd < 0)
        return errno == ENOENT;
    if (::fdatasync(opened.fd) != 0) {
        const int error = errno;
        DebugTraceA("LogWriter::Sync() failed: %s\n", std::strerror(error));
        SetWhy(why, Reason(file, error));
        return false;
    }
    // A new file's name is on the disk only once its folder is.
    const FileDescriptor folder{::open(QFile::encodeName(QFileInfo(file).path()).constData(),
                                       O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    // A folder that cannot be opened or synced does not make the result false.
    if (folder.fd >= 0)
        ::fsync(folder.fd);
    return true;
}

}  // namespace quillon
