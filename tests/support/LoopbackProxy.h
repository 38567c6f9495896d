#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <memory>
#include <vector>

namespace quillon::test {

// A SOCKS5 or HTTP CONNECT proxy on loopback, on the event loop of the thread
// that creates it. It relays every connection it agrees to, and counts what it
// was asked for and what it carried, so a test can tell that a connection went
// through it rather than around it.
class LoopbackProxy final : public QObject {
  public:
    enum class Kind { Socks5, Http };
    enum class Mode {
        Open,         // relays everyone
        Credentials,  // relays only with the user name and password below
        Refuse,       // refuses every connection asked for
    };

    explicit LoopbackProxy(Kind kind, Mode mode = Mode::Open);
    ~LoopbackProxy() override;

    QByteArray user = "proxyuser";
    QByteArray password = "proxy pass";

    quint16 Port() const { return m_server.serverPort(); }
    // "socks5://127.0.0.1:<port>" or "http://127.0.0.1:<port>".
    QString Url() const;
    // "host:port" of every connection asked for, in order (a request turned
    // away for want of credentials is not counted: the client asks again).
    const QStringList& Asked() const { return m_asked; }
    // How many of them were relayed; how many asked to one port.
    int Carried() const { return m_carried; }
    int AskedForPort(quint16 port) const;

  private:
    struct Relay;
    void OnConnection();

    Kind m_kind;
    Mode m_mode;
    QTcpServer m_server;
    QStringList m_asked;
    int m_carried = 0;
    std::vector<std::unique_ptr<Relay>> m_relays;
};

}  // namespace quillon::test
