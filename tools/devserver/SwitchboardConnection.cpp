/*
 * Serves one client connection on the switchboard port, turning its command lines into work on one
 * Switchboard room. The client gets in either with USR, which opens a new room, or with ANS, which
 * joins an existing room by session id; both require a cookie that is redeemed once. Until then,
 * anything but USR, ANS or OUT drops the connection, and so does not logging in before the
 * timeout. After log-in, CAL goes to the server and MSG payloads are relayed to the room. Every
 * way out leaves the room first, so the others get BYE before the socket goes.
 */
#include "tools/devserver/SwitchboardConnection.h"

#include <QTcpSocket>
#include <QTimer>

#include "tools/devserver/AccountStore.h"
#include "tools/devserver/LineConnection.h"
#include "tools/devserver/Switchboard.h"
#include "tools/devserver/SwitchboardCookies.h"
#include "tools/devserver/SwitchboardServer.h"
#include "tools/devserver/WireText.h"

namespace quillon::devserver {

SwitchboardConnection::SwitchboardConnection(QTcpSocket* socket, int number,
                                             SwitchboardServer& server, QObject* parent)
    : QObject(parent),
      m_connection(new LineConnection(socket, "sb#" + QByteArray::number(number), this)),
      m_server(server) {
    m_connection->onLine = [this](const QByteArray& line) { handleLine(line); };
    m_connection->onPayload = [this](const QByteArray& payload) { handlePayload(payload); };
    m_connection->onClosed = [this] {
        // Leaving before onClosed lets the others hear BYE while this object is still whole.
        leaveRoom();
        if (onClosed)
            onClosed(this);
    };
    // Only an account name counts as signed in here; refuseLogin clears the name, so a refused
    // attempt still counts as not logged in.
    QTimer::singleShot(kLoginTimeoutMs, this, [this] {
        if (m_account.isEmpty())
            m_connection->close();
    });
}

SwitchboardConnection::~SwitchboardConnection() {
    // Leaving here keeps the room from holding a pointer to a deleted member.
    leaveRoom();
}

void SwitchboardConnection::deliverLine(const QByteArray& line) {
    m_connection->sendLine(line);
}

void SwitchboardConnection::deliverMessage(const SwitchboardMember&, const QByteArray& line,
                                           const QByteArray& payload) {
    m_connection->sendPayload(line, payload);
}

void SwitchboardConnection::handleLine(const QByteArray& line) {
    const QList<QByteArray> words = SplitWords(line);
    if (words.isEmpty())
        return;
    const QByteArray& command = words[0];
    if (command == "OUT") {
        drop();
        return;
    }
    // Every other command carries a transaction id.
    if (words.size() < 2 || !IsTransactionId(words[1])) {
        drop();
        return;
    }
    const QByteArray& trid = words[1];

    if (command == "USR" || command == "ANS") {
        // A second USR or ANS after log-in gets error 207 and keeps the current room.
        if (m_room) {
            m_connection->sendLine("207 " + trid);  // already logged in
            return;
        }
        if (command == "USR")
            handleUser(trid, words);
        else
            handleAnswer(trid, words);
        return;
    }
    if (!m_room) {
        // Nothing else means anything before log-in.
        drop();
        return;
    }
    if (command == "CAL") {
        if (words.size() != 3) {
            m_connection->sendLine("201 " + trid);  // invalid parameter
            return;
        }
        // The room and the reply are left to the server; this connection only checks that exactly
        // one account name was given.
        m_server.call(*m_room, *this, trid, QString::fromLatin1(words[2]));
    } else if (command == "MSG") {
        handleMessage(trid, words);
    } else {
        m_connection->sendLine("200 " + trid);  // unknown command
    }
}

bool SwitchboardConnection::becomeAccount(const QByteArray& word) {
    const QString name = QString::fromLatin1(word);
    const Account* known =
        AccountStore::isValidAccountName(name) ? m_server.accounts().find(name) : nullptr;
    if (!known)
        return false;
    m_account = known->account;
    m_wireName = EncodeWireName(known->friendlyName);
    return true;
}

void SwitchboardConnection::refuseLogin(const QByteArray& trid) {
    m_account.clear();
    m_wireName.clear();
    m_connection->sendLine("911 " + trid);
    drop();
}

void SwitchboardConnection::handleUser(const QByteArray& trid, const QList<QByteArray>& words) {
    // USR trid account cookie: the cookie of this account's XFR SB.
    if (words.size() != 4 || !becomeAccount(words[2]) ||
        !m_server.cookies().redeem(m_account, words[3])) {
        refuseLogin(trid);
        return;
    }
    // The reply goes out before the join; the new room has no one else, so join sends no JOI.
    m_connection->sendLine("USR " + trid + " OK " + m_account.toLatin1() + ' ' + m_wireName);
    m_room = m_server.openRoom();
    m_room->join(this);
}

void SwitchboardConnection::handleAnswer(const QByteArray& trid, const QList<QByteArray>& words) {
    // ANS trid account cookie sessionid: the cookie and session of an RNG to this account.
    if (words.size() != 5 || !becomeAccount(words[2])) {
        refuseLogin(trid);
        return;
    }
    Switchboard* room = m_server.findRoom(words[4]);
    // An account already in the room is refused, and the cookie is tied to this session id, so it
    // cannot open another room.
    if (!room || room->contains(m_account) ||
        !m_server.cookies().redeem(m_account, words[3], words[4])) {
        refuseLogin(trid);
        return;
    }
    QList<QByteArray> lines;
    const QList<SwitchboardMember*>& present = room->members();
    const QByteArray total = QByteArray::number(present.size());
    // With two present and trid 5, the lines read "IRO 5 1 2 ..." and "IRO 5 2 2 ...", in join
    // order.
    for (qsizetype i = 0; i < present.size(); ++i) {
        lines.append("IRO " + trid + ' ' + QByteArray::number(i + 1) + ' ' + total + ' ' +
                     present[i]->account().toLatin1() + ' ' + present[i]->wireName());
    }
    lines.append("ANS " + trid + " OK");
    m_connection->sendLines(lines);
    // If sending started a close, the client never joins, so the others never get a JOI for it.
    if (m_connection->isClosing())
        return;
    m_room = room;
    m_room->join(this);
}

void SwitchboardConnection::handleMessage(const QByteArray& trid, const QList<QByteArray>& words) {
    // MSG trid ack length; the payload follows.
    const QByteArray ack = words.value(2);
    const QByteArray lengthWord = words.value(3);
    // The ack must be one of N, U, A or D, and the length word must pass the transaction id check.
    if (words.size() != 4 || ack.size() != 1 || !QByteArray("NUAD").contains(ack[0]) ||
        !IsTransactionId(lengthWord)) {
        drop();
        return;
    }
    const qsizetype length = lengthWord.toLongLong();
    // The service does not answer an oversized message; it hangs up.
    if (length <= 0 || length > kMaxMessagePayload) {
        drop();
        return;
    }
    // Kept for handlePayload, which answers once the announced number of bytes has arrived.
    m_payloadTrid = trid;
    m_payloadAck = ack[0];
    m_connection->expectPayload(length);
}

void SwitchboardConnection::handlePayload(const QByteArray& payload) {
    // A payload that arrives after leaving the room is dropped without an answer.
    if (!m_room)
        return;
    const int reached = m_room->relay(*this, payload);
    switch (m_payloadAck) {
        case 'A':
            // With A the client hears ACK only if at least one other member got the message, NAK
            // otherwise; with D it always hears ACK.
            m_connection->sendLine((reached > 0 ? "ACK " : "NAK ") + m_payloadTrid);
            break;
        case 'D':
            m_connection->sendLine("ACK " + m_payloadTrid);
            break;
        default:  // N and U ask for no answer
            break;
    }
}

// Without abort this is the same as drop; with it the room is left and the connection is aborted
// instead of closed.
void SwitchboardConnection::hangUp(bool abort) {
    if (!abort) {
        drop();
        return;
    }
    leaveRoom();
    m_connection->abort();
}

bool SwitchboardConnection::isClosing() const {
    return m_connection->isClosing();
}

void SwitchboardConnection::drop() {
    // The room is left first, so the others get BYE before the connection closes.
    leaveRoom();
    m_connection->close();
}

void SwitchboardConnection::leaveRoom() {
    if (Switchboard* room = m_room) {
        // Cleared before calling leave, so a call that comes back here during the BYE deliveries
        // finds no room and does not leave twice.
        m_room = nullptr;
        room->leave(this);
    }
}

}  // namespace quillon::devserver
