/*
 * Builds the update-check address from the configured host, fetches it once over HTTP, and parses
 * a server reply into an announcement. StartConfigured reads the settings and returns no check
 * when the host is blank or unusable. The constructor starts the fetch at once. OnResponse marks
 * the check finished and posts the body to the owner as kReply. ParseVersionReply reads such a
 * body.
 */
#include "app/VersionCheck.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>
#include <QVariant>

#include "app/ProgramVersion.h"
#include "platform/DebugTrace.h"
#include "platform/UserEvent.h"
#include "settings/SettingsStore.h"

namespace quillon {

namespace {

// A reply is a line or two; anything longer is not one.
constexpr qsizetype kMaxReplyBytes = 64 * 1024;

// Accepts only a strictly valid http or https address that has a host; the scheme is compared
// without regard to case.
bool IsWebAddress(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

}  // namespace

std::optional<VersionAnnouncement> ParseVersionReply(const QString& reply, const QString& running) {
    static const QRegularExpression separators(QStringLiteral("[ \r\n]+"));
    static const QRegularExpression versionShape(QStringLiteral("^[0-9A-Za-z._-]{1,64}$"));
    const QStringList words = reply.split(separators, Qt::SkipEmptyParts);
    // Words past the third are ignored. A reply of fewer than three words, or one not starting
    // with VER, gives nothing.
    if (words.size() < 3 || words[0] != QLatin1String("VER"))
        return std::nullopt;
    // The address is opened on a click: only a web page, never a local file
    // or another program's scheme.
    if (!versionShape.match(words[1]).hasMatch() || !IsWebAddress(words[2]))
        return std::nullopt;
    // Only equality is tested, not order, so a version older than the running one is announced
    // too.
    if (words[1] == running)
        return std::nullopt;
    return VersionAnnouncement{words[1], words[2]};
}

QString VersionCheckUrl(const QString& host, const QString& version) {
    QString text = host.trimmed();
    if (text.isEmpty())
        return {};
    if (!text.contains(QLatin1String("://")))
        text.prepend(QLatin1String("http://"));
    QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // Anything beyond scheme, host and port is refused. A path other than "/", a query, a fragment
    // or user info makes the result empty.
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment() ||
        (!url.path().isEmpty() && url.path() != QLatin1String("/")))
        return {};
    url.setPath(QStringLiteral("/Ver/index.php"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("name"), QStringLiteral("quillon"));
    query.addQueryItem(QStringLiteral("lang"), QStringLiteral("unicode"));
    query.addQueryItem(QStringLiteral("ver"), version);
    url.setQuery(query);
    return url.toString(QUrl::FullyEncoded);
}

VersionCheck::VersionCheck(QObject* owner, QString url, QString caFile)
    : m_url(std::move(url)), m_owner(owner) {
    HttpRequest request;
    request.url = m_url;
    request.caFile = std::move(caFile);
    request.maxBodyBytes = kMaxReplyBytes;
    m_fetch = std::make_unique<HttpFetch>(
        request, [this](const HttpResponse& response) { OnResponse(response); });
}

VersionCheck::~VersionCheck() = default;

std::unique_ptr<VersionCheck> VersionCheck::StartConfigured(QObject* owner,
                                                            const SettingsStore& settings) {
    const QString host = settings.Get(Key::kVersionHost);
    if (host.trimmed().isEmpty())
        return nullptr;
    const QString url = VersionCheckUrl(host, ProgramVersion());
    if (url.isEmpty()) {
        DebugTraceA("Version check fail\n");
        return nullptr;
    }
    return std::make_unique<VersionCheck>(owner, url, settings.Get(Key::kCaFile));
}

void VersionCheck::OnResponse(const HttpResponse& response) {
    // This is set before the status check, so a failed request counts as finished too.
    m_finished = true;
    if (!response.ok || response.status != 200) {
        DebugTraceA("Version check fail\n");
        return;
    }
    PostUserEvent(m_owner, kReply, QString::fromUtf8(response.body));
}

}  // namespace quillon
