#include "tools/devserver/NotificationServer.h"

#include <QTcpServer>
#include <QTcpSocket>

#include "tools/devserver/NotificationSession.h"

namespace quillon::devserver {

NotificationServer::NotificationServer(const AccountStore& accounts, PassportTickets& tickets,
                                       QObject* parent)
    : QObject(parent), m_server(new QTcpServer(this)), m_accounts(accounts), m_tickets(tickets) {
    connect(m_server, &QTcpServer::newConnection, this, &NotificationServer::acceptConnections);
}

NotificationServer::~NotificationServer() = default;

bool NotificationServer::listen(const QHostAddress& address, quint16 port) {
    return m_server->listen(address, port);
}

quint16 NotificationServer::port() const {
    return m_server->serverPort();
}

QString NotificationServer::errorString() const {
    return m_server->errorString();
}

NotificationSession* NotificationServer::sessionOf(const QString& account) const {
    return m_online.value(account.toLower());
}

void NotificationServer::acceptConnections() {
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        auto* session =
            new NotificationSession(socket, ++m_connections, m_accounts, m_tickets, this);
        session->onSignedIn = [this](NotificationSession* s) { signedIn(s); };
        session->onClosed = [this](NotificationSession* s) { closed(s); };
    }
}

void NotificationServer::signedIn(NotificationSession* session) {
    const QString key = session->account().toLower();
    // As on the real service, a new sign-in ends the older session.
    if (NotificationSession* previous = m_online.value(key); previous && previous != session)
        previous->signedInElsewhere();
    m_online.insert(key, session);
}

void NotificationServer::closed(NotificationSession* session) {
    const QString key = session->account().toLower();
    if (m_online.value(key) == session)
        m_online.remove(key);
    session->deleteLater();
}

}  // namespace quillon::devserver
