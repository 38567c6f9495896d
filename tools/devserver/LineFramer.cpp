#include "tools/devserver/LineFramer.h"

namespace quillon::devserver {

LineFramer::LineFramer(qsizetype maxLineLength) : m_maxLineLength(maxLineLength) {}

void LineFramer::append(const QByteArray& bytes) {
    if (!m_broken)
        m_buffer.append(bytes);
}

void LineFramer::expectPayload(qsizetype length) {
    m_payloadLength = length > 0 ? length : 0;
}

LineFramer::Result LineFramer::next(QByteArray* out) {
    if (m_broken)
        return Result::Overlong;

    if (m_payloadLength > 0) {
        if (m_buffer.size() < m_payloadLength)
            return Result::NeedMore;
        *out = m_buffer.left(m_payloadLength);
        m_buffer.remove(0, m_payloadLength);
        m_payloadLength = 0;
        return Result::Payload;
    }

    const qsizetype lf = m_buffer.indexOf('\n');
    // Without a line end yet, the limit still applies (plus one byte for a CR
    // that may be followed by the LF), so a peer cannot make us buffer forever.
    const qsizetype lineLength = lf < 0 ? m_buffer.size() : lf;
    qsizetype contentLength = lineLength;
    if (lf > 0 && m_buffer[lf - 1] == '\r')
        --contentLength;
    if (contentLength > m_maxLineLength && (lf >= 0 || lineLength > m_maxLineLength + 1)) {
        m_broken = true;
        m_buffer.clear();
        return Result::Overlong;
    }
    if (lf < 0)
        return Result::NeedMore;

    *out = m_buffer.left(contentLength);
    m_buffer.remove(0, lf + 1);
    return Result::Line;
}

}  // namespace quillon::devserver
