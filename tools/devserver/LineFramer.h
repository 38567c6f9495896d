#pragma once

#include <QByteArray>

namespace quillon::devserver {

// Cuts a byte stream into command lines and, when asked, fixed-length payloads.
// Lines end in LF or CR LF; the terminator is not part of the line. A line
// longer than the limit is an error from which the stream does not recover.
class LineFramer {
  public:
    enum class Result { NeedMore, Line, Payload, Overlong };

    explicit LineFramer(qsizetype maxLineLength = 4096);

    void append(const QByteArray& bytes);

    // The next line or payload into `out`, or why there is none.
    Result next(QByteArray* out);

    // The next `length` bytes are a payload rather than lines.
    void expectPayload(qsizetype length);

    qsizetype buffered() const { return m_buffer.size(); }

  private:
    QByteArray m_buffer;
    qsizetype m_maxLineLength;
    qsizetype m_payloadLength = 0;
    bool m_broken = false;
};

}  // namespace quillon::devserver
