/*
 * NextToken moves one position through the line. Each call consumes a token and the separators
 * after it, so Remainder and AtEnd see what later calls would read.
 */
#include "net/LineTokenizer.h"

#include <cstring>

namespace quillon {

namespace {

bool IsSeparator(char c, const char* separators) {
    // The NUL check keeps strchr from matching the set's own terminator, which would make a zero
    // byte in the text count as a separator.
    return c != '\0' && std::strchr(separators, c) != nullptr;
}

}  // namespace

QByteArray LineTokenizer::NextToken(const char* separators) {
    const qsizetype size = m_text.size();
    if (*separators == '\0') {
        m_last = m_text.mid(m_pos);
        m_pos = size;
        return m_last;
    }
    while (m_pos < size && IsSeparator(m_text[m_pos], separators))
        ++m_pos;
    const qsizetype start = m_pos;
    while (m_pos < size && !IsSeparator(m_text[m_pos], separators))
        ++m_pos;
    m_last = m_text.mid(start, m_pos - start);
    if (m_pos < size)
        ++m_pos;  // the one separator behind the token
    // With ": " as the set, "From-Addr: a@b" yields "From-Addr" and leaves Remainder at "a@b".
    // HeaderBlock splits its lines this way.
    while (m_pos < size && IsSeparator(m_text[m_pos], separators))
        ++m_pos;
    return m_last;
}

}  // namespace quillon
