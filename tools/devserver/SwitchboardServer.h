#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QTcpServer;

namespace quillon::devserver {

class AccountStore;
class NotificationServer;
class Switchboard;
class SwitchboardCookies;
class SwitchboardConnection;
class SwitchboardMember;

// Where XFR SB and RNG send clients: accepts their connections, keeps the
// conversations by session id, and rings those who are called into one
// through their notification-server session.
class SwitchboardServer : public QObject {
  public:
    SwitchboardServer(AccountStore& accounts, SwitchboardCookies& cookies,
                      QObject* parent = nullptr);
    ~SwitchboardServer() override;

    bool listen(const QHostAddress& address, quint16 port);
    quint16 port() const;
    QString errorString() const;

    // Who is signed in, and whom to ring; without it only the server's own
    // contacts can be called.
    void setNotificationServer(NotificationServer* notification) { m_notification = notification; }

    AccountStore& accounts() { return m_accounts; }
    SwitchboardCookies& cookies() { return m_cookies; }

    // A new, empty conversation with a session id never used before.
    Switchboard* openRoom();
    // The open conversation with this session id, or null.
    Switchboard* findRoom(const QByteArray& sessionId) const;

    // CAL `trid` `callee` from `caller` in `room`: answers the caller with
    // RINGING and rings the callee, or answers with the error number.
    void call(Switchboard& room, SwitchboardMember& caller, const QByteArray& trid,
              const QString& callee);

    // Hangs up every switchboard connection of `account` at once; returns how
    // many. `abort`: answers not yet sent are lost (see hangUp).
    int dropConnections(const QString& account, bool abort = false);

    // Control lines (see controlHelp); an empty answer means "not mine".
    QByteArray control(const QByteArray& line);
    static QByteArray controlHelp();

  private:
    void acceptConnections();
    void closeRoom(Switchboard* room);
    // 0 when `callee` may be rung by `caller`, else the error number.
    int checkCall(const Switchboard& room, const SwitchboardMember& caller,
                  const QString& callee) const;

    QTcpServer* m_server;
    AccountStore& m_accounts;
    SwitchboardCookies& m_cookies;
    NotificationServer* m_notification = nullptr;
    QHash<QByteArray, Switchboard*> m_rooms;  // by session id
    QList<QPointer<SwitchboardConnection>> m_open;
    quint64 m_nextSession;
    int m_connections = 0;
};

}  // namespace quillon::devserver
