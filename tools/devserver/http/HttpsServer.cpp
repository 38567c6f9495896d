/*
 * Runs a small HTTP/1.1 server over TLS that hands each parsed request to one handler function and
 * writes back its reply. Private keeps one Connection per socket in a map: accept registers
 * sockets with an idle timer, serve buffers input, cuts it into requests, skips their bodies and
 * answers them in order, reply and refuse write the answers, and drop forgets a socket once it
 * disconnects. Fixed limits on head size, header count, body length, unsent output, connection
 * count and idle time bound what one client can hold.
 */
#include "tools/devserver/http/HttpsServer.h"

#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>
#include <QTimer>
#include <exception>
#include <unordered_map>

namespace quillon::devserver {

namespace {

// Limits that keep a careless or hostile client from holding memory or
// connections for ever.
constexpr qsizetype kMaxHeaderBytes = 16 * 1024;
// Counts header lines only; ParseHead allows the request line on top of these.
constexpr int kMaxHeaderLines = 100;
constexpr qint64 kMaxBodyBytes = 1024 * 1024;
// Output queued but not yet sent; past this, serve takes the client for one that never reads and
// aborts it.
constexpr qint64 kMaxUnsentBytes = 4 * 1024 * 1024;
constexpr size_t kMaxConnections = 64;
constexpr int kIdleTimeoutMs = 30000;
constexpr int kHandshakeTimeoutMs = 10000;

// After an error answer, up to this many further input bytes are discarded within kLingerMs before
// the socket is aborted.
constexpr qint64 kMaxLingerBytes = 1024 * 1024;
constexpr int kLingerMs = 2000;

// One accepted socket's state, kept in Private::connections until drop erases it.
struct Connection {
    QByteArray buffer;
    qint64 bodyLeft = 0;  // bytes of a request body still to be skipped
    // Cleared once an answer carries Connection: close; from then on serve only discards input.
    bool keepAlive = true;
    qint64 lingerLeft = 0;   // input still swallowed after an error reply
    QTimer* idle = nullptr;  // child of the socket
};

bool HasLineBreak(const QByteArray& text) {
    return text.contains('\r') || text.contains('\n');
}

// Content-Length always comes from the real body and Connection from keepAlive, so the handler
// cannot break framing; a reason holding a line break is replaced by a fixed word.
QByteArray Serialize(const HttpReply& reply, bool keepAlive) {
    QByteArray reason = reply.reason;
    if (HasLineBreak(reason))
        reason = "Reply";
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reason + "\r\n";
    for (const auto& [name, value] : reply.headers) {
        // Framing headers are ours to write; a line break would split the reply.
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0 ||
            name.compare("Connection", Qt::CaseInsensitive) == 0 || HasLineBreak(name) ||
            HasLineBreak(value))
            continue;
        out += name + ": " + value + "\r\n";
    }
    out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    if (!keepAlive)
        out += "Connection: close\r\n";
    out += "\r\n";
    out += reply.body;
    return out;
}

// The body is the reason plus a newline: 400 "Bad Request" sends a 12-byte body.
HttpReply ErrorReply(int status, const QByteArray& reason) {
    HttpReply reply;
    reply.status = status;
    reply.reason = reason;
    reply.body = reason + '\n';
    return reply;
}

// Where the header block ends (the index after its blank line), or -1.
qsizetype HeaderEnd(const QByteArray& buffer) {
    const qsizetype crlf = buffer.indexOf("\r\n\r\n");
    const qsizetype lf = buffer.indexOf("\n\n");
    // When both forms occur, the earlier blank line wins: "GET / HTTP/1.1\r\n\r\n" has crlf 14 and
    // no bare "\n\n", so the head ends at 18.
    if (crlf >= 0 && (lf < 0 || crlf + 2 <= lf))
        return crlf + 4;
    return lf >= 0 ? lf + 2 : -1;
}

enum class Parse { Ok, Bad, TooLarge, NotImplemented };

Parse ParseHead(const QByteArray& head, HttpRequest& request, qint64& bodyLength, bool& keepAlive) {
    // Splitting on LF and chopping a trailing CR makes CRLF and bare-LF heads parse alike; the
    // empty lines left by the terminator are removed next.
    QList<QByteArray> lines = head.split('\n');
    for (QByteArray& line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    // An empty head is Bad; more than kMaxHeaderLines header lines after the request line is
    // TooLarge.
    if (lines.isEmpty() || lines.size() > kMaxHeaderLines + 1)
        return lines.isEmpty() ? Parse::Bad : Parse::TooLarge;

    const QList<QByteArray> parts = lines.first().split(' ');
    // Split on single blanks, so "GET  / HTTP/1.1" gives four parts and is Bad; any version other
    // than HTTP/1.x is Bad too.
    if (parts.size() != 3 || parts[0].isEmpty() || parts[1].isEmpty() ||
        !parts[2].startsWith("HTTP/1."))
        return Parse::Bad;
    request.method = parts[0];
    request.target = parts[1];
    const bool http10 = parts[2] == "HTTP/1.0";

    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        const qsizetype colon = line.indexOf(':');
        // A name must be non-empty and free of blanks, so a folded continuation line, starting
        // with whitespace or without a colon, is Bad.
        if (colon <= 0 || line.first(colon).contains(' ') || line.first(colon).contains('\t'))
            return Parse::Bad;
        request.headers.append({line.first(colon), line.sliced(colon + 1).trimmed()});
    }

    // Any Transfer-Encoding, chunked included, gets 501, since bodies are skipped only by
    // Content-Length.
    if (!request.header("Transfer-Encoding").isEmpty())
        return Parse::NotImplemented;
    bodyLength = 0;
    const QByteArray length = request.header("Content-Length");
    if (!length.isEmpty()) {
        bool ok = false;
        // Text such as "abc" or "-1" is Bad; a value over 1 MiB is TooLarge.
        bodyLength = length.toLongLong(&ok);
        if (!ok || bodyLength < 0)
            return Parse::Bad;
        if (bodyLength > kMaxBodyBytes)
            return Parse::TooLarge;
    }
    const QByteArray connection = request.header("Connection").toLower();
    // HTTP/1.0 closes unless keep-alive is asked for; any other 1.x stays open unless close is
    // named.
    keepAlive = http10 ? connection.contains("keep-alive") : !connection.contains("close");
    return Parse::Ok;
}

}  // namespace

// Returns the first match case-insensitively, or empty, so an absent header and an empty-valued
// one look the same.
QByteArray HttpRequest::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return QByteArray();
}

struct HttpsServer::Private {
    Handler handler;
    std::unique_ptr<QSslServer> server;
    std::unordered_map<QSslSocket*, Connection> connections;

    void accept();
    void serve(QSslSocket* socket);
    void reply(QSslSocket* socket, const HttpReply& reply, bool keepAlive);
    void refuse(QSslSocket* socket, int status, const QByteArray& reason);
    void drop(QSslSocket* socket);
};

void HttpsServer::Private::accept() {
    while (server->hasPendingConnections()) {
        auto* socket = qobject_cast<QSslSocket*>(server->nextPendingConnection());
        if (!socket)
            continue;
        // Over the limit the new socket is aborted without any answer.
        if (connections.size() >= kMaxConnections) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        Connection& connection = connections[socket];
        // The timer is a child of the socket, so it goes when the socket is deleted.
        connection.idle = new QTimer(socket);
        connection.idle->setSingleShot(true);
        connection.idle->setInterval(kIdleTimeoutMs);
        QObject::connect(connection.idle, &QTimer::timeout, socket, [socket] { socket->abort(); });
        QObject::connect(socket, &QSslSocket::readyRead, socket, [this, socket] { serve(socket); });
        QObject::connect(socket, &QSslSocket::disconnected, socket,
                         [this, socket] { drop(socket); });
        connection.idle->start();
        // A socket already gone is dropped at once, and data that arrived before readyRead was
        // connected is served now rather than waiting for more input.
        if (socket->state() != QAbstractSocket::ConnectedState)
            drop(socket);
        else if (socket->bytesAvailable() > 0)
            serve(socket);
    }
}

void HttpsServer::Private::drop(QSslSocket* socket) {
    // Erasing first makes drop run once per socket; a later call for the same socket returns here.
    if (connections.erase(socket) == 0)
        return;
    // Cuts every connection of the socket's signals, so nothing it emits before deletion reaches
    // serve or drop.
    socket->disconnect();
    socket->deleteLater();
}

void HttpsServer::Private::reply(QSslSocket* socket, const HttpReply& reply, bool keepAlive) {
    socket->write(Serialize(reply, keepAlive));
    if (!keepAlive) {
        // Later input reaches serve's discarding branch; disconnectFromHost closes only after
        // queued output is written.
        connections[socket].keepAlive = false;
        socket->disconnectFromHost();  // after what is queued has been written
    }
}

// An error can be answered while the client is still sending. Closing at once
// would make the kernel reset the connection and the client might never read
// the answer, so the rest of its input is swallowed for a short while first.
void HttpsServer::Private::refuse(QSslSocket* socket, int status, const QByteArray& reason) {
    // The buffer is cleared so no request pipelined behind the bad one is answered; the idle
    // timer, restarted at kLingerMs, aborts the socket when the linger ends.
    Connection& connection = connections[socket];
    connection.keepAlive = false;
    connection.lingerLeft = kMaxLingerBytes;
    connection.buffer.clear();
    connection.idle->start(kLingerMs);
    socket->write(Serialize(ErrorReply(status, reason), false));
}

void HttpsServer::Private::serve(QSslSocket* socket) {
    auto found = connections.find(socket);
    if (found == connections.end())
        return;
    Connection& connection = found->second;
    if (!connection.keepAlive) {
        // The connection is closing; nothing more is answered.
        connection.lingerLeft -= socket->readAll().size();
        if (connection.lingerLeft < 0)
            socket->abort();
        return;
    }
    connection.buffer += socket->readAll();
    // Restarted on every read, so the 30 s limit counts from the last input, not from accept.
    connection.idle->start();

    for (;;) {
        // The previous request's body is discarded, never given to the handler; when the buffer
        // runs out, the rest is skipped on later reads.
        if (connection.bodyLeft > 0) {
            const qint64 skip = qMin<qint64>(connection.bodyLeft, connection.buffer.size());
            connection.buffer.remove(0, skip);
            connection.bodyLeft -= skip;
            if (connection.bodyLeft > 0)
                return;
        }
        const qsizetype end = HeaderEnd(connection.buffer);
        // A head ending past 16 KiB, or no end within more than 16 KiB, gets 431; a short
        // incomplete head just waits for more input.
        if (end < 0 || end > kMaxHeaderBytes) {
            if (end > kMaxHeaderBytes || connection.buffer.size() > kMaxHeaderBytes)
                refuse(socket, 431, "Request Header Fields Too Large");
            return;
        }
        const QByteArray head = connection.buffer.first(end);
        connection.buffer.remove(0, end);

        HttpRequest request;
        qint64 bodyLength = 0;
        bool keepAlive = false;
        switch (ParseHead(head, request, bodyLength, keepAlive)) {
            case Parse::Bad:
                refuse(socket, 400, "Bad Request");
                return;
            case Parse::TooLarge:
                refuse(socket, 431, "Request Too Large");
                return;
            case Parse::NotImplemented:
                refuse(socket, 501, "Not Implemented");
                return;
            case Parse::Ok:
                break;
        }
        // Set before the handler runs, so the next pass of the loop skips this request's body.
        connection.bodyLeft = bodyLength;

        HttpReply answer;
        // A handler exception becomes a 500 answer rather than leaving the request unanswered;
        // keepAlive is still honoured.
        try {
            answer = handler(request);
        } catch (const std::exception&) {
            answer = ErrorReply(500, "Internal Server Error");
        }
        reply(socket, answer, keepAlive);
        if (!keepAlive)
            return;  // the socket may already be gone from the table
        // Checked after every answer, so a pipelined burst stops once more than 4 MiB of output
        // waits unsent.
        if (socket->bytesToWrite() > kMaxUnsentBytes) {
            // A client that sends requests but never reads the answers.
            socket->abort();
            return;
        }
    }
}

HttpsServer::HttpsServer(const QSslCertificate& certificate, const QSslKey& key, Handler handler,
                         QObject* parent)
    : QObject(parent), d(std::make_unique<Private>()) {
    d->handler = std::move(handler);
    d->server = std::make_unique<QSslServer>();
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(certificate);
    configuration.setPrivateKey(key);
    // Clients are not asked for certificates, and only TLS 1.2 or later is offered.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    configuration.setProtocol(QSsl::TlsV1_2OrLater);
    d->server->setSslConfiguration(configuration);
    d->server->setHandshakeTimeout(kHandshakeTimeoutMs);
    // accept drains every pending connection on each signal.
    QObject::connect(d->server.get(), &QTcpServer::pendingConnectionAvailable, this,
                     [this] { d->accept(); });
}

HttpsServer::~HttpsServer() {
    // The sockets are the server's children; their last signals must not
    // reach a half-destroyed Private.
    d->server->disconnect(this);
    // Signals are cut before the map is cleared, so no serve or drop runs on the emptied map while
    // server.reset destroys the sockets.
    for (auto& [socket, connection] : d->connections)
        socket->disconnect();
    d->connections.clear();
    d->server.reset();
}

bool HttpsServer::listen(const QHostAddress& address, quint16 port) {
    return d->server->listen(address, port);
}

quint16 HttpsServer::port() const {
    return d->server->serverPort();
}

}  // namespace quillon::devserver
