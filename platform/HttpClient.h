#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/ProxyConfig.h"

namespace quillon {

// Lets another thread stop a blocking HttpGet (or any BlockingWait) that runs
// now or starts later: Cancel() wakes the waiting thread at once and the
// request ends with `cancelled` set. One object serves one thread's requests
// at a time.
class HttpCancel {
  public:
    HttpCancel() = default;
    HttpCancel(const HttpCancel&) = delete;
    HttpCancel& operator=(const HttpCancel&) = delete;

    void Cancel();
    bool IsCancelled() const { return m_cancelled.load(std::memory_order_acquire); }

  private:
    friend class BlockingWait;
    std::atomic<bool> m_cancelled{false};
    std::mutex m_mutex;
    QObject* m_waiting = nullptr;  // the event loop of the wait under way
};

// Runs the calling thread's event loop until Finish() is called (from that
// thread) or `cancel` is cancelled (from any thread). This is how the blocking
// forms below wait for work that runs on the event loop.
class BlockingWait {
  public:
    explicit BlockingWait(HttpCancel* cancel);
    ~BlockingWait();
    BlockingWait(const BlockingWait&) = delete;
    BlockingWait& operator=(const BlockingWait&) = delete;

    // True once finished, false when cancelled (at once if it already was).
    bool Run();
    void Finish();

  private:
    struct Loop;
    HttpCancel* m_cancel;
    std::unique_ptr<Loop> m_loop;
    bool m_finished = false;
};

// One HTTP(S) GET. Certificate verification is always on; `caFile` adds the
// certificates of a private service to the system's trusted ones, and a
// certificate whose alternative names do not include the host is refused
// whatever its common name says. Redirects, when followed, are bounded and
// never lead from https to plain http; the request's own headers go only to
// the host first asked. Header lines holding CR, LF or NUL are refused. The
// proxy is ProxyConfig::ForHost's for each address.
struct HttpRequest {
    QString url;
    QList<QByteArray> headers;  // complete header lines without CR LF: "Name: value"
    bool followRedirects = false;
    int maxRedirects = 10;
    int connectTimeoutMs = 15000;  // until the request is on its way (TCP and TLS)
    int totalTimeoutMs = 60000;
    QString caFile;
    QByteArray userAgent = "MSMSG";
    qsizetype maxHeaderBytes = 64 * 1024;      // a larger header block fails the request
    qsizetype maxBodyBytes = 4 * 1024 * 1024;  // a larger body fails the request
    HttpCancel* cancel = nullptr;              // HttpGet only; not owned, must outlive it
};

struct HttpResponse {
    bool ok = false;     // a complete response arrived
    long status = 0;     // of the last response
    QByteArray headers;  // raw header block of the last response, lines ended by CR LF
    QByteArray body;
    int redirects = 0;                               // how many redirects were followed
    QString url;                                     // of the last response
    QString error;                                   // why there is no response
    bool cancelled = false;                          // HttpCancel::Cancel() stopped it
    ProxyFailure proxyFailure = ProxyFailure::None;  // the proxy stood in the way
};

// One GET on the event loop of the thread that creates it. `done` is called
// once, from the event loop, never from the constructor; destroying the fetch
// stops it at once and `done` is not called.
class HttpFetch final : public QObject {
  public:
    using Done = std::function<void(const HttpResponse&)>;
    HttpFetch(HttpRequest request, Done done);
    ~HttpFetch() override;

  private:
    struct Private;
    std::unique_ptr<Private> d;
};

// The blocking form: runs an HttpFetch on this thread's event loop.
HttpResponse HttpGet(const HttpRequest& request);

}  // namespace quillon
