#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

class QObject;

namespace quillon {

class IdleSource;

// Polls an idle source from a thread of its own and posts 'AWAY' to its owner
// when the answer changes: data 1 when the user went idle, 0 when back. The
// owner must outlive the detector.
class IdleDetector final {
  public:
    static constexpr std::chrono::milliseconds kPollInterval{1000};

    // `source` may be null (no library): the detector then never reports.
    IdleDetector(QObject* owner, std::unique_ptr<IdleSource> source,
                 std::chrono::milliseconds pollInterval = kPollInterval);
    // The detector over the program's own idle library (none when it is
    // missing or refused: it then stays silent).
    static std::unique_ptr<IdleDetector> Create(QObject* owner);

    // Stops the poll thread, then lets go of the source (unloading the library).
    ~IdleDetector();
    IdleDetector(const IdleDetector&) = delete;
    IdleDetector& operator=(const IdleDetector&) = delete;

    // (Re)starts polling with the given threshold in seconds; the old thread
    // has ended before the new one starts. 0 only stops.
    void Start(int thresholdSeconds);

    int Threshold() const { return m_threshold; }
    bool Running() const { return m_thread.joinable(); }
    bool HasSource() const { return m_source != nullptr; }

  private:
    void Stop();
    void Poll(int thresholdSeconds);
    void OnAnswer(bool away);

    QObject* m_owner;
    std::unique_ptr<IdleSource> m_source;
    std::chrono::milliseconds m_interval;
    int m_threshold = 0;
    bool m_lastAnswer = false;  // touched by the poll thread only while it runs

    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::thread m_thread;
};

}  // namespace quillon
