/*
 * Builds and reads the text of protocol lines: printf-style formatting into bytes, names with
 * every space escaped as "%20" and back, and a saturating parse of a leading decimal integer.
 */
#include "net/WireText.h"

#include <cstdarg>

#include "platform/Format.h"

namespace quillon {

QByteArray FormatString(const char* format, ...) {
    va_list args;
    va_start(args, format);
    QByteArray out = FormatBytesV(format, args);
    va_end(args);
    return out;
}

QByteArray EncodeName(const QString& name) {
    QString escaped = name;
    escaped.replace(QLatin1Char(' '), QStringLiteral("%20"));
    return ToUtf8(escaped);
}

QString DecodeSpaces(const QString& name) {
    QString out = name;
    out.replace(QStringLiteral("%20"), QStringLiteral(" "));
    return out;
}

}  // namespace quillon

namespace quillon {

int LeadingInt(const QByteArray& text) {
    qsizetype i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    qint64 value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Capping at 2^31 keeps the sum from overflowing qint64 and lets a negative value reach
        // INT_MIN exactly: "-9999999999" gives -2147483648, "9999999999" gives 2147483647.
        if (value > 2147483648LL)
            value = 2147483648LL;
    }
    if (negative)
        return static_cast<int>(-value);
    return static_cast<int>(qMin<qint64>(value, 2147483647LL));
}

}  // namespace quillon
