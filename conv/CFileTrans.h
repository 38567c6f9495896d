#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <memory>

#include "platform/EventCode.h"
#include "platform/UserEvent.h"

namespace quillon {

class SOCK_SESSION;

// One file transfer, in either direction. The conversation owns it (in its
// transfer list) and receives its events; the file-send server finds an
// outgoing one by cookie. Destroying a transfer destroys its connections.
class CFileTrans : public EventObject {
  public:
    // What is reported about a transfer to its owner, by the switchboard and
    // by the transfer's connections alike; the data is the CFileTrans*, never
    // owned by the event. A posted one may arrive after the transfer is gone,
    // so the owner uses the pointer only while the transfer is still listed.
    enum : EventCode {
        // Ended without a complete file because of the other side: the peer
        // cancelled, or its connection broke or could not be made; cancelCode
        // says why. The owner may destroy the transfer while handling it.
        kCancelled = 402,
        // A receive failed here: the file could not be made or written
        // (cancelCode says what, see SOCK_RECV). The peer has been told with
        // a cancel. The owner may destroy the transfer while handling it.
        kFailed = 403,
        kReceived = 406,  // the file is complete: folder and fileName name it
        // The send ended: transferred == fileSize means the whole file went
        // out, less means the send failed or was cancelled.
        kSent = 407,
        kProgress = 410,  // the whole-number percentage changed, and once at the end
    };

    // What failed, as cancelCode says it, when a receive ends with kFailed.
    static constexpr char kNoFolder[] = "NO_FOLDER";       // the folder is not there
    static constexpr char kDiskFull[] = "DISK_FULL";       // no room left on the disk
    static constexpr char kTooLarge[] = "TOO_LARGE";       // larger than the file system takes
    static constexpr char kNotAllowed[] = "NOT_ALLOWED";   // the folder may not be written
    static constexpr char kNoFreeName[] = "NO_FREE_NAME";  // all hundred names are taken
    static constexpr char kFileError[] = "FILE_ERROR";     // any other file system failure

    CFileTrans() = default;
    ~CFileTrans() override;
    CFileTrans(const CFileTrans&) = delete;
    CFileTrans& operator=(const CFileTrans&) = delete;

    QPointer<QObject> owner;                          // the conversation that shows the transfer
    std::unique_ptr<SOCK_SESSION> sendConnection;     // this side sends
    std::unique_ptr<SOCK_SESSION> receiveConnection;  // this side receives
    // Received offer: who offered it. Our offer: who accepted it, the one
    // account the file-send server lets fetch it.
    QString peerAccount;
    QString peerName;
    QString fileName;  // without folder; for a received file the name finally written
    QString folder;    // sending: the file's folder; receiving: the folder chosen on accepting
    qint64 fileSize = 0;
    // Written by the send thread, read by the conversation: atomic.
    std::atomic<qint64> transferred{0};
    QString cookie;  // the invitation's, seen by everyone in the switchboard
    // Our offer: issued fresh when a receiver accepts; with that receiver's
    // account it is what the file-send server wants, never the invitation's.
    QString authCookie;
    QString nameSuffix;  // "---" for a blocked extension
    QString cancelCode;
    bool outgoing = false;  // this side offered the file

    // Folder and file name joined.
    QString FilePath() const;
    bool HasConnection() const { return sendConnection || receiveConnection; }
};

}  // namespace quillon
