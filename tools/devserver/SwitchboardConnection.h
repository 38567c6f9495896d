#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

#include "tools/devserver/SwitchboardMember.h"

class QTcpSocket;

namespace quillon::devserver {

class LineConnection;
class Switchboard;
class SwitchboardServer;

// One client on the switchboard: it logs in with USR (a new conversation) or
// ANS (joining one it was invited to), then calls others in, sends messages
// and leaves with OUT or by hanging up.
class SwitchboardConnection : public QObject, public SwitchboardMember {
  public:
    // The largest message payload a client may send; a longer one ends its connection.
    static constexpr qsizetype kMaxMessagePayload = 1664;
    // A connection that has not logged in by then is closed.
    static constexpr int kLoginTimeoutMs = 60 * 1000;

    SwitchboardConnection(QTcpSocket* socket, int number, SwitchboardServer& server,
                          QObject* parent = nullptr);
    ~SwitchboardConnection() override;

    // Told once the connection is gone, after it has left its room; the owner
    // deletes the connection later.
    std::function<void(SwitchboardConnection*)> onClosed;

    QString account() const override { return m_account; }
    QByteArray wireName() const override { return m_wireName; }
    void deliverLine(const QByteArray& line) override;
    void deliverMessage(const SwitchboardMember& sender, const QByteArray& line,
                        const QByteArray& payload) override;

    // Hangs up on the client at once, as a switchboard that fails would: the
    // others in the room are told it left. What was already answered still
    // goes out before the close, unless `abort`: then answers not yet handed
    // to the system are lost, as when the server dies.
    void hangUp(bool abort);
    bool isClosing() const;

  private:
    void handleLine(const QByteArray& line);
    void handlePayload(const QByteArray& payload);
    void handleUser(const QByteArray& trid, const QList<QByteArray>& words);
    void handleAnswer(const QByteArray& trid, const QList<QByteArray>& words);
    void handleMessage(const QByteArray& trid, const QList<QByteArray>& words);
    // Takes on the account's name as stored; false when there is no such account.
    bool becomeAccount(const QByteArray& word);
    void refuseLogin(const QByteArray& trid);  // 911, then close
    // Out of the room at once (the others are told now, not when the peer
    // has hung up), then close.
    void drop();
    void leaveRoom();

    LineConnection* m_connection;
    SwitchboardServer& m_server;
    QPointer<Switchboard> m_room;
    QString m_account;
    QByteArray m_wireName;
    QByteArray m_payloadTrid;
    char m_payloadAck = 'N';
};

}  // namespace quillon::devserver
