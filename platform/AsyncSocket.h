#pragma once

#include <QHostAddress>
#include <QString>
#include <memory>

namespace quillon {

// A non-blocking TCP socket whose readiness arrives as callbacks on the thread
// that created it, in the order the protocol code expects: OnConnect once a
// connect has finished (0 = connected), OnReceive while bytes wait, OnClose
// once the peer has closed or the connection broke, OnAccept on a listening
// socket. Errors are errno values. Nothing here blocks: host names are looked
// up in the background, and a send that cannot go out now fails with
// EWOULDBLOCK (there is no output queue).
class AsyncSocket {
  public:
    AsyncSocket();
    virtual ~AsyncSocket();
    AsyncSocket(const AsyncSocket&) = delete;
    AsyncSocket& operator=(const AsyncSocket&) = delete;

    // Closes any open socket and starts connecting. True when the connect is
    // under way (its outcome arrives through OnConnect); false on an immediate
    // failure (LastError tells why).
    bool Connect(const QString& host, quint16 port);

    // Binds and listens; port 0 picks a free one (LocalPort tells which).
    bool Listen(quint16 port, const QHostAddress& address = QHostAddress::Any);
    // Takes one waiting connection into `peer`, which must not be open.
    bool Accept(AsyncSocket& peer);

    // Bytes read (> 0), 0 when the peer has closed, -1 on error (LastError;
    // EWOULDBLOCK when nothing waits).
    qint64 Receive(char* buffer, qint64 size);
    // Bytes taken (>= 0) or -1 on error (LastError; EWOULDBLOCK when full).
    qint64 Send(const char* data, qint64 size);

    virtual void Close();

    bool IsOpen() const;
    bool IsConnected() const;
    int Handle() const;
    int LastError() const;
    QHostAddress LocalAddress() const;
    quint16 LocalPort() const;
    QHostAddress PeerAddress() const;

    // Hands the descriptor to the caller (a worker thread that drives it with
    // blocking calls); the socket object is closed afterwards without closing it.
    int Detach();

    // Asks for OnSend callbacks while the socket can take more bytes.
    void SetSendNotification(bool enabled);

  protected:
    virtual void OnConnect(int error);
    virtual void OnReceive(int error);
    virtual void OnSend(int error);
    virtual void OnClose(int error);
    virtual void OnAccept(int error);

  private:
    struct Private;
    friend struct Private;
    std::unique_ptr<Private> d;
};

}  // namespace quillon
