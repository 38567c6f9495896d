#include "platform/HttpClient.h"

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <QFile>
#include <QUrl>
#include <memory>
#include <mutex>

namespace quillon {

namespace {

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct BioDeleter {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct X509Deleter {
    void operator()(X509* cert) const { X509_free(cert); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

bool GlobalInit() {
    static std::once_flag once;
    static CURLcode result = CURLE_FAILED_INIT;
    std::call_once(once, [] { result = curl_global_init(CURL_GLOBAL_DEFAULT); });
    return result == CURLE_OK;
}

struct Transfer {
    const HttpRequest* request = nullptr;
    HttpResponse* response = nullptr;
    QByteArray extraCaPem;
    bool tooLarge = false;
};

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const size_t length = size * count;
    // Every hop (redirects, a proxy's CONNECT answer, 100 Continue) starts with
    // a status line; only the block of the last one is the caller's business.
    if (length >= 5 && memcmp(data, "HTTP/", 5) == 0)
        transfer->response->headers.clear();
    if (transfer->response->headers.size() + qsizetype(length) >
        transfer->request->maxHeaderBytes) {
        transfer->tooLarge = true;
        return 0;
    }
    transfer->response->headers.append(data, qsizetype(length));
    return length;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const size_t length = size * count;
    if (transfer->response->body.size() + qsizetype(length) > transfer->request->maxBodyBytes) {
        transfer->tooLarge = true;
        return 0;
    }
    transfer->response->body.append(data, qsizetype(length));
    return length;
}

// Runs with the OpenSSL context after libcurl has loaded the system's trusted
// certificates, so the extra ones are added to them instead of replacing them.
CURLcode OnSslContext(CURL*, void* sslContext, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext));
    std::unique_ptr<BIO, BioDeleter> bio(
        BIO_new_mem_buf(transfer->extraCaPem.constData(), int(transfer->extraCaPem.size())));
    if (!store || !bio)
        return CURLE_SSL_CERTPROBLEM;
    int added = 0;
    while (std::unique_ptr<X509, X509Deleter> cert{
        PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)}) {
        // Adding a certificate already in the store is not an error in OpenSSL 3.
        if (X509_STORE_add_cert(store, cert.get()) != 1)
            return CURLE_SSL_CERTPROBLEM;
        ++added;
    }
    ERR_clear_error();  // the end of the PEM data leaves a "no start line" error behind
    return added > 0 ? CURLE_OK : CURLE_SSL_CERTPROBLEM;
}

struct MultiDeleter {
    void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
};

bool IsSafeHeaderLine(const QByteArray& line) {
    // A CR, LF or NUL inside a line would let its text start a header of its own.
    return !line.contains('\r') && !line.contains('\n') && !line.contains('\0');
}

}  // namespace

// The cancel object learns which multi handle to wake while a request runs.
struct HttpCancelAccess {
    static bool Enter(HttpCancel& cancel, CURLM* multi) {
        std::lock_guard lock(cancel.m_mutex);
        if (cancel.IsCancelled())
            return false;
        cancel.m_waiting = multi;
        return true;
    }
    static void Leave(HttpCancel& cancel) {
        std::lock_guard lock(cancel.m_mutex);
        cancel.m_waiting = nullptr;
    }
};

void HttpCancel::Cancel() {
    std::lock_guard lock(m_mutex);
    m_cancelled.store(true, std::memory_order_release);
    if (m_waiting)
        curl_multi_wakeup(static_cast<CURLM*>(m_waiting));
}

namespace {

// Runs the transfer through a multi handle so that a cancel from another
// thread wakes its wait at once instead of at the next progress tick.
CURLcode Perform(CURL* curl, HttpCancel* cancel, bool& cancelled) {
    std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!multi)
        return CURLE_OUT_OF_MEMORY;
    if (curl_multi_add_handle(multi.get(), curl) != CURLM_OK)
        return CURLE_FAILED_INIT;
    if (cancel && !HttpCancelAccess::Enter(*cancel, multi.get())) {
        cancelled = true;
        curl_multi_remove_handle(multi.get(), curl);
        return CURLE_ABORTED_BY_CALLBACK;
    }
    CURLcode result = CURLE_OK;
    bool done = false;
    while (!done && !(cancel && cancel->IsCancelled())) {
        int running = 0;
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
            if (message->msg == CURLMSG_DONE) {
                result = message->data.result;
                done = true;
            }
        }
        if (done || running == 0)
            break;
        // Waits for the sockets, libcurl's own timers, or a wake-up from Cancel().
        curl_multi_poll(multi.get(), nullptr, 0, 1000, nullptr);
    }
    if (cancel) {
        HttpCancelAccess::Leave(*cancel);
        if (!done && cancel->IsCancelled()) {
            cancelled = true;
            result = CURLE_ABORTED_BY_CALLBACK;
        }
    }
    if (!done && !cancelled && result == CURLE_OK)
        result = CURLE_GOT_NOTHING;
    curl_multi_remove_handle(multi.get(), curl);
    return result;
}

}  // namespace

HttpResponse HttpGet(const HttpRequest& request) {
    HttpResponse response;
    if (!GlobalInit()) {
        response.error = QStringLiteral("libcurl could not be initialised");
        return response;
    }

    const QUrl url(request.url);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"https" && scheme != u"http") || url.host().isEmpty()) {
        response.error = QStringLiteral("not an http or https URL: %1").arg(request.url);
        return response;
    }

    Transfer transfer;
    transfer.request = &request;
    transfer.response = &response;
    if (!request.caFile.isEmpty()) {
        QFile file(request.caFile);
        if (!file.open(QIODevice::ReadOnly)) {
            response.error = QStringLiteral("cannot read CA file %1").arg(request.caFile);
            return response;
        }
        transfer.extraCaPem = file.readAll();
    }

    Slist headerList;
    for (const QByteArray& line : request.headers) {
        if (!IsSafeHeaderLine(line)) {
            response.error = QStringLiteral("header line with a line break refused");
            return response;
        }
        curl_slist* grown = curl_slist_append(headerList.get(), line.constData());
        if (!grown) {
            response.error = QStringLiteral("out of memory");
            return response;
        }
        headerList.release();
        headerList.reset(grown);
    }

    EasyHandle easy(curl_easy_init());
    if (!easy) {
        response.error = QStringLiteral("libcurl handle could not be created");
        return response;
    }
    CURL* curl = easy.get();
    char errorText[CURL_ERROR_SIZE] = {};
    const QByteArray urlBytes = url.toEncoded();

    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(curl, CURLOPT_URL, urlBytes.constData());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect may upgrade http to https but never take an https request
    // (and the credentials in its headers) to plain http.
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR,
                     scheme == u"https" ? "https" : "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, request.followRedirects ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, long(qMax(0, request.maxRedirects)));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(qMax(1, request.connectTimeoutMs)));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(qMax(1, request.totalTimeoutMs)));
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, request.userAgent.constData());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headerList.get());
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    if (!transfer.extraCaPem.isEmpty()) {
        // The callback changes the store, so it must not be one shared from a cache.
        curl_easy_setopt(curl, CURLOPT_CA_CACHE_TIMEOUT, 0L);
        if (curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, OnSslContext) != CURLE_OK ||
            curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, &transfer) != CURLE_OK) {
            response.error = QStringLiteral("the TLS library cannot take an extra CA file");
            return response;
        }
    }

    const CURLcode result = Perform(curl, request.cancel, response.cancelled);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
    long redirects = 0;
    curl_easy_getinfo(curl, CURLINFO_REDIRECT_COUNT, &redirects);
    response.redirects = int(redirects);
    const char* effectiveUrl = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &effectiveUrl) == CURLE_OK && effectiveUrl)
        response.url = QString::fromUtf8(effectiveUrl);

    if (result != CURLE_OK) {
        response.ok = false;
        if (response.cancelled)
            response.error = QStringLiteral("cancelled");
        else if (transfer.tooLarge)
            response.error = QStringLiteral("response too large");
        else
            response.error =
                QString::fromUtf8(errorText[0] ? errorText : curl_easy_strerror(result));
        response.body.clear();
        return response;
    }
    response.ok = true;
    return response;
}

}  // namespace quillon
