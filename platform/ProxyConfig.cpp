/*
 * Chooses the proxy for each outgoing connection. A choice stored by SetConfigured, guarded by a
 * mutex, wins over everything; without one, no_proxy exemptions are checked first and then the
 * scheme's environment variable is parsed by FromUrl. FromUrl and FromSettings turn text into a
 * ProxyConfig and mark anything malformed or of an unknown kind Unusable instead of dropping it,
 * so a bad setting makes connections fail rather than quietly go direct. ProxyFailure values are
 * folded into an int error above the errno range and read back by the inverse function.
 */
#include "platform/ProxyConfig.h"

#include <QHostAddress>
#include <QStringList>
#include <QUrl>
#include <mutex>

namespace quillon {

namespace {

// Guards g_configured, since ForHost, InUse and SetConfigured may be called from different
// threads.
std::mutex g_mutex;
// While this holds a value, ForHost and InUse return it and never read the environment, even when
// the value is of type None, which then means direct connections.
std::optional<ProxyConfig> g_configured;

// Read in the locale's encoding and trimmed, so an unset variable and a blank one both give an
// empty string.
QString Environment(const char* name) {
    return QString::fromLocal8Bit(qgetenv(name)).trimmed();
}

// The first of the variables that is set, in the order other programs read them.
// http_proxy has no upper-case form: CGI programs receive a request's
// "Proxy:" header as HTTP_PROXY.
QString EnvironmentProxy(const QString& scheme) {
    // For an empty or unknown scheme, as InUse passes, only all_proxy and ALL_PROXY are consulted.
    QStringList names;
    if (scheme == u"https")
        names = {QStringLiteral("https_proxy"), QStringLiteral("HTTPS_PROXY")};
    else if (scheme == u"http")
        names = {QStringLiteral("http_proxy")};
    names << QStringLiteral("all_proxy") << QStringLiteral("ALL_PROXY");
    for (const QString& name : names) {
        const QString value = Environment(name.toLatin1().constData());
        // An empty value counts as unset, so the next name in the list is tried.
        if (!value.isEmpty())
            return value;
    }
    return {};
}

bool EntryCovers(QString entry, const QString& host, const QHostAddress& address) {
    if (entry == u"*")
        return true;
    if (!address.isNull()) {
        const auto subnet = QHostAddress::parseSubnet(entry);
        if (subnet.first.isNull())
            return QHostAddress(entry).isEqual(address);
        return address.isInSubnet(subnet);
    }
    // "host:port" names the host for every port here.
    if (entry.count(u':') == 1)
        entry.truncate(entry.indexOf(u':'));
    // Leading dots are dropped so that ".example.com" and "example.com" cover the same hosts.
    while (entry.startsWith(u'.'))
        entry.remove(0, 1);
    // An entry left empty, such as "." or ":8080", covers nothing.
    if (entry.isEmpty())
        return false;
    // Matches only on a label boundary: "example.com" covers "a.example.com" but not
    // "badexample.com".
    return host == entry || host.endsWith(u'.' + entry);
}

}  // namespace

// Unusable also maps to NoProxy here, so only the type tells it apart from a direct connection.
QNetworkProxy ProxyConfig::ToNetworkProxy() const {
    switch (type) {
        case Type::Socks5:
            return QNetworkProxy(QNetworkProxy::Socks5Proxy, host, port, user, password);
        case Type::Http:
            return QNetworkProxy(QNetworkProxy::HttpProxy, host, port, user, password);
        case Type::None:
        case Type::Unusable:
            break;
    }
    return QNetworkProxy(QNetworkProxy::NoProxy);
}

QString ProxyConfig::Describe() const {
    switch (type) {
        case Type::None:
            return QStringLiteral("direct");
        case Type::Unusable:
            return QStringLiteral("unusable proxy");
        case Type::Socks5:
            // Credentials are left out of the description.
            return QStringLiteral("socks5://%1:%2").arg(host).arg(port);
        case Type::Http:
            return QStringLiteral("http://%1:%2").arg(host).arg(port);
    }
    return {};
}

std::optional<ProxyConfig> ProxyConfig::FromUrl(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const QUrl url(trimmed.contains(QLatin1String("://")) ? trimmed
                                                          : QStringLiteral("http://") + trimmed);
    const QString scheme = url.scheme().toLower();
    ProxyConfig proxy;
    // socks5h is handled the same as socks5.
    if (scheme == u"socks5" || scheme == u"socks5h")
        proxy.type = Type::Socks5;
    else if (scheme == u"http")
        proxy.type = Type::Http;
    else
        proxy.type = Type::Unusable;
    const int port = url.port(1080);
    // An unparsable URL, a missing host or an out-of-range port gives Unusable with no host. An
    // unknown scheme stays Unusable but still keeps its host and port.
    if (!url.isValid() || url.host().isEmpty() || port <= 0 || port > 65535) {
        proxy.type = Type::Unusable;
        return proxy;
    }
    proxy.host = url.host();
    proxy.port = quint16(port);
    proxy.user = url.userName(QUrl::FullyDecoded);
    proxy.password = url.password(QUrl::FullyDecoded);
    return proxy;
}

std::optional<ProxyConfig> ProxyConfig::FromSettings(const QString& type, const QString& host,
                                                     int port, const QString& user,
                                                     const QString& password) {
    // Empty means no preference, while "none" gives a None config, which once stored by
    // SetConfigured forces direct connections.
    const QString kind = type.trimmed().toLower();
    if (kind.isEmpty())
        return std::nullopt;
    ProxyConfig proxy;
    if (kind == u"none")
        return proxy;
    if (kind == u"socks5")
        proxy.type = Type::Socks5;
    else if (kind == u"http")
        proxy.type = Type::Http;
    else
        proxy.type = Type::Unusable;
    proxy.host = host.trimmed();
    // A host that is empty after trimming, or a port outside 1..65535, makes the setting Unusable.
    if (proxy.host.isEmpty() || port <= 0 || port > 65535) {
        proxy.type = Type::Unusable;
        return proxy;
    }
    proxy.port = quint16(port);
    proxy.user = user;
    proxy.password = password;
    return proxy;
}

bool ProxyConfig::Exempt(const QString& host) {
    // NO_PROXY is read only when no_proxy is unset or blank.
    QString noProxy = Environment("no_proxy");
    if (noProxy.isEmpty())
        noProxy = Environment("NO_PROXY");
    if (noProxy.isEmpty())
        return false;
    // Normalizes the host so that "[::1]" compares as "::1" and "Example.COM." as "example.com".
    QString name = host.toLower();
    if (name.startsWith(u'[') && name.endsWith(u']'))
        name = name.mid(1, name.size() - 2);
    while (name.endsWith(u'.'))
        name.chop(1);
    // Null for a host name, which steers EntryCovers to suffix matching.
    const QHostAddress address(name);
    // Entries are separated by commas; blank ones are skipped and each entry is trimmed.
    for (const QString& entry : noProxy.toLower().split(u',', Qt::SkipEmptyParts)) {
        if (EntryCovers(entry.trimmed(), name, address))
            return true;
    }
    return false;
}

ProxyConfig ProxyConfig::ForHost(const QString& host, const QString& scheme) {
    {
        std::lock_guard lock(g_mutex);
        // The configured choice wins even over no_proxy.
        if (g_configured)
            return *g_configured;
    }
    if (Exempt(host))
        return {};
    // An unset variable yields nothing and so direct; a malformed value yields Unusable, not
    // direct.
    return FromUrl(EnvironmentProxy(scheme.toLower())).value_or(ProxyConfig());
}

bool ProxyConfig::InUse() {
    {
        std::lock_guard lock(g_mutex);
        if (g_configured)
            return g_configured->IsSet();
    }
    // Without a host, no_proxy cannot apply and the scheme is unknown, so only all_proxy and
    // ALL_PROXY count here.
    return !EnvironmentProxy(QString()).isEmpty();
}

void ProxyConfig::SetConfigured(std::optional<ProxyConfig> proxy) {
    std::lock_guard lock(g_mutex);
    g_configured = std::move(proxy);
}

namespace {
constexpr int kProxyErrorBase = 0x10000;
}  // namespace

// For example, Refused (value 2) becomes 0x10000 + 2 = 65538, and None becomes 0.
int ErrorOfProxyFailure(ProxyFailure failure) {
    return failure == ProxyFailure::None ? 0 : kProxyErrorBase + int(failure);
}

ProxyFailure ProxyFailureOfError(int error) {
    const int value = error - kProxyErrorBase;
    // Zero, ordinary errno codes and anything past Unusable all give None.
    if (value <= int(ProxyFailure::None) || value > int(ProxyFailure::Unusable))
        return ProxyFailure::None;
    return ProxyFailure(value);
}

// An enum value outside the listed cases falls through to an empty text.
QString ProxyFailureText(ProxyFailure failure) {
    switch (failure) {
        case ProxyFailure::None:
            return {};
        case ProxyFailure::Unreachable:
            return QStringLiteral("프록시 서버에 연결할 수 없습니다. 프록시 설정을 확인하세요.");
        case ProxyFailure::Refused:
            return QStringLiteral("프록시 서버가 연결을 거부했습니다. 프록시 설정을 확인하세요.");
        case ProxyFailure::Credentials:
            return QStringLiteral(
                "프록시 서버가 사용자 이름과 비밀번호를 요구합니다. 프록시 설정을 확인하세요.");
        case ProxyFailure::Unusable:
            return QStringLiteral(
                "지원하지 않는 프록시 설정입니다. SOCKS5 또는 HTTP 프록시를 지정하세요.");
    }
    return {};
}

}  // namespace quillon
