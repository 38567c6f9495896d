#pragma once

#include <QNetworkProxy>
#include <QString>
#include <optional>

namespace quillon {

// The proxy an outgoing connection goes through: SOCKS5 or HTTP CONNECT, with
// optional credentials. Chosen per destination: the user's own setting when
// there is one (SetConfigured), otherwise the environment (https_proxy for
// https, http_proxy for http, all_proxy for everything, no_proxy to exempt
// hosts), as other programs on the desktop do.
struct ProxyConfig {
    enum class Type {
        None,
        Socks5,
        Http,
        Unusable,  // named, but of a kind we cannot speak: the connection fails
    };
    Type type = Type::None;
    QString host;
    quint16 port = 0;
    QString user;
    QString password;

    bool IsSet() const { return type != Type::None; }
    QNetworkProxy ToNetworkProxy() const;
    // "socks5://host:port" with no credentials, for traces and notices.
    QString Describe() const;

    // "socks5://[user:pass@]host[:port]" (also socks5h), "http://..." or a bare
    // "host:port" (HTTP). Nothing for an empty text; Unusable for any other
    // scheme or a text that is no address.
    static std::optional<ProxyConfig> FromUrl(const QString& text);
    // The settings' form: type "socks5", "http" or "none"; an empty type
    // leaves the choice to the environment (nothing returned).
    static std::optional<ProxyConfig> FromSettings(const QString& type, const QString& host,
                                                   int port, const QString& user,
                                                   const QString& password);

    // The proxy for a connection to `host`. `scheme` is "https" or "http" for
    // web requests, empty for the messenger's own connections.
    static ProxyConfig ForHost(const QString& host, const QString& scheme = QString());
    // Whether the messenger's connections go through a proxy (one the user
    // set, or all_proxy), as far as it can be told without their host.
    static bool InUse();
    // Whether no_proxy (or NO_PROXY) exempts `host`.
    static bool Exempt(const QString& host);

    // The user's choice for the whole program; nothing gives the choice back
    // to the environment. Safe to call from any thread.
    static void SetConfigured(std::optional<ProxyConfig> proxy);
};

// Why a connection through a proxy did not get through, for the user.
enum class ProxyFailure {
    None,
    Unreachable,  // the proxy itself did not answer
    Refused,      // the proxy would not connect us to the server
    Credentials,  // the proxy wants a user name and password, or refused ours
    Unusable,     // the configured proxy is of a kind we cannot speak
};

// A connection through the proxy that failed reports this as its error, beyond
// the range of errno values.
int ErrorOfProxyFailure(ProxyFailure failure);
// The failure an error stands for; None for an ordinary error.
ProxyFailure ProxyFailureOfError(int error);

// The user's message for a failure; empty for None.
QString ProxyFailureText(ProxyFailure failure);

}  // namespace quillon
