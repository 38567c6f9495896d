#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

#include "platform/AsyncSocket.h"

namespace quillon {

// A TCP connection that speaks lines ended by LF (CR ignored) and, when a
// handler asks for it, payloads of an exact byte count. Complete lines and
// payloads arrive through OnLine; returning false from it closes the socket.
class SOCK_CLIENT : public AsyncSocket {
  public:
    static constexpr int kDefaultCapacity = 4096;

    explicit SOCK_CLIENT(int capacity = kDefaultCapacity);
    ~SOCK_CLIENT() override;

    // Closes any connection, clears the framing and starts connecting.
    bool Connect(const QString& host, quint16 port);
    void Close() override;

    // Formats one command printf-style and sends all of it; the caller writes
    // the terminator. False when not every byte could be handed over.
    bool SendF(const char* format, ...) __attribute__((format(printf, 2, 3)));
    bool SendBytes(const QByteArray& bytes);

    int PayloadLength() const { return m_payloadLength; }
    // Collect the next `length` bytes as one payload; 0 or less stays in line mode.
    void SetPayloadLength(int length) { m_payloadLength = length > 0 ? length : 0; }
    int Capacity() const { return static_cast<int>(m_capacity); }

  protected:
    void OnReceive(int error) override;

    // A complete line (without CR and LF) or payload; true keeps the connection.
    virtual bool OnLine(const char* bytes, int length);
    // Frames one received byte; false when the connection was closed because of it.
    virtual bool OnByte(char byte);

    // A payload too big for the buffer was read past and dropped whole; the
    // connection goes on with the next line.
    virtual void OnPayloadDropped(int length);

    // A line that would not fit the buffer, or a payload too big even to read
    // past: the connection is closed and reported as a close with EMSGSIZE,
    // never cut or overrun.
    bool Overflow();

    // Payloads up to this size that do not fit the buffer are dropped; larger
    // announcements close the connection.
    static constexpr int kMaxDroppedPayload = 1 << 20;

    int m_lineLength = 0;
    const unsigned m_capacity;
    int m_payloadLength = 0;
    std::unique_ptr<char[]> m_buffer;
    int m_dropRemaining = 0;  // bytes of an oversized payload still to skip
    int m_dropLength = 0;

  private:
    bool Deliver();
    // Changes whenever the connection changes, so that bytes read from an old
    // connection are never framed into a new one.
    quint64 m_connection = 0;
};

}  // namespace quillon
