/*
 * Sends trace text to the lcTrace logging category, one record per call. DebugTraceA formats its
 * printf-style arguments through FormatBytesV and passes the UTF-8 result to DebugTrace.
 */
#include "platform/DebugTrace.h"

#include "platform/Format.h"

#include <QByteArray>
#include <cstdarg>

namespace quillon {

Q_LOGGING_CATEGORY(lcTrace, "quillon.trace")

void DebugTrace(const QString& text) {
    // Returning before copying or formatting keeps calls cheap while tracing is off.
    if (!lcTrace().isDebugEnabled())
        return;
    QString line = text;
    // Trailing newlines, which printf-style callers write, are dropped because each qCDebug record
    // ends its own line.
    while (line.endsWith(QLatin1Char('\n')))
        line.chop(1);
    qCDebug(lcTrace).noquote() << line;
}

void DebugTraceA(const char* format, ...) {
    if (!lcTrace().isDebugEnabled())
        return;
    va_list args;
    va_start(args, format);
    const QByteArray text = FormatBytesV(format, args);
    va_end(args);
    DebugTrace(QString::fromUtf8(text));
}

}  // namespace quillon
