#include "tests/devserver/LineClient.h"

#include <QHostAddress>

#include "tests/support/TestUtil.h"

namespace quillon::test {

LineClient::LineClient() {
    // Read eagerly so that lines sent just before a close are not lost with it.
    QObject::connect(&m_socket, &QTcpSocket::readyRead, &m_socket,
                     [this] { m_buffer += m_socket.readAll(); });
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

QByteArray LineClient::readLine(int timeoutMs) {
    auto take = [&] {
        m_buffer += m_socket.readAll();
        return m_buffer.contains('\n') || m_socket.state() == QAbstractSocket::UnconnectedState;
    };
    if (!WaitUntil(take, timeoutMs) || !m_buffer.contains('\n'))
        return {};
    const qsizetype end = m_buffer.indexOf('\n');
    QByteArray line = m_buffer.left(end);
    m_buffer.remove(0, end + 1);
    if (line.endsWith('\r'))
        line.chop(1);
    return line.isNull() ? QByteArray("") : line;
}

QList<QByteArray> LineClient::readLinesUntil(const QByteArray& prefix, int timeoutMs) {
    QList<QByteArray> lines;
    for (;;) {
        const QByteArray line = readLine(timeoutMs);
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
            m_buffer += m_socket.readAll();
            return m_socket.state() == QAbstractSocket::UnconnectedState;
        },
        timeoutMs);
}

}  // namespace quillon::test
