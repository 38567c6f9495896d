#pragma once

#include <sys/mount.h>
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

namespace quillon::test {

// A file system of its own, `bytes` large (or read-only), mounted on a
// temporary folder while this lives: a real full disk, where writes fail with
// ENOSPC. Mounting needs root; Active() says whether it worked.
class SmallDisk final {
  public:
    enum class Mode { kWritable, kReadOnly };

    explicit SmallDisk(qint64 bytes, Mode mode = Mode::kWritable) {
        const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0755";
        const unsigned long flags = mode == Mode::kReadOnly ? MS_RDONLY : 0;
        m_active = ::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs", flags,
                           options.constData()) == 0;
    }
    ~SmallDisk() {
        if (m_active)
            ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool Active() const { return m_active; }
    QString Path() const { return m_dir.path(); }

  private:
    QTemporaryDir m_dir;
    bool m_active = false;
};

}  // namespace quillon::test
