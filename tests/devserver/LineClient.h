#pragma once

#include <QByteArray>
#include <QList>
#include <QTcpSocket>

namespace quillon::test {

// A bare protocol client for talking to the devserver line by line.
class LineClient {
  public:
    LineClient();

    bool connectTo(quint16 port, int timeoutMs = 5000);
    void send(const QByteArray& bytes);  // as given, no line end added
    void sendLine(const QByteArray& line) { send(line + "\r\n"); }

    // The next line without its CR LF, or a null array when none came in time
    // (or the connection closed first).
    QByteArray readLine(int timeoutMs = 5000);
    // The next `length` bytes as they are, or a null array when they did not come in time.
    QByteArray readBytes(qsizetype length, int timeoutMs = 5000);
    // Lines until one starts with `prefix` (included), all of them.
    QList<QByteArray> readLinesUntil(const QByteArray& prefix, int timeoutMs = 5000);
    // True once the server has closed the connection (pending lines are kept).
    bool waitClosed(int timeoutMs = 5000);

    QTcpSocket& socket() { return m_socket; }

  private:
    void take();  // what the socket has, into the buffer
    void consume(qsizetype length);

    QTcpSocket m_socket;
    QByteArray m_buffer;
    qsizetype m_start = 0;  // read up to here; a long list is not moved line by line
};

}  // namespace quillon::test
