/*
 * A SOCKS5 or HTTP CONNECT proxy on localhost for tests, which records each target a client asks
 * for and counts the tunnels it opens. OnConnection takes each accepted socket out of the server's
 * ownership and hands it to a Relay kept in m_relays. The Relay buffers client bytes in pending,
 * runs the handshake for the proxy's kind as a small step machine, and copies bytes both ways once
 * the socket made by Open connects. The mode decides whether credentials are required or every
 * request is refused, and AskedForPort counts recorded targets by port.
 */
#include "tests/support/LoopbackProxy.h"

#include <QHostAddress>
#include <QNetworkProxy>
#include <QTcpSocket>
#include <QtEndian>

namespace quillon::test {

// One client: the handshake, then bytes both ways until either side closes.
struct LoopbackProxy::Relay {
    // Both handlers use the client socket as context, so they stop firing when the socket is
    // destroyed along with the Relay.
    Relay(LoopbackProxy& proxy, QTcpSocket* client) : proxy(proxy), client(client) {
        QObject::connect(client, &QTcpSocket::readyRead, client, [this] { OnClientBytes(); });
        QObject::connect(client, &QTcpSocket::disconnected, client, [this] { Close(); });
    }
    ~Relay() {
        // Closing sockets report it: nobody listens any more.
        if (server)
            server->disconnect();
        client->disconnect();
    }

    LoopbackProxy& proxy;
    std::unique_ptr<QTcpSocket> client;
    std::unique_ptr<QTcpSocket> server;
    QByteArray pending;  // handshake bytes not yet understood
    // Set once the target connects; from then on client bytes skip the handshake.
    bool relaying = false;
    bool authenticated = false;
    // Waiting means a request has been answered or is being opened. Bytes arriving after that stay
    // in pending and go to the target on connect.
    enum class Step { Greeting, Credentials, Request, Waiting } step = Step::Greeting;

    void Close() {
        if (client)
            client->disconnectFromHost();
        if (server)
            server->disconnectFromHost();
    }

    void OnClientBytes() {
        if (relaying) {
            // relaying is only set after server was made, so server is not null here.
            server->write(client->readAll());
            return;
        }
        pending += client->readAll();
        if (proxy.m_kind == Kind::Http)
            HttpHandshake();
        else
            SocksHandshake();
    }

    void SocksHandshake() {
        for (;;) {
            // A reference, so each later case sees what earlier cases removed from pending.
            const QByteArray& p = pending;
            switch (step) {
                case Step::Greeting: {
                    // Returns to wait for more bytes until the count byte and all the methods it
                    // announces have arrived.
                    if (p.size() < 2 || p.size() < 2 + quint8(p[1]))
                        return;
                    const QByteArray methods = p.mid(2, quint8(p[1]));
                    pending.remove(0, 2 + methods.size());
                    // In credentials mode, method 2 must be among those offered, and choosing it
                    // moves on to the username and password message.
                    if (proxy.m_mode == Mode::Credentials) {
                        if (!methods.contains('\x02'))
                            return Answer(QByteArray("\x05\xFF", 2), true);
                        step = Step::Credentials;
                        Answer(QByteArray("\x05\x02", 2));
                    } else {
                        step = Step::Request;
                        Answer(QByteArray("\x05\x00", 2));
                    }
                    break;
                }
                case Step::Credentials: {
                    if (p.size() < 2)
                        return;
                    const int userLength = quint8(p[1]);
                    // The password length byte follows the username, so the buffer is checked to
                    // reach it before it is read.
                    if (p.size() < 3 + userLength ||
                        p.size() < 3 + userLength + quint8(p[2 + userLength]))
                        return;
                    const QByteArray user = p.mid(2, userLength);
                    const int passwordLength = quint8(p[2 + userLength]);
                    const QByteArray password = p.mid(3 + userLength, passwordLength);
                    pending.remove(0, 3 + userLength + passwordLength);
                    // Compared with the proxy's user and password fields; a mismatch is answered
                    // and the connection closed.
                    if (user != proxy.user || password != proxy.password)
                        return Answer(QByteArray("\x01\x01", 2), true);
                    step = Step::Request;
                    Answer(QByteArray("\x01\x00", 2));
                    break;
                }
                case Step::Request: {
                    if (p.size() < 5)
                        return;
                    QString host;
                    qsizetype at = 4;
                    // Type 1 carries four address bytes and type 3 a name prefixed by its length,
                    // each followed by a two-byte big-endian port. For a 9-byte name the port
                    // starts at 5 + 9 = 14, and the request is 16 bytes.
                    if (p[3] == '\x01') {
                        // 4 header bytes, 4 address bytes and 2 port bytes make 10.
                        if (p.size() < 10)
                            return;
                        host = QHostAddress(qFromBigEndian<quint32>(p.constData() + 4)).toString();
                        at = 8;
                    } else if (p[3] == '\x03') {
                        if (p.size() < 5 + quint8(p[4]) + 2)
                            return;
                        host = QString::fromLatin1(p.mid(5, quint8(p[4])));
                        at = 5 + quint8(p[4]);
                    } else {
                        return Answer(QByteArray("\x05\x08\x00\x01\0\0\0\0\0\0", 10), true);
                    }
                    const quint16 port = qFromBigEndian<quint16>(p.constData() + at);
                    pending.remove(0, at + 2);
                    step = Step::Waiting;
                    // Recorded before the refuse check, so refused targets are counted too.
                    proxy.m_asked << QStringLiteral("%1:%2").arg(host).arg(port);
                    if (proxy.m_mode == Mode::Refuse)
                        return Answer(QByteArray("\x05\x02\x00\x01\0\0\0\0\0\0", 10), true);
                    // Open sends the first reply when the target connects and the second on a
                    // connection error.
                    return Open(host, port, QByteArray("\x05\x00\x00\x01\x7f\0\0\x01\0\0", 10),
                                QByteArray("\x05\x05\x00\x01\0\0\0\0\0\0", 10));
                }
                // Further bytes wait in pending until the target connects.
                case Step::Waiting:
                    return;
            }
        }
    }

    // A 407 keeps the connection, as real proxies do: the client may ask
    // again on it with its credentials.
    void HttpHandshake() {
        // Each pass takes one request head, up to and including its blank line.
        while (step != Step::Waiting) {
            const qsizetype end = pending.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QByteArray head = pending.left(end);
            pending.remove(0, end + 4);
            const QList<QByteArray> lines = head.split('\n');
            const QList<QByteArray> words = lines.value(0).trimmed().split(' ');
            if (words.size() != 3 || words[0] != "CONNECT") {
                step = Step::Waiting;
                return Answer("HTTP/1.1 400 Bad Request\r\n\r\n", true);
            }
            const QByteArray authority = words[1];
            // Splitting at the last colon keeps IPv6 hosts whole: [::1]:443 gives host ::1 and
            // port 443.
            const qsizetype colon = authority.lastIndexOf(':');
            QString host = QString::fromLatin1(authority.left(colon));
            if (host.startsWith(u'[') && host.endsWith(u']'))
                host = host.mid(1, host.size() - 2);
            // toUShort gives 0 when the port is not a number.
            const quint16 port = authority.mid(colon + 1).toUShort();
            if (proxy.m_mode == Mode::Refuse) {
                proxy.m_asked << QStringLiteral("%1:%2").arg(host).arg(port);
                step = Step::Waiting;
                return Answer("HTTP/1.1 403 Forbidden\r\n\r\n", true);
            }
            if (proxy.m_mode == Mode::Credentials) {
                // The whole header line is compared without regard to case or surrounding
                // whitespace.
                const QByteArray expected =
                    "proxy-authorization: basic " + (proxy.user + ':' + proxy.password).toBase64();
                bool found = false;
                for (const QByteArray& line : lines)
                    found = found || line.trimmed().toLower() == expected.toLower();
                if (!found) {
                    Answer(
                        "HTTP/1.1 407 Proxy Authentication Required\r\n"
                        "Proxy-Authenticate: Basic realm=\"test\"\r\nContent-Length: 0\r\n\r\n");
                    // The rejected head is already removed, so the loop goes on to the client's
                    // next request on the same connection.
                    continue;
                }
            }
            // A request turned away for missing credentials is never recorded.
            proxy.m_asked << QStringLiteral("%1:%2").arg(host).arg(port);
            step = Step::Waiting;
            Open(host, port, "HTTP/1.1 200 Connection established\r\n\r\n",
                 "HTTP/1.1 502 Bad Gateway\r\n\r\n");
        }
    }

    void Answer(const QByteArray& bytes, bool thenClose = false) {
        client->write(bytes);
        if (thenClose)
            client->disconnectFromHost();
    }

    void Open(const QString& host, quint16 port, QByteArray success, QByteArray failure) {
        server = std::make_unique<QTcpSocket>();
        // NoProxy keeps the outgoing connection direct even when the application has a proxy set.
        server->setProxy(QNetworkProxy::NoProxy);
        // The success reply goes out only on connect, and client bytes that followed the request
        // are forwarded then.
        QObject::connect(server.get(), &QTcpSocket::connected, server.get(), [this, success] {
            ++proxy.m_carried;
            relaying = true;
            client->write(success);
            if (!pending.isEmpty())
                server->write(std::exchange(pending, QByteArray()));
        });
        QObject::connect(server.get(), &QTcpSocket::errorOccurred, server.get(),
                         [this, failure](QAbstractSocket::SocketError) {
                             // Before relaying, the client gets the failure reply; after that, it
                             // is only disconnected.
                             if (!relaying)
                                 Answer(failure, true);
                             else
                                 client->disconnectFromHost();
                         });
        QObject::connect(server.get(), &QTcpSocket::readyRead, server.get(),
                         [this] { client->write(server->readAll()); });
        QObject::connect(server.get(), &QTcpSocket::disconnected, server.get(),
                         [this] { client->disconnectFromHost(); });
        server->connectToHost(host, port);
    }
};

LoopbackProxy::LoopbackProxy(Kind kind, Mode mode) : m_kind(kind), m_mode(mode) {
    // NoProxy makes the listener open locally even when an application proxy is set.
    m_server.setProxy(QNetworkProxy::NoProxy);
    connect(&m_server, &QTcpServer::newConnection, this, &LoopbackProxy::OnConnection);
    // With no port given, the system picks a free one, which Url reports through Port.
    m_server.listen(QHostAddress::LocalHost);
}

LoopbackProxy::~LoopbackProxy() = default;

QString LoopbackProxy::Url() const {
    return QStringLiteral("%1://127.0.0.1:%2")
        .arg(m_kind == Kind::Socks5 ? QStringLiteral("socks5") : QStringLiteral("http"))
        .arg(Port());
}

int LoopbackProxy::AskedForPort(quint16 port) const {
    const QString suffix = QStringLiteral(":%1").arg(port);
    return int(std::count_if(m_asked.begin(), m_asked.end(),
                             [&](const QString& asked) { return asked.endsWith(suffix); }));
}

void LoopbackProxy::OnConnection() {
    // One signal can cover several waiting connections, so all of them are taken.
    while (QTcpSocket* client = m_server.nextPendingConnection()) {
        // With the server's parent removed, the Relay's unique_ptr is the socket's only owner.
        client->setParent(nullptr);
        m_relays.push_back(std::make_unique<Relay>(*this, client));
    }
}

}  // namespace quillon::test
