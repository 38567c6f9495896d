#include "net/Passport.h"

#include "platform/DebugTrace.h"
#include "platform/HttpClient.h"

#include <QDeadlineTimer>
#include <QList>
#include <QUrl>
#include <optional>

namespace quillon {

namespace {

// The value of the first header called `name` in a raw header block. Names are
// compared without regard to case: HTTP says so, and HTTP/2 sends them in
// lower case.
std::optional<QByteArray> HeaderValue(const QByteArray& block, QByteArrayView name) {
    for (const QByteArray& line : block.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;  // the status line, the blank end line
        if (line.first(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.sliced(colon + 1).trimmed();  // trimming drops the CR too
    }
    return std::nullopt;
}

// Where a Location header points, resolved against the URL that answered.
// Only https is followed: the next request carries the password.
std::optional<QString> RedirectTarget(const HttpResponse& response, const QString& requestedUrl) {
    const std::optional<QByteArray> location = HeaderValue(response.headers, "Location");
    if (!location)
        return std::nullopt;
    const QUrl base(response.url.isEmpty() ? requestedUrl : response.url);
    const QUrl target = base.resolved(QUrl::fromEncoded(*location));
    if (!target.isValid() || target.scheme().compare(u"https", Qt::CaseInsensitive) != 0 ||
        target.host().isEmpty())
        return QString();
    return target.toString(QUrl::FullyEncoded);
}

QString LoginUrlFrom(const QByteArray& headers) {
    const std::optional<QByteArray> urls = HeaderValue(headers, "PassportURLs");
    if (!urls)
        return QString();
    const qsizetype start = urls->indexOf("DALogin=");
    if (start < 0)
        return QString();
    QByteArray host = urls->sliced(start + 8);
    const qsizetype end = host.indexOf(',');
    if (end >= 0)
        host.truncate(end);
    host = host.trimmed();
    if (host.isEmpty())
        return QString();
    const QUrl url(QStringLiteral("https://") + QString::fromUtf8(host));
    if (!url.isValid() || url.host().isEmpty())
        return QString();
    return url.toString(QUrl::FullyEncoded);
}

QString TicketFrom(const QByteArray& headers) {
    const std::optional<QByteArray> info = HeaderValue(headers, "Authentication-Info");
    if (!info)
        return QString();
    static constexpr QByteArrayView marker = "from-PP='";
    const qsizetype start = info->indexOf(marker);
    if (start < 0)
        return QString();
    const qsizetype from = start + marker.size();
    const qsizetype end = info->indexOf('\'', from);
    if (end < 0)
        return QString();
    return QString::fromLatin1(info->sliced(from, end - from));
}

QString EncodeOrigin(const QString& origin) {
    QString encoded;
    for (const QChar c : origin) {
        if (c == u':')
            encoded += QStringLiteral("%3A");
        else if (c == u'/')
            encoded += QStringLiteral("%2F");
        else if (c == u'.')
            encoded += QStringLiteral("%2E");
        else
            encoded += c;
    }
    return encoded;
}

QByteArray AuthorizationHeader(const PassportConfig& config, const QString& account,
                               const QString& password, const QString& challenge) {
    const QString line = QStringLiteral("Authorization: Passport1.4 OrgVerb=GET,OrgURL=") +
                         EncodeOrigin(config.originUrl) + QStringLiteral(",sign-in=") +
                         UrlEncode(account) + QStringLiteral(",pwd=") + UrlEncode(password) + u',' +
                         challenge;
    return line.toUtf8();
}

// One GET within what is left of the whole exchange's time.
HttpResponse Fetch(const PassportConfig& config, const QDeadlineTimer& deadline, const QString& url,
                   const QList<QByteArray>& headers, bool followRedirects, int maxRedirects) {
    const qint64 left = deadline.remainingTime();
    if (left <= 0) {
        HttpResponse timedOut;
        timedOut.error = QStringLiteral("out of time");
        return timedOut;
    }
    HttpRequest request;
    request.url = url;
    request.headers = headers;
    request.followRedirects = followRedirects;
    request.maxRedirects = maxRedirects;
    request.connectTimeoutMs = int(qMin<qint64>(config.connectTimeoutMs, left));
    request.totalTimeoutMs = int(qMin<qint64>(config.totalTimeoutMs, left));
    request.caFile = config.caFile;
    return HttpGet(request);
}

// The nexus names the login server. Redirects are followed by the client and,
// should the last answer still carry a Location, by hand, all within one bound.
QString FindLoginUrl(const PassportConfig& config, const QDeadlineTimer& deadline) {
    QString url = config.nexusUrl;
    int redirectsLeft = qMax(0, config.maxRedirects);
    for (;;) {
        DebugTrace(QStringLiteral("GetPassportTicket: nexus %1").arg(url));
        const HttpResponse response = Fetch(config, deadline, url, {}, true, redirectsLeft);
        if (!response.ok) {
            DebugTrace(QStringLiteral("GetPassportTicket: nexus failed: %1").arg(response.error));
            return QString();
        }
        redirectsLeft -= response.redirects;
        const std::optional<QString> next = RedirectTarget(response, url);
        if (!next) {
            const QString loginUrl = LoginUrlFrom(response.headers);
            if (loginUrl.isEmpty())
                DebugTraceA("GetPassportTicket: nexus answer %ld names no login server\n",
                            response.status);
            return loginUrl;
        }
        if (next->isEmpty() || redirectsLeft <= 0) {
            DebugTrace(QStringLiteral("GetPassportTicket: nexus redirect not followed"));
            return QString();
        }
        --redirectsLeft;
        url = *next;
    }
}

}  // namespace

PassportConfig MakePassportConfig(const QString& nexusUrl, const QString& caFile,
                                  const QString& originUrl) {
    PassportConfig config;
    if (!nexusUrl.trimmed().isEmpty())
        config.nexusUrl = nexusUrl.trimmed();
    config.caFile = caFile.trimmed();
    if (!originUrl.trimmed().isEmpty())
        config.originUrl = originUrl.trimmed();
    return config;
}

QString UrlEncode(const QString& text) {
    static constexpr QStringView reserved = u";?/:#&=+$, <>~.@";
    static constexpr char hex[] = "0123456789ABCDEF";
    QString encoded;
    encoded.reserve(text.size());
    for (const QChar c : text) {
        if (reserved.contains(c)) {
            const ushort code = c.unicode();
            encoded += u'%';
            encoded += QLatin1Char(hex[code >> 4]);
            encoded += QLatin1Char(hex[code & 0xF]);
        } else {
            encoded += c;
        }
    }
    return encoded;
}

void GetPassportTicket(const PassportConfig& config, const QString& account,
                       const QString& password, const QString& challenge, QString& ticket) {
    ticket.clear();
    const QDeadlineTimer deadline(qMax(1, config.exchangeTimeoutMs));

    QString url = FindLoginUrl(config, deadline);
    if (url.isEmpty())
        return;

    int redirectsLeft = qMax(0, config.maxRedirects);
    HttpResponse response;
    for (;;) {
        // Built anew for every address: each login server must see the credentials.
        const QList<QByteArray> headers{AuthorizationHeader(config, account, password, challenge)};
        DebugTrace(QStringLiteral("GetPassportTicket: login %1 as %2").arg(url, account));
        response = Fetch(config, deadline, url, headers, false, 0);
        if (!response.ok) {
            DebugTrace(QStringLiteral("GetPassportTicket: login failed: %1").arg(response.error));
            return;
        }
        const std::optional<QString> next = RedirectTarget(response, url);
        if (!next)
            break;
        if (next->isEmpty() || redirectsLeft <= 0) {
            DebugTrace(QStringLiteral("GetPassportTicket: login redirect not followed"));
            return;
        }
        --redirectsLeft;
        url = *next;
    }

    ticket = TicketFrom(response.headers);
    DebugTraceA("GetPassportTicket: login answer %ld, %s\n", response.status,
                ticket.isEmpty() ? "no ticket" : "ticket received");
}

}  // namespace quillon
