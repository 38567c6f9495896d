#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace quillon {

// Replaces a file as a whole: the content goes to a temporary file beside it,
// every write and the sync are checked, and only then is it renamed over the
// old file and the folder synced. On any failure the temporary is removed and
// the old file is left exactly as it was.
//
// A symbolic link is followed, so the file it points to is the one replaced.
struct AtomicWriteResult {
    bool ok = false;
    // Why it failed, for the trace; empty on success.
    QString error;

    explicit operator bool() const { return ok; }
};

// `permissions` (a mode such as 0600) for the new file; without it an existing
// file keeps its own and a new one gets the usual 0666 less the umask.
AtomicWriteResult WriteFileAtomically(const QString& path, const QByteArray& content,
                                      std::optional<unsigned> permissions = std::nullopt);

// The temporaries a write left behind when it was killed before its rename;
// they carry the file's name and a marker no other file of ours has.
// Returns how many were removed.
int RemoveInterruptedWrites(const QString& path);

}  // namespace quillon
