/*
 * Runs a background thread that, once per interval, asks the idle source whether the user has
 * passed the threshold, and posts 'AWAY' to the owner only when the answer differs from the
 * previous one. Start and Stop manage that thread; m_stopping, guarded by m_mutex, together with
 * the condition variable lets Stop wake the thread at once instead of waiting out the interval.
 */
#include "desktop/IdleDetector.h"

#include <QObject>

#include "desktop/IdleLibrary.h"
#include "desktop/IdleSource.h"
#include "platform/DebugTrace.h"
#include "platform/UserEvent.h"

namespace quillon {

IdleDetector::IdleDetector(QObject* owner, std::unique_ptr<IdleSource> source,
                           std::chrono::milliseconds pollInterval)
    : m_owner(owner), m_source(std::move(source)), m_interval(pollInterval) {}

std::unique_ptr<IdleDetector> IdleDetector::Create(QObject* owner) {
    std::unique_ptr<IdleLibrary> library;
    const QString path = IdleLibrary::InstalledPath();
    QString why;
    if (!path.isEmpty())
        library = IdleLibrary::Load(path, &why);
    else
        why = QStringLiteral("no idle library beside the program");
    if (!library)
        DebugTrace(QStringLiteral("IdleDetector: %1\n").arg(why));
    // A missing library still yields a detector with a null source, so callers never receive null.
    return std::make_unique<IdleDetector>(owner, std::move(library));
}

IdleDetector::~IdleDetector() {
    if (Running()) {
        DebugTraceA("Wait thread stop\n");
        Stop();
        DebugTraceA("Away thread stop\n");
    }
    // The thread has ended: the library can go.
    m_source.reset();
}

void IdleDetector::Start(int thresholdSeconds) {
    Stop();
    // Negative thresholds are treated as 0, which leaves polling off.
    m_threshold = thresholdSeconds > 0 ? thresholdSeconds : 0;
    if (m_threshold == 0)
        return;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = false;
    }
    // The threshold is captured by value, so the poll thread never reads m_threshold, which Stop
    // resets.
    m_thread = std::thread([this, threshold = m_threshold] { Poll(threshold); });
}

void IdleDetector::Stop() {
    if (!m_thread.joinable())
        return;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
    m_threshold = 0;
}

void IdleDetector::Poll(int thresholdSeconds) {
    std::unique_lock lock(m_mutex);
    // wait_for returns true as soon as a stop is asked, even mid-interval; it returns false after
    // a full interval without one, which starts a poll.
    while (!m_wake.wait_for(lock, m_interval, [this] { return m_stopping; })) {
        if (!m_source)
            continue;
        // The source may take a moment (a display or bus round trip): a stop
        // asked meanwhile is seen right after it.
        lock.unlock();
        const bool away = m_source->IsAway(thresholdSeconds);
        OnAnswer(away);
        lock.lock();
    }
}

void IdleDetector::OnAnswer(bool away) {
    // m_lastAnswer starts false and Start never resets it, so a first "not away" answer, or a
    // restart with the same answer, posts nothing.
    if (away == m_lastAnswer)
        return;
    m_lastAnswer = away;
    PostUserEvent(m_owner, EV("AWAY"), away ? 1 : 0);
}

}  // namespace quillon
