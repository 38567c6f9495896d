#pragma once

#include <QLoggingCategory>
#include <QString>

namespace quillon {

// Traces are always written, to the category "quillon.trace"; a user silences
// them with QT_LOGGING_RULES="quillon.trace=false".
Q_DECLARE_LOGGING_CATEGORY(lcTrace)

void DebugTrace(const QString& text);
void DebugTraceA(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace quillon
