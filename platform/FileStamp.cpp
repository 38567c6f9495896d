/*
 * Builds a FileStamp from stat(), folding the seconds and nanoseconds of the modification and
 * status-change times into single nanosecond counts. A failed stat gives no stamp.
 */
#include "platform/FileStamp.h"

#include <sys/stat.h>
#include <QFile>

namespace quillon {

std::optional<FileStamp> FileStamp::Of(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    FileStamp stamp;
    stamp.device = static_cast<quint64>(st.st_dev);
    stamp.inode = static_cast<quint64>(st.st_ino);
    stamp.size = static_cast<qint64>(st.st_size);
    // For example, 5 s and 250 ns become 5000000250.
    stamp.modifiedNs = static_cast<qint64>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    stamp.changedNs = static_cast<qint64>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return stamp;
}

}  // namespace quillon
