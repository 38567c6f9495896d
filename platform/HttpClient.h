#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <atomic>
#include <mutex>

namespace quillon {

// Lets another thread stop an HttpGet that is running now or starts later:
// Cancel() wakes the transfer at once, whatever it is waiting for, and the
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
    friend struct HttpCancelAccess;
    std::atomic<bool> m_cancelled{false};
    std::mutex m_mutex;
    void* m_waiting = nullptr;  // the libcurl multi handle of the running request
};

// One HTTP(S) GET. Certificate verification is always on; `caFile` adds the
// certificates of a private service to the system's trusted ones. A proxy set
// in the environment (https_proxy, ...) is used. Redirects, when followed,
// never lead from https to plain http. Header lines holding CR, LF or NUL are
// refused.
struct HttpRequest {
    QString url;
    QList<QByteArray> headers;  // complete header lines without CR LF: "Name: value"
    bool followRedirects = false;
    int maxRedirects = 10;
    int connectTimeoutMs = 15000;
    int totalTimeoutMs = 60000;
    QString caFile;
    QByteArray userAgent = "MSMSG";
    qsizetype maxHeaderBytes = 64 * 1024;      // a larger header block fails the request
    qsizetype maxBodyBytes = 4 * 1024 * 1024;  // a larger body fails the request
    HttpCancel* cancel = nullptr;              // not owned; must outlive the request
};

struct HttpResponse {
    bool ok = false;     // a complete response arrived
    long status = 0;     // of the last response
    QByteArray headers;  // raw header block of the last response, lines ended by CR LF
    QByteArray body;
    int redirects = 0;       // how many redirects were followed
    QString url;             // of the last response
    QString error;           // why there is no response
    bool cancelled = false;  // HttpCancel::Cancel() stopped it
};

HttpResponse HttpGet(const HttpRequest& request);

}  // namespace quillon
