#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <thread>

namespace quillon {

// The worker that streams one file over an accepted MSNFTP connection as data
// blocks (0, n % 256, n / 256, then n file bytes, n at most 2045), and the
// cancel block (1, 0, 0) when the file cannot be read.
//
// It works on its own duplicate of the connection's descriptor and keeps
// everything it touches in state shared with this handle, so it never reaches
// the connection, the transfer or the window: it only hands reports to the
// callback given at the start, and only until the handle lets go of them.
class SendThread final {
  public:
    // What the thread tells the connection that started it; the connection
    // decides what the transfer's owner hears.
    enum class Report {
        kProgress,  // the whole-number percentage changed, and once at the end
        kFinished,  // the thread ended (transferred < size: it failed)
    };
    static constexpr int kBlockData = 2045;
    static constexpr int kWriteWaitMs = 10000;  // longest wait for a writable socket
    static constexpr int kStopWaitMs = 10000;   // longest wait for the thread to end

    // Runs on the worker thread, under a lock that Stop also takes: it must hand
    // the report on (post it) and never wait for another thread.
    using Reporter = std::function<void(Report report, qint64 transferred)>;

    // Starts sending at most `size` bytes of the file at `path` over a
    // duplicate of `socket`. Null when no descriptor or thread could be made.
    static std::unique_ptr<SendThread> Start(int socket, const QString& path, qint64 size,
                                             Reporter reporter);

    ~SendThread();  // Stop()
    SendThread(const SendThread&) = delete;
    SendThread& operator=(const SendThread&) = delete;

    // Makes the thread stop sending at once: a blocked send or wait fails as
    // soon as the socket is shut down. Its end is still reported.
    void Cancel();
    // Cancel, take back the report callback, then wait for the thread at most
    // `timeoutMs`. A thread that is still busy after that (a stuck file read)
    // finishes on its own; it holds nothing of ours but the shared state.
    void Stop(int timeoutMs = kStopWaitMs);
    bool Finished() const;

    // Whole-number percentage of `done` in `size`, truncated; an empty size counts as 1.
    static int Percent(qint64 done, qint64 size);

    struct Job;

  private:
    explicit SendThread(std::shared_ptr<Job> job);
    std::shared_ptr<Job> m_job;
    std::thread m_thread;
};

}  // namespace quillon
