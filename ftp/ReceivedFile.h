#pragma once

#include <sys/uio.h>
#include <QFile>
#include <QString>
#include <memory>
#include <vector>

namespace quillon {

// The file a receive writes: created new in the chosen folder under the
// offered name made safe (numbered when that name is taken, so nothing is
// ever overwritten), filled with gathered writes straight from the received
// bytes, and removed again unless it was completed.
class ReceivedFile final {
  public:
    enum class OpenResult {
        kOpened,
        kNoFolder,  // the folder is not an existing directory
        kBadSize,   // a negative size was offered
        kFailed,    // no free name, or the file could not be created
    };
    // Names tried: the offered one, then "[1]" to "[99]".
    static constexpr int kNameAttempts = 100;

    ReceivedFile() = default;
    ~ReceivedFile();

    ReceivedFile(const ReceivedFile&) = delete;
    ReceivedFile& operator=(const ReceivedFile&) = delete;

    // Creates the file for `offeredName`, `size` bytes long when complete.
    OpenResult Open(const QString& folder, const QString& offeredName, qint64 size);
    bool IsOpen() const { return m_file != nullptr; }
    // The name the file was created under, without its folder.
    const QString& Name() const { return m_name; }

    // Queues `length` bytes for the file, in file order; they are not copied
    // and must stay valid until the next Write.
    void Queue(const char* data, qint64 length);
    // Writes what is queued; false when the file system refused (traced).
    bool Write();
    // Writes the rest and closes the file, which stays. False when any of it
    // failed; the file is then still there for Discard.
    bool Complete();
    // Removes the file unless it was completed, and forgets what is queued.
    void Discard();

  private:
    // Has the file system set aside room for the next stretch of the file,
    // never past the offered size, so that each write need not.
    void ReserveAhead();

    std::unique_ptr<QFile> m_file;
    QString m_name;
    qint64 m_size = 0;
    qint64 m_written = 0;
    qint64 m_reserved = 0;  // bytes of the file the file system has set aside
    std::vector<iovec> m_queued;
};

}  // namespace quillon
