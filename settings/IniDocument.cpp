#include "settings/IniDocument.h"

#include <QStringDecoder>

namespace quillon {

namespace {

const QByteArray kBom("\xEF\xBB\xBF");

// UTF-8 as it is: QString::fromUtf8 would drop a U+FEFF at the start of a
// line's name or value, so it would read back without it.
QString FromUtf8(QByteArrayView bytes) {
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

bool IsBlank(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}
bool IsQuote(QChar c) {
    return c == QLatin1Char('"') || c == QLatin1Char('\'');
}

QString TrimBlanks(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

bool IsCommentOrSection(const QString& trimmed) {
    return trimmed.startsWith(QLatin1Char(';')) || trimmed.startsWith(QLatin1Char('#')) ||
           trimmed.startsWith(QLatin1Char('['));
}

// The name of a "[section]" line, or nothing for any other line.
std::optional<QString> SectionName(const QByteArray& body) {
    const QString text = TrimBlanks(FromUtf8(body));
    if (!text.startsWith(QLatin1Char('[')))
        return std::nullopt;
    const qsizetype close = text.indexOf(QLatin1Char(']'));
    return TrimBlanks(text.mid(1, close < 0 ? -1 : close - 1));
}

struct KeyLine {
    QString key;
    qsizetype valueOffset;  // byte offset of the value, just after "="
};

std::optional<KeyLine> ParseKeyLine(const QByteArray& body) {
    const qsizetype equals = body.indexOf('=');
    if (equals < 0)
        return std::nullopt;
    const QString key = TrimBlanks(FromUtf8(body.left(equals)));
    if (key.isEmpty() || IsCommentOrSection(key))
        return std::nullopt;
    return KeyLine{key, equals + 1};
}

// Surrounding blanks are not part of a value, and one pair of matching quotes
// around it is dropped, as the profile functions do. A value that would lose
// something to either rule is written inside double quotes, so every string
// reads back unchanged.
QString DecodeValue(const QByteArray& raw) {
    const QString text = TrimBlanks(FromUtf8(raw));
    if (text.size() >= 2 && IsQuote(text.front()) && text.back() == text.front())
        return text.mid(1, text.size() - 2);
    return text;
}

QString EncodeValue(const QString& value) {
    if (value.isEmpty())
        return value;
    const bool needsQuotes =
        IsBlank(value.front()) || IsBlank(value.back()) ||
        (value.size() >= 2 && IsQuote(value.front()) && value.back() == value.front());
    return needsQuotes ? QLatin1Char('"') + value + QLatin1Char('"') : value;
}

bool SameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

}  // namespace

IniDocument::IniDocument(const QByteArray& content) {
    QByteArray rest = content;
    if (rest.startsWith(kBom)) {
        m_hasBom = true;
        rest.remove(0, kBom.size());
    }
    qsizetype start = 0;
    while (start < rest.size()) {
        const qsizetype newline = rest.indexOf('\n', start);
        if (newline < 0) {
            m_lines.push_back({rest.mid(start), {}});
            break;
        }
        const bool crlf = newline > start && rest[newline - 1] == '\r';
        const qsizetype bodyEnd = crlf ? newline - 1 : newline;
        m_lines.push_back({rest.mid(start, bodyEnd - start), crlf ? "\r\n" : "\n"});
        start = newline + 1;
    }
}

QByteArray IniDocument::Content() const {
    QByteArray out = m_hasBom ? kBom : QByteArray();
    for (const Line& line : m_lines)
        out += line.body + line.eol;
    return out;
}

int IniDocument::FindSection(const QString& section) const {
    for (size_t i = 0; i < m_lines.size(); ++i) {
        const std::optional<QString> name = SectionName(m_lines[i].body);
        if (name && SameName(*name, section))
            return static_cast<int>(i);
    }
    return -1;
}

QByteArray IniDocument::NewLineEnding() const {
    for (const Line& line : m_lines) {
        if (!line.eol.isEmpty())
            return line.eol;
    }
    return "\n";
}

std::optional<QString> IniDocument::Value(const QString& section, const QString& key) const {
    const int header = FindSection(section);
    if (header < 0)
        return std::nullopt;
    for (size_t i = header + 1; i < m_lines.size(); ++i) {
        if (SectionName(m_lines[i].body))
            break;
        const std::optional<KeyLine> keyLine = ParseKeyLine(m_lines[i].body);
        if (keyLine && SameName(keyLine->key, key))
            return DecodeValue(m_lines[i].body.mid(keyLine->valueOffset));
    }
    return std::nullopt;
}

bool IniDocument::CanStore(const QString& section, const QString& key, const QString& value) {
    const auto hasBreak = [](const QString& text) {
        return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
    };
    const QString trimmedSection = TrimBlanks(section);
    const QString trimmedKey = TrimBlanks(key);
    return !trimmedSection.isEmpty() && trimmedSection == section && !hasBreak(section) &&
           !section.contains(QLatin1Char(']')) && !trimmedKey.isEmpty() && trimmedKey == key &&
           !hasBreak(key) && !key.contains(QLatin1Char('=')) && !IsCommentOrSection(key) &&
           !hasBreak(value);
}

bool IniDocument::SetValue(const QString& section, const QString& key, const QString& value) {
    if (!CanStore(section, key, value))
        return false;
    const QByteArray encoded = EncodeValue(value).toUtf8();
    const QByteArray eol = NewLineEnding();
    // An unterminated last line ending in "\r" is read back as a "\r\n" line
    // once a "\n" follows it ("[NAME\r" as "[NAME"). It is ended now, before
    // the sections are looked for, so that the document's lines are the ones
    // the written file will have; later edits then only add line breaks.
    if (!m_lines.empty() && m_lines.back().eol.isEmpty() && m_lines.back().body.endsWith('\r')) {
        Line& last = m_lines.back();
        if (eol == "\n")
            last.body.chop(1);
        last.eol = "\r\n";
    }

    const int header = FindSection(section);
    if (header < 0) {
        if (!m_lines.empty() && m_lines.back().eol.isEmpty())
            m_lines.back().eol = eol;
        m_lines.push_back({'[' + section.toUtf8() + ']', eol});
        m_lines.push_back({key.toUtf8() + '=' + encoded, eol});
        return true;
    }

    size_t insertAt = header + 1;
    for (size_t i = header + 1; i < m_lines.size(); ++i) {
        Line& line = m_lines[i];
        if (SectionName(line.body))
            break;
        const std::optional<KeyLine> keyLine = ParseKeyLine(line.body);
        if (!keyLine)
            continue;
        if (SameName(keyLine->key, key)) {
            // Keep the key as spelled in the file, and its spacing.
            qsizetype keep = keyLine->valueOffset;
            while (keep < line.body.size() && (line.body[keep] == ' ' || line.body[keep] == '\t'))
                ++keep;
            line.body = line.body.left(keep) + encoded;
            return true;
        }
        insertAt = i + 1;
    }
    // A new key goes after the section's last key, ahead of any blank lines
    // or comments that separate it from the next section.
    Line& before = m_lines[insertAt - 1];
    if (before.eol.isEmpty())
        before.eol = eol;
    m_lines.insert(m_lines.begin() + insertAt, Line{key.toUtf8() + '=' + encoded, eol});
    return true;
}

}  // namespace quillon
