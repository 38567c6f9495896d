#pragma once

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QString>

class QTcpServer;

namespace quillon::devserver {

class AccountStore;
class NotificationSession;
class PassportTickets;

// Accepts notification-server connections and knows who is signed in, so that
// an account has at most one session at a time.
class NotificationServer : public QObject {
  public:
    NotificationServer(const AccountStore& accounts, PassportTickets& tickets,
                       QObject* parent = nullptr);
    ~NotificationServer() override;

    bool listen(const QHostAddress& address, quint16 port);
    quint16 port() const;
    QString errorString() const;

    // The signed-in session of an account, or null.
    NotificationSession* sessionOf(const QString& account) const;

  private:
    void acceptConnections();
    void signedIn(NotificationSession* session);
    void closed(NotificationSession* session);

    QTcpServer* m_server;
    const AccountStore& m_accounts;
    PassportTickets& m_tickets;
    QHash<QString, NotificationSession*> m_online;  // lower-case account -> session
    int m_connections = 0;
};

}  // namespace quillon::devserver
