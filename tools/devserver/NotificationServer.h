#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

class QTcpServer;

namespace quillon::devserver {

class AccountStore;
class NotificationSession;
class PassportTickets;
class SwitchboardCookies;

// Accepts notification-server connections and knows who is signed in: an
// account has at most one session at a time, and presence goes from each
// user to the signed-in accounts that watch them.
class NotificationServer : public QObject {
  public:
    NotificationServer(AccountStore& accounts, PassportTickets& tickets,
                       SwitchboardCookies& cookies, QObject* parent = nullptr);
    ~NotificationServer() override;

    bool listen(const QHostAddress& address, quint16 port);
    quint16 port() const;
    QString errorString() const;

    // Where XFR SB sends clients ("127.0.0.1:1865").
    void setSwitchboardAddress(const QByteArray& hostAndPort) { m_switchboard = hostAndPort; }
    QByteArray switchboardAddress() const { return m_switchboard; }
    QByteArray issueSwitchboardCookie(const QString& account);

    // The signed-in session of an account, or null.
    NotificationSession* sessionOf(const QString& account) const;

    // Whether `watcher` is shown `user`'s status: `user` is visible, on the
    // watcher's forward list, and lets the watcher see them.
    bool sees(const QString& watcher, const NotificationSession& user) const;
    // "status account name capabilities", as NLN and ILN carry it.
    QByteArray presenceOf(const NotificationSession& user) const;

    // A contact the server plays itself (the echo bot): always online, shown
    // to everyone who lists it, whether or not someone signs in as it.
    bool isServerContact(const QString& account) const;
    QByteArray serverContactPresence(const QString& account) const;

    // The ILN lines for `user`'s contacts who are online and visible to them.
    QList<QByteArray> initialPresence(const NotificationSession& user,
                                      const QByteArray& trid) const;
    // `user`'s status or name changed: its watchers get NLN, or FLN when it
    // was visible and is no more.
    void presenceChanged(const NotificationSession& user, bool wasVisible);
    // `user` changed its allow or block list for `contact`, who could see it
    // before when `sawBefore`; `contact` gets NLN or FLN if that has changed.
    void visibilityChanged(const NotificationSession& user, const QString& contact, bool sawBefore);

    // Runs one line of the control channel; the answer starts with OK or ERR.
    QByteArray control(const QByteArray& line);
    static QByteArray controlHelp();

  private:
    void acceptConnections();
    void signedIn(NotificationSession* session);
    void closed(NotificationSession* session);
    void goneOffline(const NotificationSession& user);

    QTcpServer* m_server;
    AccountStore& m_accounts;
    PassportTickets& m_tickets;
    SwitchboardCookies& m_cookies;
    QByteArray m_switchboard;
    QHash<QString, NotificationSession*> m_online;  // lower-case account -> session
    int m_connections = 0;
};

}  // namespace quillon::devserver
