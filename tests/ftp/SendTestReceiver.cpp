/*
 * Plays the receiving side of an MSNFTP transfer against the sender under test. Connect, Handshake
 * and RequestFile are meant to be called in that order. Until RequestFile, incoming bytes collect
 * in m_pending for WaitForLine to take as lines. After it, OnReadyRead parses them as blocks into
 * data, blockLengths and the flags that WaitForEnd polls. Pause stops reads so the bounded socket
 * buffer backs up onto the sender.
 */
#include "tests/ftp/SendTestReceiver.h"

#include "tests/support/TestUtil.h"

namespace quillon::test {

SendTestReceiver::SendTestReceiver() {
    // A bounded buffer lets Pause really stop reading from the kernel.
    m_socket.setReadBufferSize(64 * 1024);
    QObject::connect(&m_socket, &QTcpSocket::readyRead, &m_socket, [this] { OnReadyRead(); });
    QObject::connect(&m_socket, &QTcpSocket::disconnected, &m_socket,
                     [this] { disconnected = true; });
}

bool SendTestReceiver::Connect(quint16 port, int timeoutMs) {
    m_socket.connectToHost(QHostAddress::LocalHost, port);
    return WaitUntil([&] { return m_socket.state() == QAbstractSocket::ConnectedState; },
                     timeoutMs);
}

void SendTestReceiver::SendLine(const QByteArray& line) {
    m_socket.write(line + "\r\n");
    m_socket.flush();
}

bool SendTestReceiver::WaitForLine(QByteArray& line, int timeoutMs) {
    const bool got =
        WaitUntil([&] { return m_pending.contains("\r\n") || disconnected; }, timeoutMs);
    // The wait may end on a close with no complete line, so the terminator is looked up again
    // before taking it.
    const qsizetype end = m_pending.indexOf("\r\n");
    if (!got || end < 0)
        return false;
    line = m_pending.left(end);
    m_pending.remove(0, end + 2);
    return true;
}

qint64 SendTestReceiver::Handshake(const QByteArray& cookie) {
    QByteArray line;
    SendLine("VER MSNFTP");
    if (!WaitForLine(line) || line != "VER MSNFTP")
        return -1;
    SendLine("USR someone@example.com " + cookie);
    if (!WaitForLine(line) || !line.startsWith("FIL "))
        return -1;
    // The size after "FIL "; text that is not a number gives 0 from toLongLong.
    return line.mid(4).toLongLong();
}

void SendTestReceiver::RequestFile() {
    m_blocks = true;
    SendLine("TFR");
}

bool SendTestReceiver::WaitForEnd(qint64 size, int timeoutMs) {
    return WaitUntil([&] { return data.size() >= size || cancelled || malformed || disconnected; },
                     timeoutMs);
}

void SendTestReceiver::Pause() {
    m_paused = true;
}

void SendTestReceiver::Resume() {
    m_paused = false;
    // A readyRead raised while paused was ignored, so the bytes already waiting are read now
    // rather than on a later signal.
    OnReadyRead();
}

bool SendTestReceiver::WaitForDisconnect(int timeoutMs) {
    return WaitUntil([&] { return disconnected; }, timeoutMs);
}

void SendTestReceiver::OnReadyRead() {
    if (m_paused)
        return;
    m_pending += m_socket.readAll();
    if (m_blocks)
        ParseBlocks();
}

void SendTestReceiver::ParseBlocks() {
    qsizetype pos = 0;
    while (!cancelled && !malformed && m_pending.size() - pos >= 3) {
        const auto* header = reinterpret_cast<const unsigned char*>(m_pending.constData() + pos);
        if (header[0] == 1) {
            cancelled = true;
            pos += 3;
            break;
        }
        if (header[0] != 0) {
            malformed = true;
            break;
        }
        // The length is little-endian in bytes 1 and 2: for example 0xFD, 0x07 gives 0x07FD, which
        // is 2045.
        const int length = header[1] | header[2] << 8;
        if (m_pending.size() - pos < 3 + length)
            break;
        if (firstHeader.isEmpty())
            firstHeader = m_pending.mid(pos, 3);
        data.append(m_pending.constData() + pos + 3, length);
        blockLengths.push_back(length);
        pos += 3 + length;
    }
    // Only fully parsed bytes are dropped; a header or block that is cut short stays for the next
    // call.
    m_pending.remove(0, pos);
}

}  // namespace quillon::test
