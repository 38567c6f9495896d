#pragma once

#include <QByteArray>
#include <QTcpSocket>
#include <vector>

namespace quillon::test {

// The receiving end of MSNFTP written by hand over a QTcpSocket: command
// lines first, then, once TFR has been sent, the block stream parsed as it
// arrives (so a large file is checked without holding the wire bytes twice).
class SendTestReceiver {
  public:
    SendTestReceiver();

    bool Connect(quint16 port, int timeoutMs = 5000);
    void SendLine(const QByteArray& line);  // CR LF is added
    // The next CR LF line from the sender, without CR LF; false on timeout or close.
    bool WaitForLine(QByteArray& line, int timeoutMs = 5000);
    // VER, USR with `cookie`, expects FIL; returns the announced size, -1 otherwise.
    qint64 Handshake(const QByteArray& cookie);
    // Sends TFR; from now on what arrives is read as blocks.
    void RequestFile();
    // Waits until `size` file bytes, a cancel block, a malformed block or the close.
    bool WaitForEnd(qint64 size, int timeoutMs = 20000);

    // While paused nothing is read, so the sender's socket fills up and its
    // thread ends up waiting for room.
    void Pause();
    void Resume();
    void Abort() { m_socket.abort(); }
    bool WaitForDisconnect(int timeoutMs = 5000);

    QByteArray data;                // file bytes received
    std::vector<int> blockLengths;  // in order
    QByteArray firstHeader;         // the first block's three header bytes
    bool cancelled = false;         // the cancel block 1, 0, 0 arrived
    bool malformed = false;         // a block started with another byte
    bool disconnected = false;

  private:
    void OnReadyRead();
    void ParseBlocks();

    QTcpSocket m_socket;
    QByteArray m_pending;
    bool m_blocks = false;
    bool m_paused = false;
};

}  // namespace quillon::test
