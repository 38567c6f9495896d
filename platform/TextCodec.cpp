/*
 * Converts between QString and bytes for two code pages: 65001 as UTF-8, and every other number
 * through the system locale's encoding.
 */
#include "platform/TextCodec.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace quillon {

QByteArray ToCodePage(const QString& text, int codePage) {
    if (codePage == CP_UTF8)
        return text.toUtf8();
    QStringEncoder encoder(QStringConverter::System);
    return encoder.encode(text);
}

QString FromCodePage(const QByteArray& bytes, int codePage) {
    if (codePage == CP_UTF8)
        return QString::fromUtf8(bytes);
    QStringDecoder decoder(QStringConverter::System);
    return decoder.decode(bytes);
}

}  // namespace quillon
