#pragma once

#include <QHostAddress>
#include <QObject>
#include <QString>

class QTcpServer;

namespace quillon::devserver {

// The dispatch server: agrees on the protocol, then sends every client that
// starts to sign in on to the notification server and hangs up.
class DispatchServer : public QObject {
  public:
    explicit DispatchServer(QObject* parent = nullptr);
    ~DispatchServer() override;

    bool listen(const QHostAddress& address, quint16 port);
    quint16 port() const;
    QString errorString() const;

    // Where USR is sent on to ("127.0.0.1:1864").
    void setNotificationServer(const QByteArray& hostAndPort) {
        m_notificationServer = hostAndPort;
    }

  private:
    void acceptConnections();

    QTcpServer* m_server;
    QByteArray m_notificationServer;
    int m_connections = 0;
};

}  // namespace quillon::devserver
