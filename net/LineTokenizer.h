#pragma once

#include <QByteArray>

namespace quillon {

// Splits a line into words. NextToken skips leading separators, takes the
// bytes up to the next separator, then drops the separators behind it; with
// an empty separator set it takes the whole rest of the line.
class LineTokenizer {
  public:
    static constexpr const char* kCommandSeparators = " \r\n";

    explicit LineTokenizer(QByteArray text) : m_text(std::move(text)) {}

    QByteArray NextToken(const char* separators = kCommandSeparators);

    QByteArray Remainder() const { return m_text.mid(m_pos); }
    bool AtEnd() const { return m_pos >= m_text.size(); }
    const QByteArray& Last() const { return m_last; }

  private:
    QByteArray m_text;
    qsizetype m_pos = 0;
    QByteArray m_last;
};

}  // namespace quillon
