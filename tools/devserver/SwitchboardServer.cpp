#include "tools/devserver/SwitchboardServer.h"

#include <QTcpServer>
#include <QTcpSocket>

#include "tools/devserver/SwitchboardCookies.h"

namespace quillon::devserver {

SwitchboardServer::SwitchboardServer(SwitchboardCookies& cookies, QObject* parent)
    : QObject(parent), m_server(new QTcpServer(this)), m_cookies(cookies) {
    connect(m_server, &QTcpServer::newConnection, this, &SwitchboardServer::acceptConnections);
}

SwitchboardServer::~SwitchboardServer() = default;

bool SwitchboardServer::listen(const QHostAddress& address, quint16 port) {
    return m_server->listen(address, port);
}

quint16 SwitchboardServer::port() const {
    return m_server->serverPort();
}

QString SwitchboardServer::errorString() const {
    return m_server->errorString();
}

void SwitchboardServer::acceptConnections() {
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        socket->abort();
        socket->deleteLater();
    }
}

}  // namespace quillon::devserver
