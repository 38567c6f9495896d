#pragma once

#include <QByteArray>
#include <QString>

namespace quillon {

// Code pages as the protocol code names them: 65001 is UTF-8, 0 the system's
// "ANSI" 8-bit encoding (the locale's encoding; UTF-8 on this platform).
enum CodePage : int { CP_ACP = 0, CP_UTF8 = 65001 };

QByteArray ToCodePage(const QString& text, int codePage);
QString FromCodePage(const QByteArray& bytes, int codePage);

inline QByteArray ToAnsi(const QString& text) {
    return ToCodePage(text, CP_ACP);
}
inline QString FromAnsi(const QByteArray& bytes) {
    return FromCodePage(bytes, CP_ACP);
}

}  // namespace quillon
