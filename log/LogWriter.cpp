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
    ~FileDescriptor() {
        if (fd >= 0)
            ::close(fd);
    }
};

}  // namespace

LogWriter::LogWriter(QString folder, QString nameTemplate, QString ownAccount)
    : m_folder(std::move(folder)),
      m_template(std::move(nameTemplate)),
      m_ownAccount(std::move(ownAccount)) {
    if (m_template.isEmpty())
        m_template = QString::fromUtf16(kDefaultLogTemplate);
}

QString LogWriter::FilePath(const QString& partnerAccount, const QDateTime& now) const {
    const auto parts = ExpandLogName(m_template, m_ownAccount, partnerAccount, now);
    if (!parts)
        return {};
    return m_folder + QLatin1Char('/') + parts->join(QLatin1Char('/'));
}

LogWriteResult LogWriter::Append(const MessageRecord& record, const QDateTime& now) const {
    if (m_folder.isEmpty() || !QFileInfo(m_folder).isDir())
        return LogWriteResult::kNoFolder;
    const auto parts = ExpandLogName(m_template, m_ownAccount, record.spare, now);
    if (!parts) {
        DebugTrace(QStringLiteral("LogWriter::Append() refused template %1\n").arg(m_template));
        return LogWriteResult::kRefusedTemplate;
    }
    // Folders of the name; a failure here is left to the open below.
    QString folder = m_folder;
    for (qsizetype i = 0; i + 1 < parts->size(); ++i) {
        folder += QLatin1Char('/') + parts->at(i);
        QDir().mkdir(folder);
    }
    const QString path = folder + QLatin1Char('/') + parts->last();

    const FileDescriptor file{
        ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644)};
    if (file.fd < 0) {
        DebugTraceA("LogWriter::Append() open failed: %s\n", std::strerror(errno));
        return LogWriteResult::kOpenFailed;
    }
    struct stat status {};
    if (::fstat(file.fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        DebugTraceA("LogWriter::Append() not a regular file\n");
        return LogWriteResult::kOpenFailed;
    }
    QByteArray bytes;
    if (status.st_size == 0)
        bytes = QByteArrayLiteral("\xFF\xFE");
    bytes += EncodeLogRecord(now, record.senderName, record.senderAccount, record.text);

    ssize_t written;
    do {
        written = ::write(file.fd, bytes.constData(), static_cast<size_t>(bytes.size()));
    } while (written < 0 && errno == EINTR);
    if (written == static_cast<ssize_t>(bytes.size()))
        return LogWriteResult::kWritten;

    const int error = written < 0 ? errno : ENOSPC;
    // A short write leaves part of the record: cut the file back to where it was.
    if (written > 0 && ::ftruncate(file.fd, status.st_size) != 0)
        DebugTraceA("LogWriter::Append() could not cut back a short write: %s\n",
                    std::strerror(errno));
    DebugTraceA("LogWriter::Append() write failed (%zd of %lld bytes): %s\n", written,
                static_cast<long long>(bytes.size()), std::strerror(error));
    return LogWriteResult::kWriteFailed;
}

}  // namespace quillon
