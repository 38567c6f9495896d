#pragma once

#include <QLoggingCategory>
#include <QStringList>
#include <mutex>

#include "platform/DebugTrace.h"

namespace quillon::test {

// Collects the program's trace lines while it lives, even when the test
// environment silences them through QT_LOGGING_RULES (which outranks any
// filter rule set here: the category itself is switched on instead).
class TraceCapture {
  public:
    TraceCapture() : m_trace(const_cast<QLoggingCategory&>(lcTrace())) {
        m_wasEnabled = m_trace.isDebugEnabled();
        m_trace.setEnabled(QtDebugMsg, true);
        Current() = this;
        m_previous =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
                // Worker threads trace too (the Passport exchange).
                const std::lock_guard lock(Lock());
                if (Current())
                    Current()->lines << text;
            });
    }
    ~TraceCapture() {
        qInstallMessageHandler(m_previous);
        Current() = nullptr;
        m_trace.setEnabled(QtDebugMsg, m_wasEnabled);
    }
    TraceCapture(const TraceCapture&) = delete;
    TraceCapture& operator=(const TraceCapture&) = delete;

    QStringList lines;

  private:
    static std::mutex& Lock() {
        static std::mutex lock;
        return lock;
    }
    static TraceCapture*& Current() {
        static TraceCapture* current = nullptr;
        return current;
    }

    QLoggingCategory& m_trace;
    bool m_wasEnabled = false;
    QtMessageHandler m_previous = nullptr;
};

}  // namespace quillon::test
