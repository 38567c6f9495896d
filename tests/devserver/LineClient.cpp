/*
 * Provides a blocking protocol client for tests, built on a QTcpSocket driven through WaitUntil.
 * Every read first pulls whatever the socket has into m_buffer, and m_start marks how much of it
 * has been consumed, so lines and byte runs come out of the same stream in order. Reads give up
 * early once the server disconnects, and a null result tells a timeout or close apart from an
 * empty line.
 */
#include "tests/devserver/LineClient.h"

#include <QHostAddress>

#include "tests/support/TestUtil.h"

namespace quillon::test {

LineClient::LineClient() {
    // Read eagerly so that lines sent just before a close are not lost with it.
    QObject::connect(&m_socket, &QTcpSocket::readyRead, &m_socket, [this] { take(); });
}

bool LineClient::connectTo(quint16 port, int timeoutMs) {
    m_socket.connectToHost(QHostAddress::LocalHost, port);
    return WaitUntil([&] { return m_socket.state() == QAbstractSocket::ConnectedState; },
                     timeoutMs);
}

void LineClient::send(const QByteArray& bytes) {
    m_socket.write(bytes);
    m_socket.flush();
}

void LineClient::take() {
    m_buffer += m_socket.readAll();
}

// Consumed bytes are only cut from the front when more than 64 KiB have been read and they make up
// over half the buffer; for example, m_start 70000 in a 100000-byte buffer compacts, but m_start
// 70000 in a 200000-byte buffer does not.
void LineClient::consume(qsizetype length) {
    m_start += length;
    if (m_start > 64 * 1024 && m_start * 2 > m_buffer.size()) {
        m_buffer.remove(0, m_start);
        m_start = 0;
    }
}

QByteArray LineClient::readLine(int timeoutMs) {
    auto ready = [&] {
        take();
        // A closed connection also ends the wait, so a read after disconnect returns at once
        // instead of taking the whole timeout.
        return m_buffer.indexOf('\n', m_start) >= 0 ||
               m_socket.state() == QAbstractSocket::UnconnectedState;
    };
    if (!WaitUntil(ready, timeoutMs))
        return {};
    const qsizetype end = m_buffer.indexOf('\n', m_start);
    if (end < 0)
        return {};
    QByteArray line = m_buffer.mid(m_start, end - m_start);
    consume(end + 1 - m_start);
    if (line.endsWith('\r'))
        line.chop(1);
    // An empty line comes back as an empty but non-null array, because null means no line came.
    return line.isNull() ? QByteArray("") : line;
}

QByteArray LineClient::readBytes(qsizetype length, int timeoutMs) {
    auto available = [&] { return m_buffer.size() - m_start; };
    const bool complete = WaitUntil(
        [&] {
            take();
            // As in readLine, a disconnect ends the wait, and then too few buffered bytes give a
            // null result.
            return available() >= length || m_socket.state() == QAbstractSocket::UnconnectedState;
        },
        timeoutMs);
    if (!complete || available() < length)
        return {};
    QByteArray bytes = m_buffer.mid(m_start, length);
    consume(length);
    return bytes;
}

QList<QByteArray> LineClient::readLinesUntil(const QByteArray& prefix, int timeoutMs) {
    QList<QByteArray> lines;
    for (;;) {
        const QByteArray line = readLine(timeoutMs);
        // A timeout or close ends the list without the prefix line, so callers get the partial
        // lines.
        if (line.isNull())
            return lines;
        lines.append(line);
        if (line.startsWith(prefix))
            return lines;
    }
}

bool LineClient::waitClosed(int timeoutMs) {
    return WaitUntil(
        [&] {
            // Keeps draining while waiting, so lines the server sent before closing can still be
            // read afterwards.
            take();
            return m_socket.state() == QAbstractSocket::UnconnectedState;
        },
        timeoutMs);
}

}  // namespace quillon::test
