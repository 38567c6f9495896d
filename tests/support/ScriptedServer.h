#pragma once

#include <QByteArray>
#include <QTcpServer>
#include <QTcpSocket>
#include <memory>
#include <vector>

namespace quillon::test {

// A loopback TCP peer whose side of the conversation the test writes by hand:
// it records what each accepted connection received and sends what it is told.
class ScriptedServer {
  public:
    ScriptedServer();
    ~ScriptedServer();

    quint16 port() const { return m_server.serverPort(); }

    // Waits for the n-th connection (0-based) to be accepted.
    bool waitForConnection(int index = 0, int timeoutMs = 5000);
    int connectionCount() const { return static_cast<int>(m_peers.size()); }

    // Everything connection `index` has received so far.
    QByteArray received(int index = 0) const;
    // Waits until connection `index` has received at least `bytes` bytes in all.
    bool waitForBytes(int index, qsizetype bytes, int timeoutMs = 5000);
    // Waits until what connection `index` received ends with `tail`.
    bool waitForTail(int index, const QByteArray& tail, int timeoutMs = 5000);

    void send(int index, const QByteArray& bytes);
    void close(int index);
    bool waitForDisconnect(int index, int timeoutMs = 5000);
    bool isConnected(int index) const;

  private:
    struct Peer {
        std::unique_ptr<QTcpSocket> socket;
        QByteArray received;
        bool disconnected = false;
    };
    QTcpServer m_server;
    std::vector<std::unique_ptr<Peer>> m_peers;
};

}  // namespace quillon::test
