/*
 * Turns one conversation record into log-file bytes: trailing whitespace is cut from the text,
 * header and text are laid out with CR LF, and the result is UTF-16LE without a byte-order mark.
 */
#include "log/LogRecord.h"

#include <QtEndian>

namespace quillon {

QString TrimLogText(const QString& text) {
    qsizetype end = text.size();
    while (end > 0) {
        const char16_t c = text.at(end - 1).unicode();
        if (c != u' ' && c != u'\r' && c != u'\n' && c != u'\t')
            break;
        --end;
    }
    return text.left(end);
}

QByteArray EncodeLogRecord(const QDateTime& time, const QString& senderName,
                           const QString& senderAccount, const QString& text) {
    const QString record = QStringLiteral("[%1] %2<%3>\r\n%4\r\n")
                               .arg(time.toString(QStringLiteral("yyyy/MM/dd-HH:mm:ss")),
                                    senderName, senderAccount, TrimLogText(text));
    QByteArray bytes(record.size() * 2, Qt::Uninitialized);
    // Two bytes per UTF-16 unit, low byte first, whatever the host's byte order.
    qToLittleEndian<char16_t>(record.utf16(), record.size(), bytes.data());
    return bytes;
}

}  // namespace quillon
