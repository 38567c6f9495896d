#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <functional>

#include "tools/devserver/LineFramer.h"

class QTcpSocket;

namespace quillon::devserver {

// One accepted TCP connection that speaks in command lines: frames the input,
// writes lines with CR LF, and traces both directions to stderr. The peer is a
// stranger, so an overlong line or a peer that never reads ends the connection.
class LineConnection : public QObject {
  public:
    static constexpr qsizetype kMaxLineLength = 4096;
    // Output still unsent when more is written means the peer is not reading.
    // One write may be larger (a long contact list goes out in one).
    static constexpr qsizetype kMaxPendingOutput = 1 << 20;
    static constexpr qsizetype kReadBufferSize = 64 * 1024;
    static constexpr int kCloseTimeoutMs = 5000;

    // Takes over `socket` as a child. `traceTag` names the connection in traces ("ns 3").
    LineConnection(QTcpSocket* socket, const QByteArray& traceTag, QObject* parent = nullptr);
    ~LineConnection() override;

    std::function<void(const QByteArray&)> onLine;
    std::function<void(const QByteArray&)> onPayload;
    // Called once when the connection is gone; the owner may delete this object later.
    std::function<void()> onClosed;

    void sendLine(const QByteArray& line);
    // Many lines in one write: a long list goes out without a call per line.
    void sendLines(const QList<QByteArray>& lines);
    // A command line whose last word is the payload's length, then the payload.
    void sendPayload(const QByteArray& line, const QByteArray& payload);
    void sendRaw(const QByteArray& bytes);

    QHostAddress peerAddress() const;
    quint16 peerPort() const;
    void expectPayload(qsizetype length) { m_framer.expectPayload(length); }

    // Sends what is queued, then closes. No further input is handled.
    void close();
    // Closes at once; what is queued and not yet handed to the system is lost.
    void abort();
    bool isClosing() const { return m_closing; }

  private:
    void readInput();
    void handleDisconnected();
    void trace(char direction, const QByteArray& text) const;

    QTcpSocket* m_socket;
    QByteArray m_traceTag;
    LineFramer m_framer{kMaxLineLength};
    bool m_closing = false;
    bool m_closedReported = false;
};

}  // namespace quillon::devserver
