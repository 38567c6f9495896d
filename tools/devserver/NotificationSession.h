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
class NotificationServer;
class PassportTickets;
struct ListChange;

// One client on the notification server: version and client identification,
// the Passport challenge and ticket, the list download, then presence, list
// and group changes, switchboard requests and the client challenge.
class NotificationSession : public QObject {
  public:
    enum class State {
        Connected,   // waiting for VER
        Negotiated,  // VER agreed; CVR and USR TWN I may follow
        Challenged,  // USR TWN S with a ticket expected
        SignedIn,
    };

    NotificationSession(QTcpSocket* socket, int number, NotificationServer& server,
                        AccountStore& accounts, PassportTickets& tickets,
                        QObject* parent = nullptr);
    ~NotificationSession() override;

    // Told once the ticket is accepted, before the client hears of it.
    std::function<void(NotificationSession*)> onSignedIn;
    // Told once the connection is gone; the owner deletes the session later.
    std::function<void(NotificationSession*)> onClosed;

    State state() const { return m_state; }
    QString account() const { return m_account; }
    QByteArray status() const { return m_status; }
    QByteArray capabilities() const { return m_capabilities; }
    // Shown to others: signed in, status set and not hidden.
    bool shownOnline() const;
    // Shown online and still connected.
    bool isVisible() const;

    void sendLine(const QByteArray& line);
    void sendServiceMessage(const QByteArray& payload);
    // A new client challenge; the answer must come before the next one is asked.
    void sendChallenge();

    // Ends the session because the account signed in elsewhere.
    void signedInElsewhere();
    // Ends the connection without a word, as a network failure would.
    void drop();

  private:
    void handleLine(const QByteArray& line);
    void handlePayload(const QByteArray& payload);
    void handleVersion(const QByteArray& trid, const QList<QByteArray>& words);
    void handleUser(const QByteArray& trid, const QList<QByteArray>& words);
    void handleSync(const QByteArray& trid, const QList<QByteArray>& words);
    void handleStatus(const QByteArray& trid, const QList<QByteArray>& words);
    void handleAdd(const QByteArray& trid, const QList<QByteArray>& words);
    void handleRemove(const QByteArray& trid, const QList<QByteArray>& words);
    void handleAddGroup(const QByteArray& trid, const QList<QByteArray>& words);
    void handleRemoveGroup(const QByteArray& trid, const QList<QByteArray>& words);
    void handleRenameGroup(const QByteArray& trid, const QList<QByteArray>& words);
    void handleRename(const QByteArray& trid, const QList<QByteArray>& words);
    void handleTransfer(const QByteArray& trid, const QList<QByteArray>& words);
    void handleQuery(const QByteArray& trid, const QList<QByteArray>& words);
    void skipPayload(const QByteArray& trid, const QByteArray& lengthWord);
    void error(int number, const QByteArray& trid);              // error reply; the session goes on
    void fail(const QByteArray& error, const QByteArray& trid);  // error reply, then close

    static QByteArray newChallenge();

    LineConnection* m_connection;
    NotificationServer& m_server;
    AccountStore& m_accounts;
    PassportTickets& m_tickets;
    State m_state = State::Connected;
    QString m_account;
    QByteArray m_status = "FLN";
    QByteArray m_capabilities = "0";
    bool m_presenceStarted = false;  // the first CHG has been handled
    bool m_challengeSent = false;
    QByteArray m_challengeAnswer;  // expected QRY digest; empty when none is due
    enum class PayloadUse { Ignore, ChallengeAnswer } m_payloadUse = PayloadUse::Ignore;
    QByteArray m_payloadTrid;
};

}  // namespace quillon::devserver
