/*
 * Accepts loopback connections into peers that the test addresses by acceptance order; each peer
 * appends what arrives to its buffer and flags its disconnect, and the wait methods run the event
 * loop until one of these reaches the wanted state.
 */
#include "tests/support/ScriptedServer.h"

#include "tests/support/TestUtil.h"

namespace quillon::test {

ScriptedServer::ScriptedServer() {
    QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
        while (QTcpSocket* s = m_server.nextPendingConnection()) {
            auto peer = std::make_unique<Peer>();
            Peer* p = peer.get();
            // Unparented so the Peer's unique_ptr alone owns the socket; left as the server's
            // child, it would be deleted twice.
            s->setParent(nullptr);
            peer->socket.reset(s);
            // Capturing the Peer pointer is fine as the vector grows, because each Peer lives on
            // the heap.
            QObject::connect(s, &QTcpSocket::readyRead, s,
                             [p] { p->received += p->socket->readAll(); });
            QObject::connect(s, &QTcpSocket::disconnected, s, [p] { p->disconnected = true; });
            m_peers.push_back(std::move(peer));
        }
    });
    // Port 0 lets the system pick a free port, read back through port().
    m_server.listen(QHostAddress::LocalHost, 0);
}

ScriptedServer::~ScriptedServer() = default;

bool ScriptedServer::waitForConnection(int index, int timeoutMs) {
    return WaitUntil([&] { return connectionCount() > index; }, timeoutMs);
}

QByteArray ScriptedServer::received(int index) const {
    // An index not yet accepted yields an empty array, so waits on it keep polling.
    return index < connectionCount() ? m_peers[index]->received : QByteArray();
}

bool ScriptedServer::waitForBytes(int index, qsizetype bytes, int timeoutMs) {
    return WaitUntil([&] { return received(index).size() >= bytes; }, timeoutMs);
}

bool ScriptedServer::waitForTail(int index, const QByteArray& tail, int timeoutMs) {
    return WaitUntil([&] { return received(index).endsWith(tail); }, timeoutMs);
}

void ScriptedServer::send(int index, const QByteArray& bytes) {
    if (index < connectionCount()) {
        m_peers[index]->socket->write(bytes);
        m_peers[index]->socket->flush();
    }
}

void ScriptedServer::close(int index) {
    if (index < connectionCount())
        m_peers[index]->socket->disconnectFromHost();
}

bool ScriptedServer::waitForDisconnect(int index, int timeoutMs) {
    return WaitUntil([&] { return index < connectionCount() && m_peers[index]->disconnected; },
                     timeoutMs);
}

bool ScriptedServer::isConnected(int index) const {
    return index < connectionCount() && !m_peers[index]->disconnected;
}

}  // namespace quillon::test
