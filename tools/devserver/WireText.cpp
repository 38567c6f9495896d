/*
 * Text helpers for the line-based messenger wire: encoding friendly names, decoding percent
 * escapes, splitting command words, checking transaction ids, and making lines printable for logs.
 * Both escaping functions write uppercase hex through one shared helper.
 */
#include "tools/devserver/WireText.h"

namespace quillon::devserver {

namespace {

// Accepts either case and returns -1 for a non-hex character; PercentDecode relies on that to
// leave malformed escapes alone.
int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

void AppendEscape(QByteArray& out, const char* prefix, unsigned char byte) {
    static const char kDigits[] = "0123456789ABCDEF";
    out.append(prefix);
    // High nibble first: byte 0x0A with prefix "%" appends "%0A".
    out.append(kDigits[byte >> 4]);
    out.append(kDigits[byte & 0x0f]);
}

}  // namespace

QByteArray EncodeWireName(const QString& name) {
    const QByteArray utf8 = name.toUtf8();
    QByteArray out;
    out.reserve(utf8.size());
    for (char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes 0x80 and above pass through untouched, so multi-byte UTF-8 stays intact; "A B%"
        // becomes "A%20B%25".
        if (byte == ' ' || byte == '%' || byte < 0x20 || byte == 0x7f)
            AppendEscape(out, "%", byte);
        else
            out.append(c);
    }
    return out;
}

QByteArray PercentDecode(const QByteArray& text) {
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // i + 2 < size makes sure both digits exist, so a trailing "%4" or a "%zz" is copied as it
        // is.
        if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
            HexValue(text[i + 2]) >= 0) {
            out.append(static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
            // Skips the two digits just consumed; together with the loop's ++i, the input "%41"
            // yields one 'A'.
            i += 2;
        } else {
            out.append(text[i]);
        }
    }
    return out;
}

QList<QByteArray> SplitWords(const QByteArray& line) {
    QList<QByteArray> words;
    // Only ' ' separates words; tabs stay inside them, and the empty pieces left by leading,
    // trailing or repeated blanks are dropped.
    for (const QByteArray& word : line.split(' ')) {
        if (!word.isEmpty())
            words.append(word);
    }
    return words;
}

bool IsTransactionId(const QByteArray& word) {
    // A length check, not a value check: "0000000001" passes, while any 11-digit id fails.
    if (word.isEmpty() || word.size() > 10)
        return false;
    for (char c : word) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

QByteArray Printable(const QByteArray& line) {
    QByteArray out;
    out.reserve(line.size());
    for (char c : line) {
        const auto byte = static_cast<unsigned char>(c);
        // Unlike EncodeWireName, this keeps blanks, '%' and bytes 0x80 and above; a tab becomes
        // \x09.
        if (byte < 0x20 || byte == 0x7f)
            AppendEscape(out, "\\x", byte);
        else
            out.append(c);
    }
    return out;
}

}  // namespace quillon::devserver
