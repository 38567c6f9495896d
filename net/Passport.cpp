/*
 * Gets a Passport ticket for an account. PassportExchange runs a chain of asynchronous GETs
 * through its Private: first to the nexus to learn the https login server, then to that server
 * with an Authorization header. It reports one PassportResult through its Done callback. Each
 * step's handler either starts the next fetch or calls Finish. The whole chain shares one deadline
 * and a redirect budget that is reset for the login stage. The blocking GetPassportTicket wraps an
 * exchange in a BlockingWait, and the free helpers parse the Location, PassportURLs and
 * Authentication-Info headers.
 */
#include "net/Passport.h"

#include "net/TraceRedaction.h"
#include "platform/DebugTrace.h"
#include "platform/HttpClient.h"

#include <QDeadlineTimer>
#include <QList>
#include <QRegularExpression>
#include <QUrl>
#include <optional>

namespace quillon {

namespace {

// The value of the first header called `name` in a raw header block. Names are
// compared without regard to case: HTTP says so, and HTTP/2 sends them in
// lower case.
std::optional<QByteArray> HeaderValue(const QByteArray& block, QByteArrayView name) {
    // Splitting on LF leaves a CR at each line's end, which the trim removes. The first matching
    // line wins, so a repeated header gives its first value.
    for (const QByteArray& line : block.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;  // the status line, the blank end line
        if (line.first(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.sliced(colon + 1).trimmed();  // trimming drops the CR too
    }
    return std::nullopt;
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
    // One header line: the encoded origin, then the account and password through UrlEncode, then
    // the server's challenge appended as it stands after a comma.
    const QString line = QStringLiteral("Authorization: Passport1.4 OrgVerb=GET,OrgURL=") +
                         EncodeOrigin(config.originUrl) + QStringLiteral(",sign-in=") +
                         UrlEncode(account) + QStringLiteral(",pwd=") + UrlEncode(password) + u',' +
                         challenge;
    return line.toUtf8();
}

// Traces the detail through RedactForTrace but returns it unredacted in the result, together with
// the outcome and the proxy failure.
PassportResult Failed(PassportResult::Outcome outcome, const QString& detail,
                      ProxyFailure proxy = ProxyFailure::None) {
    DebugTrace(QStringLiteral("GetPassportTicket: %1").arg(RedactForTrace(detail)));
    PassportResult result;
    result.outcome = outcome;
    result.detail = detail;
    result.proxyFailure = proxy;
    return result;
}

// A request that brought no answer: the service was not reached.
PassportResult NoAnswer(const HttpResponse& response, const char* step) {
    // The HTTP client's error text becomes the detail, and its proxy failure is carried into the
    // result.
    return Failed(PassportResult::Outcome::Unreachable,
                  QStringLiteral("%1 failed: %2").arg(QLatin1String(step), response.error),
                  response.proxyFailure);
}

}  // namespace

// Where a Location header points, resolved against the URL that answered.
// Only https is followed: the next request carries the password.
std::optional<QString> RedirectTarget(const HttpResponse& response, const QString& requestedUrl) {
    // Three results: nothing when there is no Location; an empty string when the target is not
    // https or has no host; otherwise the absolute, fully encoded target. Callers treat nothing as
    // a final answer and an empty string as a redirect they refuse.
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

// The login server the nexus names. Today's service writes it with its
// scheme ("DALogin=https://host/path"), the historical one without
// ("DALogin=host/path"); the password goes there, so only https is taken.
QString LoginUrlFrom(const QByteArray& headers) {
    const std::optional<QByteArray> urls = HeaderValue(headers, "PassportURLs");
    if (!urls)
        return QString();
    // For "DARealm=x,DALogin=login.host/ppsecure,DAReg=y" the value is cut at the next comma to
    // "login.host/ppsecure". The 8 skips the length of "DALogin=".
    const qsizetype start = urls->indexOf("DALogin=");
    if (start < 0)
        return QString();
    QByteArray value = urls->sliced(start + 8);
    const qsizetype end = value.indexOf(',');
    if (end >= 0)
        value.truncate(end);
    value = value.trimmed();
    if (value.isEmpty())
        return QString();
    QString text = QString::fromUtf8(value);
    static const QRegularExpression withScheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    if (!withScheme.match(text).hasMatch())
        text.prepend(QStringLiteral("https://"));
    const QUrl url(text);
    if (!url.isValid() || url.scheme().compare(u"https", Qt::CaseInsensitive) != 0 ||
        url.host().isEmpty())
        return QString();
    return url.toString(QUrl::FullyEncoded);
}

QString TicketFrom(const QByteArray& headers) {
    const std::optional<QByteArray> info = HeaderValue(headers, "Authentication-Info");
    if (!info)
        return QString();
    static constexpr QByteArrayView marker = "from-PP='";
    // The ticket is the text between the quotes of from-PP='...'. A missing closing quote gives no
    // ticket rather than a partial one.
    const qsizetype start = info->indexOf(marker);
    if (start < 0)
        return QString();
    const qsizetype from = start + marker.size();
    const qsizetype end = info->indexOf('\'', from);
    if (end < 0)
        return QString();
    return QString::fromLatin1(info->sliced(from, end - from));
}

// Blank or whitespace-only nexus and origin settings keep the values PassportConfig starts with.
// The CA file is always taken, trimmed, so a blank one becomes empty.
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

// Percent-encodes only the characters in `reserved`, as two hex digits of the code: "@" (0x40)
// gives 4 and 0, so "%40". Every other character is copied as it is.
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

// The nexus names the login server: redirects are followed by the client and,
// should the last answer still carry a Location, by hand, all within one
// bound. Then the login server, whose redirects are followed by hand so that
// every address gets the credentials anew.
struct PassportExchange::Private {
    // The deadline starts when Private is built and bounds the whole exchange. A setting of zero
    // or less becomes 1 ms, so a negative value cannot mean no deadline.
    Private(PassportExchange* q, PassportConfig config, QString account, QString password,
            QString challenge, Done done)
        : q(q),
          config(std::move(config)),
          account(std::move(account)),
          password(std::move(password)),
          challenge(std::move(challenge)),
          done(std::move(done)),
          deadline(qMax(1, this->config.exchangeTimeoutMs)) {}

    PassportExchange* q;
    PassportConfig config;
    QString account;
    QString password;
    QString challenge;
    Done done;
    QDeadlineTimer deadline;
    // Replaced by each Fetch, so only the latest request is held.
    std::unique_ptr<HttpFetch> fetch;
    QString url;
    // The redirect budget of the current stage. It is set from maxRedirects for the nexus and
    // reduced by the redirects the client followed and by each one followed by hand. It is then
    // set anew for the login server.
    int redirectsLeft = 0;

    // One GET within what is left of the whole exchange's time.
    void Fetch(const QList<QByteArray>& headers, bool followRedirects, int maxRedirects,
               void (Private::*next)(const HttpResponse&)) {
        // Each step gets only the time still left, so a slow nexus leaves less for the login
        // server. With no time left, the exchange ends Unreachable without sending a request.
        const qint64 left = deadline.remainingTime();
        if (left <= 0)
            return Finish(
                Failed(PassportResult::Outcome::Unreachable, QStringLiteral("out of time")));
        HttpRequest request;
        request.url = url;
        request.headers = headers;
        request.followRedirects = followRedirects;
        request.maxRedirects = maxRedirects;
        // Both timeouts are capped at the time left. With 3000 ms left and a 10000 ms total
        // timeout configured, the request gets 3000.
        request.connectTimeoutMs = int(qMin<qint64>(config.connectTimeoutMs, left));
        request.totalTimeoutMs = int(qMin<qint64>(config.totalTimeoutMs, left));
        request.caFile = config.caFile;
        // Private owns the fetch, so the callback's `this` lives at least as long as the request
        // it answers. The callback calls whichever handler the step passed as `next`.
        fetch = std::make_unique<HttpFetch>(
            request, [this, next](const HttpResponse& response) { (this->*next)(response); });
    }

    void AskNexus() {
        DebugTrace(QStringLiteral("GetPassportTicket: nexus %1").arg(RedactForTrace(url)));
        // Nexus requests carry no credentials, and the HTTP client itself follows up to
        // redirectsLeft redirects.
        Fetch({}, true, redirectsLeft, &Private::OnNexus);
    }

    void OnNexus(const HttpResponse& response) {
        if (!response.ok)
            return Finish(NoAnswer(response, "nexus"));
        // Redirects the client has already followed are taken from the budget before any is
        // followed by hand.
        redirectsLeft -= response.redirects;
        const std::optional<QString> next = RedirectTarget(response, url);
        // No Location means this is the nexus's final answer, so it has to name the login server.
        if (!next) {
            const QString loginUrl = LoginUrlFrom(response.headers);
            if (loginUrl.isEmpty()) {
                return Finish(Failed(PassportResult::Outcome::Unreachable,
                                     QStringLiteral("nexus answer %1 names no https login server")
                                         .arg(response.status)));
            }
            url = loginUrl;
            // The login stage gets a fresh budget that nexus redirects have not used up.
            redirectsLeft = qMax(0, config.maxRedirects);
            return AskLogin();
        }
        // An empty target is a Location that is not https. Like a spent budget, it ends the
        // exchange instead of sending a request there.
        if (next->isEmpty() || redirectsLeft <= 0)
            return Finish(Failed(PassportResult::Outcome::Unreachable,
                                 QStringLiteral("nexus redirect not followed")));
        // With a budget of 2 and one redirect followed by the client, one more is followed here
        // and the next one fails.
        --redirectsLeft;
        url = *next;
        AskNexus();
    }

    void AskLogin() {
        DebugTrace(
            QStringLiteral("GetPassportTicket: login %1 as %2").arg(RedactForTrace(url), account));
        // Built anew for every address: each login server must see the credentials.
        Fetch({AuthorizationHeader(config, account, password, challenge)}, false, 0,
              &Private::OnLogin);
    }

    void OnLogin(const HttpResponse& response) {
        if (!response.ok)
            return Finish(NoAnswer(response, "login"));
        // A login redirect spends the budget set after the nexus stage and repeats the request,
        // credentials included, at the new https address.
        if (const std::optional<QString> next = RedirectTarget(response, url)) {
            if (next->isEmpty() || redirectsLeft <= 0)
                return Finish(Failed(PassportResult::Outcome::Unreachable,
                                     QStringLiteral("login redirect not followed")));
            --redirectsLeft;
            url = *next;
            return AskLogin();
        }
        PassportResult result;
        result.ticket = TicketFrom(response.headers);
        // A ticket counts as success whatever the status. Without one, a status of 500 or above
        // counts as unreachable and anything else, such as 401, as a refused sign-in.
        if (!result.ticket.isEmpty()) {
            result.outcome = PassportResult::Outcome::Ticket;
        } else if (response.status >= 500) {
            // The login server failed in itself; it has said nothing about the password.
            result.outcome = PassportResult::Outcome::Unreachable;
        } else {
            result.outcome = PassportResult::Outcome::Refused;
        }
        // The detail holds no credentials, so it is traced without redaction.
        result.detail = QStringLiteral("login answer %1, %2")
                            .arg(response.status)
                            .arg(result.HasTicket() ? "ticket received" : "no ticket");
        DebugTrace(QStringLiteral("GetPassportTicket: %1").arg(result.detail));
        Finish(result);
    }

    void Finish(const PassportResult& result) {
        // `done` is moved out before the call, so a second Finish finds it empty and reports
        // nothing. After the callback, no member is touched, because the callback may have deleted
        // the exchange.
        Done report = std::move(done);
        if (report)
            report(result);  // may destroy the exchange
    }
};

PassportExchange::PassportExchange(PassportConfig config, QString account, QString password,
                                   QString challenge, Done done)
    : d(std::make_unique<Private>(this, std::move(config), std::move(account), std::move(password),
                                  std::move(challenge), std::move(done))) {
    // The first stage starts at the configured nexus with the full redirect budget.
    d->url = d->config.nexusUrl;
    d->redirectsLeft = qMax(0, d->config.maxRedirects);
    // From the event loop: `done` is never called from here.
    QMetaObject::invokeMethod(
        this, [this] { d->AskNexus(); }, Qt::QueuedConnection);
}

PassportExchange::~PassportExchange() = default;

PassportResult GetPassportTicket(const PassportConfig& config, const QString& account,
                                 const QString& password, const QString& challenge,
                                 HttpCancel* cancel) {
    // A token that is already cancelled returns Cancelled before any network work.
    if (cancel && cancel->IsCancelled())
        return Failed(PassportResult::Outcome::Cancelled, QStringLiteral("cancelled"));
    // Run blocks until the callback calls Finish or the token cancels. The callback captures these
    // locals by reference; the exchange, declared after them, is destroyed before them.
    BlockingWait wait(cancel);
    PassportResult result;
    PassportExchange exchange(config, account, password, challenge,
                              [&](const PassportResult& outcome) {
                                  result = outcome;
                                  wait.Finish();
                              });
    // When Run returns false the result counts as cancelled, and anything the exchange reported is
    // dropped.
    if (!wait.Run())
        return Failed(PassportResult::Outcome::Cancelled, QStringLiteral("cancelled"));
    return result;
}

void GetPassportTicket(const PassportConfig& config, const QString& account,
                       const QString& password, const QString& challenge, QString& ticket) {
    const PassportResult result = GetPassportTicket(config, account, password, challenge);
    // Any outcome other than a ticket leaves `ticket` empty, so callers of this form cannot tell a
    // refused password from an unreachable service.
    ticket = result.HasTicket() ? result.ticket : QString();
}

}  // namespace quillon
