#pragma once

#include <QHostAddress>
#include <QObject>
#include <QString>

class QTcpServer;

namespace quillon::devserver {

class SwitchboardCookies;

// Where XFR SB sends clients. Conversations are not served yet: the port is
// real so the address handed out is real, and each connection is closed at once.
class SwitchboardServer : public QObject {
  public:
    explicit SwitchboardServer(SwitchboardCookies& cookies, QObject* parent = nullptr);
    ~SwitchboardServer() override;

    bool listen(const QHostAddress& address, quint16 port);
    quint16 port() const;
    QString errorString() const;

  private:
    void acceptConnections();

    QTcpServer* m_server;
    SwitchboardCookies& m_cookies;
};

}  // namespace quillon::devserver
