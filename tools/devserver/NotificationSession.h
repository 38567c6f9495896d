#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>

class QTcpSocket;

namespace quillon::devserver {

class AccountStore;
class LineConnection;
class PassportTickets;

// One client on the notification server: version and client identification,
// the Passport challenge and ticket, the list download and the status.
class NotificationSession : public QObject {
  public:
    enum class State {
        Connected,   // waiting for VER
        Negotiated,  // VER agreed; CVR and USR TWN I may follow
        Challenged,  // USR TWN S with a ticket expected
        SignedIn,
    };

    NotificationSession(QTcpSocket* socket, int number, const AccountStore& accounts,
                        PassportTickets& tickets, QObject* parent = nullptr);
    ~NotificationSession() override;

    // Told once the ticket is accepted, before the client hears of it.
    std::function<void(NotificationSession*)> onSignedIn;
    // Told once the connection is gone; the owner deletes the session later.
    std::function<void(NotificationSession*)> onClosed;

    State state() const { return m_state; }
    QString account() const { return m_account; }
    QByteArray status() const { return m_status; }

    // Ends the session because the account signed in elsewhere.
    void signedInElsewhere();

  private:
    void handleLine(const QByteArray& line);
    void handlePayload(const QByteArray& payload);
    void handleVersion(const QByteArray& trid, const QList<QByteArray>& words);
    void handleUser(const QByteArray& trid, const QList<QByteArray>& words);
    void handleSync(const QByteArray& trid, const QList<QByteArray>& words);
    void handleStatus(const QByteArray& trid, const QList<QByteArray>& words);
    void skipPayload(const QByteArray& trid, const QByteArray& lengthWord);
    void fail(const QByteArray& error, const QByteArray& trid);  // error reply, then close

    static QByteArray newChallenge();

    LineConnection* m_connection;
    const AccountStore& m_accounts;
    PassportTickets& m_tickets;
    State m_state = State::Connected;
    QString m_account;
    QByteArray m_status = "FLN";
    QByteArray m_payloadTrid;
};

}  // namespace quillon::devserver
