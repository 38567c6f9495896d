#pragma once

#include <QObject>
#include <QString>
#include <deque>

#include "conv/CFileTrans.h"
#include "conv/SOCK_SB.h"
#include "ftp/MsnftpFrameReader.h"
#include "ftp/ReceivedFile.h"
#include "net/SOCK_SESSION.h"

namespace quillon {

// The receiving side of an MSNFTP transfer: a client connection to the
// sender that sends "VER MSNFTP", proves itself with USR and the AuthCookie,
// opens a new file on FIL in the folder the user chose on accepting the offer
// (transfer->folder), asks for the data with TFR and writes the data blocks
// that follow until the offered size has arrived; the file gets its name
// (transfer->fileName) only then, once it is on disk. Then it says
// "BYE 16777989" and closes.
//
// The invitation code creates it when the sender's ACCEPT arrives; the
// transfer owns it. Start does all of that, so the switchboard's receive
// starter is one line:
//
//   sb.SetReceiveStarter([account](CFileTrans& t, const QString& cookie,
//                                  const QList<TransferCandidate>& candidates) {
//       SOCK_RECV::Start(t, cookie, account, candidates);
//   });
//
// Events go to transfer->owner, with the codes of CFileTrans:
//
//   410 posted  progress: the whole-number percentage changed, and once more
//               at the end
//   406 posted  the file is complete; transfer->folder and transfer->fileName
//               name the file written
//   402 sent    the sender cancelled, or its connection broke or could not
//               be made; transfer->cancelCode says which (kCodeCancelled ...
//               kCodeBadSize below)
//   403 sent    the file could not be made or written here; the sender has
//               been told with CCL; transfer->cancelCode says what failed
//               (kCodeNoFolder ... kCodeFileError below)
//
// Either way no file has the final name and the part file is gone. While
// handling 402 or 403 the owner may destroy the transfer (and this
// connection with it).
//
// This class is the conversation with the sender: the candidates, the
// handshake and what each stage allows. The stream is cut into lines and
// blocks by MsnftpFrameReader; the file itself is a ReceivedFile.
class SOCK_RECV final : public SOCK_SESSION, private MsnftpFrameReader::Handler {
  public:
    // Why a 402 was raised, as written to transfer->cancelCode.
    static constexpr char kCodeCancelled[] = "CANCELLED";      // the sender's cancel block
    static constexpr char kCodeClosed[] = "CLOSED";            // connection lost before the end
    static constexpr char kCodeBroken[] = "BROKEN";            // the sender broke the block format
    static constexpr char kCodeUnreachable[] = "UNREACHABLE";  // no address could be reached
    static constexpr char kCodeBadSize[] = "BAD_SIZE";         // a negative size was offered
    // Why a 403 was raised (declared with the transfer, which the window reads).
    static constexpr const char* kCodeNoFolder = CFileTrans::kNoFolder;
    static constexpr const char* kCodeDiskFull = CFileTrans::kDiskFull;
    static constexpr const char* kCodeTooLarge = CFileTrans::kTooLarge;
    static constexpr const char* kCodeNotAllowed = CFileTrans::kNotAllowed;
    static constexpr const char* kCodeNoFreeName = CFileTrans::kNoFreeName;
    static constexpr const char* kCodeFileError = CFileTrans::kFileError;

    // Largest number of file bytes a block may carry.
    static constexpr int kMaxBlock = MsnftpFrameReader::kMaxBlock;
    // Names tried: the offered one, then "[1]" to "[99]".
    static constexpr int kNameAttempts = ReceivedFile::kNameAttempts;

    SOCK_RECV(CFileTrans* transfer, QString authCookie, QString ownAccount);
    ~SOCK_RECV() override;

    // Makes the connection, hands it to `transfer` (replacing any earlier
    // one) and starts with the first usable candidate, in the order given.
    static SOCK_RECV* Start(CFileTrans& transfer, const QString& authCookie,
                            const QString& ownAccount, const QList<TransferCandidate>& candidates);

    // An address to try; those without an address or a valid port are skipped.
    void AddCandidate(const QString& address, int port);

    // Starts connecting to the next usable candidate. False when none is left;
    // the owner is then told with 402 "UNREACHABLE" from the event loop.
    bool ConnectNext();

    CFileTrans* Transfer() const { return m_transfer; }

  protected:
    void OnConnect(int error) override;
    void OnClose(int error) override;
    // Reads big chunks; the data blocks in them go to the file with one
    // gathered write per chunk, never copied here.
    void OnReceive(int error) override;

  private:
    enum class Stage { Connecting, Handshake, Receiving, Finished };
    struct Candidate {
        QString address;
        int port;
    };

    // The stream's pieces. Each returns false once the connection has ended;
    // `this` may be gone by then, so callers return at once.
    bool OnCommandLine(const char* bytes, int length) override;
    bool OnLineTooLong() override;
    bool OnCancel() override;
    // Refuses a block that may not be stored (too large, before TFR, past
    // the offered size) before any of its data is taken.
    bool OnBlockHeader(int length) override;
    void OnBlockData(const char* data, qint64 length) override;
    // Counts the block, reports progress, completes the file at its size.
    bool OnBlockEnd(int length) override;

    bool OpenFile();
    // Writes the block data the last chunk queued.
    bool WriteQueued();
    bool Complete();
    bool Refuse(const char* code);
    // The file failed: the sender is told with CCL, the owner with 403 (or
    // with 402 for an offer that was never valid).
    bool RefuseForFile();
    bool Fail(const char* code, EventCode event = CFileTrans::kCancelled);

    // Ends the connection and drops the partial file without telling anyone.
    void Finish(const char* code);
    void PostToOwner(EventCode code);

    std::deque<Candidate> m_candidates;
    CFileTrans* m_transfer;
    QString m_authCookie;
    QString m_ownAccount;
    MsnftpFrameReader m_reader{*this};
    ReceivedFile m_file;
    Stage m_stage = Stage::Connecting;
    // A line arrived in the last read: lines go byte by byte, so reads stay
    // a line buffer long until a read brings none (as block data does).
    bool m_lineSeen = true;
    QObject m_context;  // deferred reports die with the connection
};

}  // namespace quillon
