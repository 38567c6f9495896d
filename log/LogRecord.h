#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace quillon {

// The text of a record without its trailing blanks, CR, LF and tabs.
QString TrimLogText(const QString& text);

// One record as the log file holds it, UTF-16LE:
// "[yyyy/MM/dd-HH:mm:ss] name<account>\r\ntext\r\n" (the text trimmed).
QByteArray EncodeLogRecord(const QDateTime& time, const QString& senderName,
                           const QString& senderAccount, const QString& text);

}  // namespace quillon
