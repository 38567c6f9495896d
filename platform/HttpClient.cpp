/*
 * Performs HTTP GET requests with Qt networking, either asynchronously through HttpFetch or
 * blocking through HttpGet. HttpFetch owns a Private that validates the request and then sends one
 * hop at a time with manual redirects. Each fetch is bounded by a connect timer, a total timer,
 * header and body size limits, and an extra certificate name check. Every outcome goes through
 * Complete, which hands the response to the done callback from the event loop. HttpGet runs a
 * fetch inside a BlockingWait, whose nested event loop an HttpCancel can quit.
 */
#include "platform/HttpClient.h"

#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>

namespace quillon {

void HttpCancel::Cancel() {
    // Run registers its loop under the same mutex, so a cancel either finds the loop and posts it
    // a quit, or comes first and makes Run return at once.
    std::lock_guard lock(m_mutex);
    m_cancelled.store(true, std::memory_order_release);
    if (m_waiting)
        QMetaObject::invokeMethod(m_waiting, "quit", Qt::QueuedConnection);
}

struct BlockingWait::Loop {
    QEventLoop loop;
};

BlockingWait::BlockingWait(HttpCancel* cancel)
    : m_cancel(cancel), m_loop(std::make_unique<Loop>()) {}

BlockingWait::~BlockingWait() = default;

// Returns true only when Finish was called; a loop quit by Cancel leaves m_finished false.
bool BlockingWait::Run() {
    if (m_cancel) {
        std::lock_guard lock(m_cancel->m_mutex);
        if (m_cancel->IsCancelled())
            return false;
        m_cancel->m_waiting = &m_loop->loop;
    }
    // A quit issued before exec does not stop a later exec, so the loop is entered only while
    // Finish has not yet run.
    if (!m_finished)
        m_loop->loop.exec();
    // Unregistered before returning, so a later Cancel posts no quit to a loop that is about to be
    // destroyed.
    if (m_cancel) {
        std::lock_guard lock(m_cancel->m_mutex);
        m_cancel->m_waiting = nullptr;
    }
    return m_finished;
}

void BlockingWait::Finish() {
    m_finished = true;
    m_loop->loop.quit();
}

namespace {

bool IsSafeHeaderLine(const QByteArray& line) {
    // A CR, LF or NUL inside a line would let its text start a header of its own.
    return !line.contains('\r') && !line.contains('\n') && !line.contains('\0');
}

bool IsRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool SameOrigin(const QUrl& a, const QUrl& b) {
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           a.port(a.scheme() == u"https" ? 443 : 80) == b.port(b.scheme() == u"https" ? 443 : 80);
}

// `host` is expected lowercased, without a trailing dot. For *.example.com and a.example.com, both
// sides reduce to .example.com and match; b.a.example.com reduces to .a.example.com and fails.
bool DnsNameMatches(QString pattern, const QString& host) {
    pattern = pattern.toLower();
    if (pattern.endsWith(u'.'))
        pattern.chop(1);
    if (pattern == host)
        return true;
    // "*.example.com" stands for exactly one leading label.
    if (!pattern.startsWith(QLatin1String("*.")))
        return false;
    const qsizetype dot = host.indexOf(u'.');
    return dot > 0 && host.mid(dot) == pattern.mid(1);
}

// Where a certificate lists alternative names, they alone name its hosts: a
// common name that happens to read like the host does not count.
bool AlternativeNamesCover(const QSslCertificate& certificate, const QString& host) {
    const auto names = certificate.subjectAlternativeNames();
    if (names.isEmpty())
        return true;  // nothing beyond the common name, which TLS has checked
    // A host that parses as an IP address is matched only against IP entries, never against DNS
    // names.
    const QHostAddress address(host);
    if (!address.isNull()) {
        for (const QString& entry : names.values(QSsl::IpAddressEntry)) {
            if (QHostAddress(entry).isEqual(address, QHostAddress::StrictConversion))
                return true;
        }
        return false;
    }
    QString lower = host.toLower();
    if (lower.endsWith(u'.'))
        lower.chop(1);
    for (const QString& entry : names.values(QSsl::DnsEntry)) {
        if (DnsNameMatches(entry, lower))
            return true;
    }
    return false;
}

// Qt exposes no raw status line, so one is rebuilt from the HTTP/2 flag, the status and the reason
// phrase, e.g. "HTTP/1.1 404 Not Found" followed by CRLF.
QByteArray StatusLine(QNetworkReply* reply, int status) {
    const bool http2 = reply->attribute(QNetworkRequest::Http2WasUsedAttribute).toBool();
    QByteArray line = http2 ? "HTTP/2 " : "HTTP/1.1 ";
    line += QByteArray::number(status);
    const QByteArray reason =
        reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
    if (!reason.isEmpty())
        line += ' ' + reason;
    return line + "\r\n";
}

// The reply carries an HTTP answer (any status), not a failure to get one.
bool HasAnswer(QNetworkReply* reply) {
    if (!reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
        return false;
    const int error = reply->error();
    const bool network = error > 0 && error < 200;  // connection, TLS, proxy
    // Protocol errors also count as no answer, whereas content errors such as a 404 still carry
    // the server's status and are returned as answers.
    return !network && error != QNetworkReply::ProtocolUnknownError &&
           error != QNetworkReply::ProtocolFailure;
}

// A failure is put down to the proxy only when this hop went through one.
ProxyFailure ProxyFailureOf(QNetworkReply::NetworkError error, bool viaProxy) {
    if (!viaProxy)
        return ProxyFailure::None;
    switch (error) {
        case QNetworkReply::ProxyAuthenticationRequiredError:
            return ProxyFailure::Credentials;
        case QNetworkReply::ProxyNotFoundError:
        case QNetworkReply::ProxyTimeoutError:
            return ProxyFailure::Unreachable;
        // Qt says so both for the proxy's port and for a CONNECT it turned down.
        case QNetworkReply::ProxyConnectionRefusedError:
        case QNetworkReply::ProxyConnectionClosedError:
        case QNetworkReply::UnknownProxyError:
        case QNetworkReply::UnknownNetworkError:  // a CONNECT turned down comes as this
            return ProxyFailure::Refused;
        default:
            return ProxyFailure::None;
    }
}

}  // namespace

// Holds all state of one fetch. q is the owning HttpFetch and serves as the context of every
// connection made here, so those connections end with it.
struct HttpFetch::Private {
    Private(HttpFetch* q, HttpRequest request, Done done)
        : q(q), request(std::move(request)), done(std::move(done)) {}

    HttpFetch* q;
    HttpRequest request;
    Done done;
    QNetworkAccessManager manager;
    QPointer<QNetworkReply> reply;
    QTimer connectTimer;
    QTimer totalTimer;
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    HttpResponse response;
    QUrl first;
    QUrl current;
    // Set once any hop used https and never cleared, so no later redirect may fall back to plain
    // http.
    bool wentHttps = false;
    bool viaProxy = false;
    QString stopReason;  // why we aborted the reply ourselves

    void Begin() {
        const QUrl url(request.url);
        const QString scheme = url.scheme().toLower();
        // Validation failures also go through Fail and Complete, so they too reach the callback
        // only from the event loop.
        if (!url.isValid() || (scheme != u"https" && scheme != u"http") || url.host().isEmpty())
            return Fail(QStringLiteral("not an http or https URL: %1").arg(request.url));
        for (const QByteArray& line : request.headers) {
            // A missing colon, or one at position 0, leaves no header name, since Send splits each
            // line at its first colon.
            if (!IsSafeHeaderLine(line) || line.indexOf(':') <= 0)
                return Fail(QStringLiteral("header line with a line break refused"));
        }
        if (!request.caFile.isEmpty()) {
            QFile file(request.caFile);
            if (!file.open(QIODevice::ReadOnly))
                return Fail(QStringLiteral("cannot read CA file %1").arg(request.caFile));
            const QList<QSslCertificate> extra = QSslCertificate::fromData(file.readAll());
            if (extra.isEmpty())
                return Fail(QStringLiteral("no certificate in CA file %1").arg(request.caFile));
            // Setting the list ends the loading of the system's on demand, so
            // they are named here together with the extra ones.
            ssl.setCaCertificates(QSslConfiguration::systemCaCertificates() + extra);
        }
        ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);

        connectTimer.setSingleShot(true);
        totalTimer.setSingleShot(true);
        QObject::connect(&connectTimer, &QTimer::timeout, q,
                         [this] { Stop(QStringLiteral("connection timed out")); });
        QObject::connect(&totalTimer, &QTimer::timeout, q,
                         [this] { Stop(QStringLiteral("request timed out")); });
        // The total timer is started once and spans all redirects, whereas Send restarts the
        // connect timer for each hop; timeouts below 1 ms become 1 ms.
        totalTimer.start(qMax(1, request.totalTimeoutMs));
        first = url;
        Send(url);
    }

    void Send(const QUrl& url) {
        current = url;
        wentHttps = wentHttps || url.scheme().compare(u"https", Qt::CaseInsensitive) == 0;
        // Cleared for each hop, so the response holds only the last hop's data while the redirect
        // count keeps growing.
        response.headers.clear();
        response.body.clear();
        response.status = 0;

        QNetworkRequest r(url);
        // Qt follows no redirect itself; OnFinished decides whether to follow and where.
        r.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::ManualRedirectPolicy);
        r.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        r.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        r.setHeader(QNetworkRequest::UserAgentHeader, request.userAgent);
        // Credentials in the headers are meant for the host first asked only.
        if (SameOrigin(url, first)) {
            for (const QByteArray& line : request.headers) {
                const qsizetype colon = line.indexOf(':');
                r.setRawHeader(line.first(colon).trimmed(), line.sliced(colon + 1).trimmed());
            }
        }
        if (url.scheme().compare(u"https", Qt::CaseInsensitive) == 0)
            r.setSslConfiguration(ssl);
        // The proxy is chosen anew for each hop, because a redirect may change the host or the
        // scheme.
        const ProxyConfig proxy = ProxyConfig::ForHost(url.host(), url.scheme());
        if (proxy.type == ProxyConfig::Type::Unusable) {
            response.proxyFailure = ProxyFailure::Unusable;
            return Fail(QStringLiteral("the proxy setting cannot be used"));
        }
        manager.setProxy(proxy.ToNetworkProxy());
        viaProxy = proxy.IsSet();

        reply = manager.get(r);
        // This local, which shadows the member `current`, ties each lambda to this hop's reply,
        // while the QPointer member changes with the next hop or is cleared.
        QNetworkReply* current = reply;
        QObject::connect(current, &QNetworkReply::requestSent, q, [this] { connectTimer.stop(); });
        QObject::connect(current, &QNetworkReply::encrypted, q, [this, current] {
            // Runs once the encrypted connection is up and Qt's own verification has passed, and
            // checks against this hop's host.
            if (!AlternativeNamesCover(current->sslConfiguration().peerCertificate(),
                                       this->current.host()))
                Stop(QStringLiteral("the certificate is not for %1").arg(this->current.host()));
        });
        QObject::connect(current, &QNetworkReply::metaDataChanged, q, [this, current] {
            connectTimer.stop();
            qsizetype size = 0;
            // Each header counts its name, its value and 4 bytes for the colon, space, CR and LF:
            // "Content-Type: text/html" counts 12 + 9 + 4 = 25.
            for (const auto& [name, value] : current->rawHeaderPairs())
                size += name.size() + value.size() + 4;
            if (size > request.maxHeaderBytes)
                Stop(QStringLiteral("response too large"));
        });
        QObject::connect(current, &QNetworkReply::readyRead, q, [this, current] {
            // The body limit is checked as data arrives, so an oversized body is cut off early
            // rather than read to the end.
            response.body += current->readAll();
            if (response.body.size() > request.maxBodyBytes)
                Stop(QStringLiteral("response too large"));
        });
        QObject::connect(current, &QNetworkReply::finished, q,
                         [this, current] { OnFinished(current); });
        connectTimer.start(qMax(1, request.connectTimeoutMs));
    }

    // Ends the request on our own account; `reason` is the error reported.
    void Stop(const QString& reason) {
        // The first reason wins. Aborting makes the reply finish, and OnFinished then reports this
        // reason instead of the cancellation error.
        if (stopReason.isEmpty())
            stopReason = reason;
        if (reply)
            reply->abort();
    }

    void OnFinished(QNetworkReply* answered) {
        // Drops every connection whose context is q, so no further signal from this reply reaches
        // the lambdas; deleteLater is used because the reply is still emitting finished.
        answered->disconnect(q);
        answered->deleteLater();
        reply = nullptr;
        connectTimer.stop();
        // Checked first, since a reply we aborted reports only a generic cancellation error.
        if (!stopReason.isEmpty())
            return Fail(stopReason);
        if (!HasAnswer(answered)) {
            response.proxyFailure = ProxyFailureOf(answered->error(), viaProxy);
            return Fail(
                QStringLiteral("%1 (%2)").arg(answered->errorString()).arg(answered->error()));
        }
        // Takes whatever readyRead had not yet collected.
        response.body += answered->readAll();
        if (response.body.size() > request.maxBodyBytes)
            return Fail(QStringLiteral("response too large"));

        const int status = answered->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        response.status = status;
        response.url = current.toString(QUrl::FullyEncoded);
        // Rebuilt as a raw header block: the status line, one "name: value" line per header, and
        // an empty line at the end.
        response.headers = StatusLine(answered, status);
        for (const auto& [name, value] : answered->rawHeaderPairs())
            response.headers += name + ": " + value + "\r\n";
        response.headers += "\r\n";

        const QByteArray location = answered->rawHeader("Location");
        if (request.followRedirects && IsRedirect(status) && !location.isEmpty()) {
            const QUrl target = current.resolved(QUrl::fromEncoded(location));
            const QString scheme = target.scheme().toLower();
            // An https target is always allowed. An http target is allowed only while no hop has
            // used https, so a chain from http to https and back to http is refused.
            if (!target.isValid() || target.host().isEmpty() ||
                (scheme != u"https" && (wentHttps || scheme != u"http")))
                return Fail(QStringLiteral("redirect to %1 refused")
                                .arg(target.toString(QUrl::RemoveUserInfo)));
            // With maxRedirects 2, a third redirect fails because the count already equals 2.
            if (response.redirects >= request.maxRedirects)
                return Fail(QStringLiteral("more than %1 redirects").arg(request.maxRedirects));
            ++response.redirects;
            return Send(target);
        }
        response.ok = true;
        Complete();
    }

    void Fail(const QString& error) {
        response.ok = false;
        response.error = error;
        response.body.clear();
        Complete();
    }

    // Reported from the event loop and outside any of the reply's signals, so
    // the owner may destroy the fetch from its callback.
    void Complete() {
        // Both timers stop here so that neither can call Stop after the outcome is settled.
        totalTimer.stop();
        connectTimer.stop();
        QMetaObject::invokeMethod(
            q,
            [this] {
                // The callback and the response are moved into locals first, so nothing in Private
                // is touched after finish returns.
                Done finish = std::move(done);
                const HttpResponse result = std::move(response);
                if (finish)
                    finish(result);  // may destroy the fetch
            },
            Qt::QueuedConnection);
    }
};

HttpFetch::HttpFetch(HttpRequest request, Done done)
    : d(std::make_unique<Private>(this, std::move(request), std::move(done))) {
    // Started from the event loop: a fetch destroyed before it runs sends nothing.
    QMetaObject::invokeMethod(
        this, [this] { d->Begin(); }, Qt::QueuedConnection);
}

HttpFetch::~HttpFetch() {
    // Disconnected first so that the finished signal caused by abort never reaches OnFinished
    // while Private is being destroyed.
    if (d->reply) {
        d->reply->disconnect(this);
        d->reply->abort();
    }
}

// Blocks the caller in a nested event loop until the fetch completes or request.cancel is
// triggered.
HttpResponse HttpGet(const HttpRequest& request) {
    HttpResponse result;
    BlockingWait wait(request.cancel);
    if (request.cancel && request.cancel->IsCancelled()) {
        result.cancelled = true;
        result.error = QStringLiteral("cancelled");
        return result;
    }
    // The callback writes into result and wait by reference. Both outlive fetch, which is declared
    // after them and destroyed first, aborting any reply still running.
    HttpFetch fetch(request, [&](const HttpResponse& response) {
        result = response;
        wait.Finish();
    });
    // A cancel discards any partial result and reports only that the request was cancelled.
    if (!wait.Run()) {
        result = HttpResponse();
        result.cancelled = true;
        result.error = QStringLiteral("cancelled");
    }
    return result;
}

}  // namespace quillon
