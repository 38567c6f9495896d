#include "tools/devserver/SwitchboardServer.h"

#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>

#include "tools/devserver/AccountStore.h"
#include "tools/devserver/EchoBot.h"
#include "tools/devserver/NotificationServer.h"
#include "tools/devserver/NotificationSession.h"
#include "tools/devserver/Switchboard.h"
#include "tools/devserver/SwitchboardConnection.h"
#include "tools/devserver/SwitchboardCookies.h"
#include "tools/devserver/WireText.h"

namespace quillon::devserver {

SwitchboardServer::SwitchboardServer(AccountStore& accounts, SwitchboardCookies& cookies,
                                     QObject* parent)
    : QObject(parent),
      m_server(new QTcpServer(this)),
      m_accounts(accounts),
      m_cookies(cookies),
      // Session ids look like the service's and differ from one run to the next,
      // so a client cannot confuse a conversation with one of an earlier run.
      m_nextSession(10000000 + QRandomGenerator::system()->bounded(80000000)) {
    connect(m_server, &QTcpServer::newConnection, this, &SwitchboardServer::acceptConnections);
}

SwitchboardServer::~SwitchboardServer() {
    // Rooms go first, so the connections destroyed after them leave no room
    // that would call back into a server being torn down.
    const QList<Switchboard*> rooms = m_rooms.values();
    m_rooms.clear();
    qDeleteAll(rooms);
}

bool SwitchboardServer::listen(const QHostAddress& address, quint16 port) {
    return m_server->listen(address, port);
}

quint16 SwitchboardServer::port() const {
    return m_server->serverPort();
}

QString SwitchboardServer::errorString() const {
    return m_server->errorString();
}

Switchboard* SwitchboardServer::openRoom() {
    const QByteArray sessionId = QByteArray::number(m_nextSession++);
    auto* room = new Switchboard(sessionId, this);
    room->onEmpty = [this](Switchboard* r) { closeRoom(r); };
    m_rooms.insert(sessionId, room);
    return room;
}

Switchboard* SwitchboardServer::findRoom(const QByteArray& sessionId) const {
    Switchboard* room = m_rooms.value(sessionId);
    return room && !room->isClosed() ? room : nullptr;
}

void SwitchboardServer::closeRoom(Switchboard* room) {
    // Its session id is never issued again, so the cookies of invitations
    // still pending for it can no longer get anyone in.
    m_rooms.remove(room->sessionId());
    room->deleteLater();
}

int SwitchboardServer::checkCall(const Switchboard& room, const SwitchboardMember& caller,
                                 const QString& callee) const {
    if (!AccountStore::isValidAccountName(callee))
        return 208;  // invalid user name
    if (room.contains(callee))
        return 215;  // already in the conversation
    const NotificationSession* callerSession =
        m_notification ? m_notification->sessionOf(caller.account()) : nullptr;
    // One who is hidden cannot invite: the invitee would see them online.
    if (callerSession && callerSession->status() == "HDN")
        return 913;
    if (m_notification && m_notification->isServerContact(callee))
        return 0;
    const Account* called = m_accounts.find(callee);
    const NotificationSession* calleeSession =
        m_notification ? m_notification->sessionOf(callee) : nullptr;
    // Offline, hidden, or not letting the caller see them: all look the same
    // to the caller, so that a block cannot be told from absence.
    if (!called || !calleeSession || !calleeSession->isVisible() ||
        !called->letsSee(caller.account()))
        return 217;
    return 0;
}

void SwitchboardServer::call(Switchboard& room, SwitchboardMember& caller, const QByteArray& trid,
                             const QString& callee) {
    if (const int error = checkCall(room, caller, callee); error != 0) {
        caller.deliverLine(QByteArray::number(error) + ' ' + trid);
        return;
    }
    caller.deliverLine("CAL " + trid + " RINGING " + room.sessionId());

    const Account* called = m_accounts.find(callee);
    if (m_notification->isServerContact(callee)) {
        // Our own contact needs no ringing: it comes in at once.
        room.join(new EchoBot(room, called->account, EncodeWireName(called->friendlyName)));
        return;
    }
    NotificationSession* session = m_notification->sessionOf(callee);
    const QByteArray cookie = m_cookies.issue(called->account, room.sessionId());
    session->sendLine("RNG " + room.sessionId() + ' ' + m_notification->switchboardAddress() +
                      " CKI " + cookie + ' ' + caller.account().toLatin1() + ' ' +
                      caller.wireName());
}

void SwitchboardServer::acceptConnections() {
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        auto* connection = new SwitchboardConnection(socket, ++m_connections, *this, this);
        connection->onClosed = [this](SwitchboardConnection* c) {
            m_open.removeAll(c);
            c->deleteLater();
        };
        m_open.append(connection);
    }
}

int SwitchboardServer::dropConnections(const QString& account, bool abort) {
    int dropped = 0;
    // Hanging up may close at once and change the list.
    const QList<QPointer<SwitchboardConnection>> open = m_open;
    for (const QPointer<SwitchboardConnection>& connection : open) {
        if (connection && !connection->isClosing() &&
            connection->account().compare(account, Qt::CaseInsensitive) == 0) {
            connection->hangUp(abort);
            ++dropped;
        }
    }
    return dropped;
}

QByteArray SwitchboardServer::controlHelp() {
    return "  sb-drop <account> [abort]  hang up every switchboard connection of the account at\n"
           "                    once; with abort, answers not yet sent are lost as well\n";
}

QByteArray SwitchboardServer::control(const QByteArray& line) {
    const QList<QByteArray> words = SplitWords(line);
    if (words.value(0) != "sb-drop")
        return {};
    const bool abort = words.size() == 3 && words[2] == "abort";
    if (words.size() != 2 && !abort)
        return "ERR " + line + ": expected sb-drop <account> [abort]";
    if (dropConnections(QString::fromLatin1(words[1]), abort) == 0)
        return "ERR " + line + ": no switchboard connection";
    return "OK " + line;
}

}  // namespace quillon::devserver
