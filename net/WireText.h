#pragma once

#include <QByteArray>
#include <QString>

#include "platform/TextCodec.h"

namespace quillon {

// Conversions between the program's UTF-16 text and the bytes of the wire.
inline QByteArray ToUtf8(const QString& text, int codePage = CP_UTF8) {
    return ToCodePage(text, codePage);
}
inline QString FromUtf8(const QByteArray& bytes, int codePage = CP_UTF8) {
    return FromCodePage(bytes, codePage);
}

// printf-style formatting into a byte string.
QByteArray FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A friendly or group name as it is sent: every space written "%20", then UTF-8.
QByteArray EncodeName(const QString& name);

// A received name: "%20" back to spaces.
QString DecodeSpaces(const QString& name);

}  // namespace quillon

namespace quillon {

// Decimal value of the leading digits (after optional blanks and a sign);
// 0 when there are none. Saturates instead of overflowing.
int LeadingInt(const QByteArray& text);

}  // namespace quillon
