#pragma once

#include <QLoggingCategory>
#include <QString>

namespace quillon {

// Traces go to the category "quillon.trace". Programs decide whether it is on
// (quillon only with --trace or QT_LOGGING_RULES); secrets are left out of
// protocol text before it gets here (net/TraceRedaction.h).
Q_DECLARE_LOGGING_CATEGORY(lcTrace)

void DebugTrace(const QString& text);
void DebugTraceA(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace quillon
