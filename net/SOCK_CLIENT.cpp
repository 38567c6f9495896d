/*
 * Frames the bytes of one TCP connection into lines or fixed-length payloads and hands each to
 * OnLine. OnReceive feeds every received byte to OnByte. OnByte either collects a line up to LF,
 * collects exactly PayloadLength() bytes, or skips an oversized payload, then calls Deliver.
 * m_connection changes on each Close, so a loop that sees it change stops framing bytes that
 * belong to a closed or replaced connection. A line or announced payload too large for the buffer
 * ends in Overflow, which closes the connection and reports it through OnClose.
 */
#include "net/SOCK_CLIENT.h"

#include <cerrno>
#include <cstdarg>

#include "platform/DebugTrace.h"
#include "platform/Format.h"

namespace quillon {

// A capacity of 1 or less falls back to the default, because the buffer needs room for at least
// one byte plus the NUL that Deliver writes. The buffer is zero-filled.
SOCK_CLIENT::SOCK_CLIENT(int capacity)
    : m_capacity(static_cast<unsigned>(capacity > 1 ? capacity : kDefaultCapacity)),
      m_buffer(new char[m_capacity]()) {}

SOCK_CLIENT::~SOCK_CLIENT() = default;

bool SOCK_CLIENT::Connect(const QString& host, quint16 port) {
    m_lineLength = 0;
    m_payloadLength = 0;
    // Close advances m_connection, so a receive loop still running on the old connection stops at
    // its next byte.
    Close();
    return AsyncSocket::Connect(host, port);
}

void SOCK_CLIENT::Close() {
    m_lineLength = 0;
    m_payloadLength = 0;
    m_dropRemaining = 0;
    ++m_connection;
    AsyncSocket::Close();
}

bool SOCK_CLIENT::SendF(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const QByteArray text = FormatBytesV(format, args);
    va_end(args);
    return SendBytes(text);
}

bool SOCK_CLIENT::SendBytes(const QByteArray& bytes) {
    // Send may take only part of the bytes, so it is called again on the rest; a result of 0 or
    // less stops the loop and makes the call return false. An empty array returns true.
    qint64 sent = 0;
    while (sent < bytes.size()) {
        const qint64 n = Send(bytes.constData() + sent, bytes.size() - sent);
        if (n <= 0)
            break;
        sent += n;
    }
    return sent == bytes.size();
}

void SOCK_CLIENT::OnReceive(int) {
    char chunk[4096];
    // One read of at most 4096 bytes per notification.
    const qint64 n = Receive(chunk, sizeof chunk);
    if (n <= 0)
        return;  // the close itself arrives through OnClose
    const quint64 connection = m_connection;
    for (qint64 i = 0; i < n; ++i) {
        // An OnLine handler may reconnect or close. The counter check stops framing the rest of
        // this chunk into the new connection.
        if (!OnByte(chunk[i]) || connection != m_connection)
            return;
    }
}

bool SOCK_CLIENT::OnLine(const char*, int) {
    return true;
}

bool SOCK_CLIENT::Deliver() {
    // There is always room for the NUL: a line stays below m_capacity, and so does a payload that
    // is collected rather than dropped.
    m_buffer[m_lineLength] = '\0';
    if (!OnLine(m_buffer.get(), m_lineLength)) {
        Close();
        return false;
    }
    return true;
}

bool SOCK_CLIENT::Overflow() {
    DebugTraceA("SOCK_CLIENT: a line or payload longer than %u bytes, connection closed\n",
                m_capacity - 1);
    Close();
    // Close runs first, so the owner's OnClose sees the framing already cleared.
    OnClose(EMSGSIZE);
    return false;
}

void SOCK_CLIENT::OnPayloadDropped(int length) {
    DebugTraceA("SOCK_CLIENT: a payload of %d bytes does not fit the buffer and was dropped\n",
                length);
}

bool SOCK_CLIENT::OnByte(char byte) {
    // In skip mode each byte only counts down. The drop is reported once, on the last skipped
    // byte.
    if (m_dropRemaining > 0) {
        if (--m_dropRemaining == 0)
            OnPayloadDropped(m_dropLength);
        return true;
    }
    if (m_payloadLength > 0) {
        // Whether a payload fits is decided on its first byte. With capacity 4096, a 5000-byte
        // payload is skipped whole and a 2000000-byte one, above 1 << 20, closes the connection.
        if (m_payloadLength > static_cast<int>(m_capacity) - 1) {
            if (m_payloadLength > kMaxDroppedPayload)
                return Overflow();
            // This byte is the first of the payload being skipped.
            m_dropLength = m_payloadLength;
            m_dropRemaining = m_payloadLength - 1;
            m_payloadLength = 0;
            m_lineLength = 0;
            if (m_dropRemaining == 0)
                OnPayloadDropped(m_dropLength);
            return true;
        }
        m_buffer[m_lineLength++] = byte;
        // The payload length stays set while OnLine runs, which lets a subclass tell a payload
        // from a line.
        if (m_lineLength == m_payloadLength) {
            const quint64 connection = m_connection;
            if (!Deliver())
                return false;
            // If the handler changed the connection, Close has already reset the framing, and it
            // is left as the new connection has it.
            if (connection == m_connection) {
                m_payloadLength = 0;
                m_lineLength = 0;
            }
        }
        return true;
    }
    // A CR is dropped wherever it appears in a line, not only before LF.
    if (byte == '\r')
        return true;
    if (byte == '\n') {
        // Empty lines, such as a bare CRLF, are never delivered.
        if (m_lineLength > 0) {
            const quint64 connection = m_connection;
            if (!Deliver())
                return false;
            if (connection == m_connection)
                m_lineLength = 0;
        }
        return true;
    }
    // One byte is kept for the NUL. With capacity 4096 a line can hold 4095 bytes, and the 4096th
    // byte overflows.
    if (m_lineLength >= static_cast<int>(m_capacity) - 1)
        return Overflow();
    m_buffer[m_lineLength++] = byte;
    return true;
}

}  // namespace quillon
