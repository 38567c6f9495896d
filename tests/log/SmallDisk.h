#pragma once

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QString>
#include <memory>

#include "tests/platform/FileSizeLimit.h"

namespace quillon::test {

// A folder on a disk that can be filled up and emptied again: a small tmpfs
// of its own when the test may mount one (as root), and otherwise an ordinary
// folder where Fill limits every file of the process to `room` bytes instead.
class SmallDisk final {
  public:
    explicit SmallDisk(QString path) : m_path(std::move(path)) {
        QDir().mkpath(m_path);
        m_mounted = ::mount("tmpfs", QFile::encodeName(m_path).constData(), "tmpfs", 0,
                            "size=256k,mode=0755") == 0;
    }
    ~SmallDisk() {
        Free();
        if (m_mounted)
            ::umount2(QFile::encodeName(m_path).constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    const QString& Path() const { return m_path; }
    bool IsOwnFilesystem() const { return m_mounted; }

    // Leaves about `room` bytes for anything else: a file of its own takes
    // the rest (or every file is held below `room` bytes without a tmpfs).
    bool Fill(qint64 room) {
        if (!m_mounted) {
            m_limit = std::make_unique<FileSizeLimit>(static_cast<rlim_t>(room));
            return m_limit->Active();
        }
        const QByteArray filler = QFile::encodeName(FillerPath());
        const int fd = ::open(filler.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        const QByteArray block(4096, 'f');
        qint64 size = 0;
        for (ssize_t n; (n = ::write(fd, block.constData(), block.size())) > 0;)
            size += n;
        const bool full = ::ftruncate(fd, size > room ? size - room : 0) == 0;
        ::close(fd);
        return full;
    }
    void Free() {
        m_limit.reset();
        if (m_mounted)
            QFile::remove(FillerPath());
    }

  private:
    QString FillerPath() const { return m_path + QStringLiteral("/.filler"); }

    QString m_path;
    bool m_mounted = false;
    std::unique_ptr<FileSizeLimit> m_limit;
};

}  // namespace quillon::test
