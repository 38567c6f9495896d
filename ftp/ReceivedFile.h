#pragma once

#include <sys/uio.h>
#include <QString>
#include <vector>

#include "ftp/ReceivedFileName.h"

namespace quillon {

// The file a receive writes. It is created new in the chosen folder under a
// hidden part name (PartFileName) that also holds its final name, the offered
// name made safe and numbered when taken, so nothing is ever overwritten. It
// is filled with gathered writes straight from the received bytes, and only
// once complete and on disk does it get its final name. A failure, or an end
// before completion, removes it again; a crash leaves only the part file,
// which RemoveUnfinishedReceives clears at the next start.
class ReceivedFile final {
  public:
    // Why the file could not be made or written.
    enum class Failure {
        kNone,
        kNoFolder,    // the folder is not an existing directory
        kBadSize,     // a negative size was offered
        kNoFreeName,  // the offered name and all its numbered forms are taken
        kDiskFull,    // no room left on the disk (or in the user's quota)
        kTooLarge,    // larger than the file system takes
        kNotAllowed,  // the folder may not be written (permissions, read-only)
        kWriteError,  // any other failure of the file system
    };
    // Names tried: the offered one, then "[1]" to "[99]".
    static constexpr int kNameAttempts = 100;
    // Written data is handed to the disk in stretches of this size while the
    // transfer goes on, so that little is left to wait for at the end.
    static constexpr qint64 kWriteBehind = 8LL * 1024 * 1024;

    ReceivedFile() = default;
    ~ReceivedFile();

    ReceivedFile(const ReceivedFile&) = delete;
    ReceivedFile& operator=(const ReceivedFile&) = delete;

    // Creates the part file for `offeredName`, `size` bytes long when complete.
    Failure Open(const QString& folder, const QString& offeredName, qint64 size);
    bool IsOpen() const { return m_fd >= 0; }
    // The final name, without its folder. Set by Open; Complete may move it
    // to the next free number when the name was taken meanwhile.
    const QString& Name() const { return m_name; }
    // Why the last Open, Write or Complete failed.
    Failure LastFailure() const { return m_failure; }

    // Queues `length` bytes for the file, in file order; they are not copied
    // and must stay valid until the next Write. Bytes queued between two
    // Writes lie in one buffer, in ascending order, and Write may move them
    // within it.
    void Queue(const char* data, qint64 length);
    // Writes what is queued; false when the file system refused (traced).
    bool Write();
    // Writes the rest, puts the file on disk and gives it its final name.
    // False when any of it failed; the part file is then still there for
    // Discard.
    bool Complete();
    // Removes the part file unless the file was completed, and forgets what
    // is queued.
    void Discard();

  private:
    bool Fail(const char* what, int error);
    bool MoveToFinalName();
    void CloseFolder();

    int m_folder = -1;  // the folder, held open: every name is taken relative to it
    int m_fd = -1;
    QString m_name;
    QString m_partName;
    ReceivedNameParts m_parts;
    int m_attempt = 0;  // the number m_name carries
    qint64 m_written = 0;
    qint64 m_handedToDisk = 0;  // bytes whose write to the disk has been started
    Failure m_failure = Failure::kNone;
    std::vector<iovec> m_queued;
};

// Removes what receives that were cut off by a crash left in `folder`: part
// files that no running receive holds. Returns how many were removed.
int RemoveUnfinishedReceives(const QString& folder);

}  // namespace quillon
