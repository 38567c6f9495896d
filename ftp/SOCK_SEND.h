#pragma once

#include <QObject>
#include <memory>

#include "ftp/SendThread.h"
#include "net/SOCK_SESSION.h"

namespace quillon {

class CFileSend;
class CFileTrans;

// One accepted MSNFTP connection on the sending side. It answers VER, proves
// the receiver on USR by the account that accepted the offer and the cookie
// issued to it (the server looks the offer up and hands this connection to
// the transfer, which owns it from then on), announces the size with FIL, and
// on TFR starts the thread that writes the file.
//
// The transfer's owner hears, on the GUI thread and while the transfer still
// exists, with the codes of CFileTrans (its `transferred` count already set):
//
//   410  sent   progress: the whole-number percentage changed, and once at the end
//   407  sent   the send thread ended; transferred == fileSize means the whole
//               file went out, less means the send failed or was cancelled
//
// The owner may destroy the transfer (and so this connection) while handling
// either event. A file that cannot be opened at TFR gets the cancel block and
// no event: the offer stays waiting, as the user sees it, and can be withdrawn.
class SOCK_SEND final : public SOCK_SESSION {
  public:
    explicit SOCK_SEND(CFileSend* server);
    // Stops the send thread without waiting for the window: never deadlocks.
    ~SOCK_SEND() override;

    // Also makes a running send thread stop at once.
    void Close() override;

    CFileTrans* Transfer() const { return m_transfer; }
    // A send thread was started on this connection (one per connection).
    bool SendStarted() const { return m_thread != nullptr; }

  protected:
    bool OnLine(const char* bytes, int length) override;
    void OnClose(int error) override;

  private:
    friend class CFileSend;
    void Bind(CFileTrans* transfer);
    void StartSending();
    void Deliver(SendThread::Report report, qint64 transferred);

    CFileSend* m_server;               // until the receiver has authenticated
    CFileTrans* m_transfer = nullptr;  // owns this connection once set
    QObject m_context;                 // the send thread's reports arrive through it
    std::unique_ptr<SendThread> m_thread;
};

}  // namespace quillon
