#include "tools/devserver/LineConnection.h"

#include <QTcpSocket>
#include <QTimer>
#include <cstdio>

#include "tools/devserver/WireText.h"

namespace quillon::devserver {

LineConnection::LineConnection(QTcpSocket* socket, const QByteArray& traceTag, QObject* parent)
    : QObject(parent), m_socket(socket), m_traceTag(traceTag) {
    m_socket->setParent(this);
    // Bounded, so a peer that floods us is held back by TCP rather than by our memory.
    m_socket->setReadBufferSize(kReadBufferSize);
    connect(m_socket, &QTcpSocket::readyRead, this, &LineConnection::readInput);
    connect(m_socket, &QTcpSocket::disconnected, this, &LineConnection::handleDisconnected);
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        if (m_socket->state() != QAbstractSocket::ConnectedState)
            handleDisconnected();
    });
    trace('+', m_socket->peerAddress().toString().toUtf8() + ':' +
                   QByteArray::number(m_socket->peerPort()));
}

LineConnection::~LineConnection() {
    // The socket is our child; stop its signals from reaching a half-destroyed object.
    m_socket->disconnect(this);
}

void LineConnection::sendLine(const QByteArray& line) {
    if (m_closing)
        return;
    trace('>', line);
    sendRaw(line + "\r\n");
}

void LineConnection::sendLines(const QList<QByteArray>& lines) {
    if (m_closing || lines.isEmpty())
        return;
    qsizetype size = 0;
    for (const QByteArray& line : lines)
        size += line.size() + 2;
    QByteArray bytes;
    bytes.reserve(size);
    QByteArray traced;
    traced.reserve(size + lines.size() * (m_traceTag.size() + 3));
    for (const QByteArray& line : lines) {
        bytes += line;
        bytes += "\r\n";
        traced += m_traceTag + "> " + Printable(line) + '\n';
    }
    std::fwrite(traced.constData(), 1, static_cast<size_t>(traced.size()), stderr);
    std::fflush(stderr);
    sendRaw(bytes);
}

void LineConnection::sendPayload(const QByteArray& line, const QByteArray& payload) {
    if (m_closing)
        return;
    trace('>', line);
    trace('>', payload);
    sendRaw(line + "\r\n" + payload);
}

void LineConnection::sendRaw(const QByteArray& bytes) {
    if (m_closing)
        return;
    // Checked before writing, so a single large reply is fine but a peer that
    // leaves earlier output unread cannot make us queue without bound.
    if (m_socket->bytesToWrite() > kMaxPendingOutput) {
        trace('!', "peer does not read; dropping the connection");
        m_closing = true;
        m_socket->abort();
        handleDisconnected();
        return;
    }
    m_socket->write(bytes);
}

QHostAddress LineConnection::peerAddress() const {
    return m_socket->peerAddress();
}

quint16 LineConnection::peerPort() const {
    return m_socket->peerPort();
}

void LineConnection::close() {
    if (m_closing)
        return;
    m_closing = true;
    trace('-', "closing");
    m_socket->disconnectFromHost();
    if (m_socket->state() == QAbstractSocket::UnconnectedState) {
        handleDisconnected();
        return;
    }
    // A peer that reads nothing would keep the connection half-closed forever.
    QTimer::singleShot(kCloseTimeoutMs, this, [this] {
        if (!m_closedReported)
            m_socket->abort();
        handleDisconnected();
    });
}

void LineConnection::abort() {
    if (m_closedReported)
        return;
    m_closing = true;
    trace('-', "aborting");
    m_socket->abort();
    handleDisconnected();
}

void LineConnection::readInput() {
    while (!m_closing && m_socket->bytesAvailable() > 0) {
        // Read in bounded pieces so an overlong line is noticed before it is all buffered.
        m_framer.append(m_socket->read(16 * 1024));
        QByteArray item;
        for (;;) {
            if (m_closing)
                return;
            const LineFramer::Result result = m_framer.next(&item);
            if (result == LineFramer::Result::NeedMore)
                break;
            if (result == LineFramer::Result::Overlong) {
                trace('!', "line longer than " + QByteArray::number(kMaxLineLength) + " bytes");
                close();  // the replies to the lines before it still go out
                return;
            }
            if (result == LineFramer::Result::Payload) {
                trace('<', "[payload of " + QByteArray::number(item.size()) + " bytes]");
                if (onPayload)
                    onPayload(item);
                continue;
            }
            if (item.isEmpty())
                continue;
            trace('<', item);
            if (onLine)
                onLine(item);
        }
    }
}

void LineConnection::handleDisconnected() {
    if (m_closedReported)
        return;
    m_closedReported = true;
    m_closing = true;
    trace('-', "closed");
    if (onClosed)
        onClosed();
}

void LineConnection::trace(char direction, const QByteArray& text) const {
    const QByteArray line = m_traceTag + direction + ' ' + Printable(text) + '\n';
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
    std::fflush(stderr);
}

}  // namespace quillon::devserver
