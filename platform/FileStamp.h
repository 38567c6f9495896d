#pragma once

#include <QString>
#include <optional>

namespace quillon {

// What identifies one state of a file on disk: any write (even one that keeps
// the size) or replacement gives a different stamp. Readers that keep a parsed
// copy compare stamps instead of reading the file again.
struct FileStamp {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;

    bool operator==(const FileStamp&) const = default;

    // The stamp of the file at `path`, or nothing when it does not exist.
    static std::optional<FileStamp> Of(const QString& path);
};

}  // namespace quillon
