#include "conv/OutgoingText.h"

#include "conv/MessageFormat.h"

namespace quillon {

namespace {

// Bytes of one UTF-16 unit (or pair) in UTF-8; a lone surrogate goes out as
// the three bytes of U+FFFD.
int Utf8Length(const QString& text, qsizetype i, qsizetype* units) {
    const QChar c = text[i];
    *units = 1;
    if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
        *units = 2;
        return 4;
    }
    const char16_t u = c.unicode();
    return u < 0x80 ? 1 : u < 0x800 ? 2 : 3;
}

bool IsLineBreakAt(const QString& text, qsizetype i) {
    return text[i] == QLatin1Char('\n') ||
           (text[i] == QLatin1Char('\r') &&
            (i + 1 >= text.size() || text[i + 1] != QLatin1Char('\n')));
}

// The payload of `piece` with the font line of `format` fits the switchboard.
bool Fits(const MessageRecord& format, const QString& piece) {
    MessageRecord message = format;
    message.text = piece;
    return TextPayload(message).size() <= kMaxMessagePayload;
}

// The longest run from `start` allowed in one message, in UTF-16 units: at most
// kMaxMessageChars and `budget` bytes of UTF-8, whole pairs only, but at least
// one character so that cutting always moves on.
qsizetype AllowedLength(const QString& text, qsizetype start, qsizetype budget) {
    qsizetype length = 0;
    qsizetype bytes = 0;
    while (start + length < text.size()) {
        qsizetype units = 0;
        const int size = Utf8Length(text, start + length, &units);
        if (length + units > kMaxMessageChars || bytes + size > budget)
            break;
        length += units;
        bytes += size;
    }
    if (length == 0) {
        qsizetype units = 0;
        Utf8Length(text, start, &units);
        length = units;
    }
    return length;
}

}  // namespace

QStringList CutOutgoingText(const QString& text, const MessageRecord& format) {
    if (text.isEmpty())
        return {};
    if (text.size() <= kMaxMessageChars && Fits(format, text))
        return {text};

    MessageRecord empty = format;
    empty.text.clear();
    const qsizetype budget = kMaxMessagePayload - TextPayload(empty).size();

    QStringList pieces;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype length = AllowedLength(text, start, budget);
        for (qsizetype i = start + length - 1; i >= start; --i) {
            if (IsLineBreakAt(text, i)) {
                length = i + 1 - start;
                break;
            }
        }
        pieces.append(text.mid(start, length));
        start += length;
    }
    return pieces;
}

}  // namespace quillon
