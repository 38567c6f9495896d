#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "platform/ProxyConfig.h"

namespace quillon {

class HttpCancel;
struct HttpResponse;

// Where and how the Passport 1.4 ticket is fetched. The defaults are the
// public service's; a private service sets its own nexus and CA file.
struct PassportConfig {
    QString nexusUrl = QStringLiteral("https://nexus.passport.com/rdr/pprdr.asp");
    QString caFile;  // extra trusted certificates (PEM), added to the system's
    QString originUrl = QStringLiteral("http://messenger.msn.com");
    int maxRedirects = 10;  // per step; reaching it means no ticket
    int connectTimeoutMs = 15000;
    int totalTimeoutMs = 60000;      // per request
    int exchangeTimeoutMs = 120000;  // nexus and login together
};

// Builds the configuration from the values the caller read from its
// settings; an empty nexus URL or origin keeps the default.
PassportConfig MakePassportConfig(const QString& nexusUrl, const QString& caFile,
                                  const QString& originUrl = QString());

// Percent-encodes exactly the characters ";?/:#&=+$, <>~.@" as "%XX"; every
// other character, '%' and non-ASCII included, is kept as it is.
QString UrlEncode(const QString& text);

// How a ticket exchange ended. The window tells the user a refused password
// apart from a service it could not reach.
struct PassportResult {
    enum class Outcome {
        Ticket,       // `ticket` holds it
        Refused,      // the login server answered without a ticket: account or password
        Unreachable,  // no usable answer: network, DNS, TLS, time-out, a nexus naming no
                      // (or no https) login server, a login server's own error (5xx)
        Cancelled,    // HttpCancel::Cancel() stopped it
    };
    Outcome outcome = Outcome::Unreachable;
    QString ticket;
    QString detail;                                  // what went wrong, for the trace
    ProxyFailure proxyFailure = ProxyFailure::None;  // Unreachable because of the proxy

    bool HasTicket() const { return outcome == Outcome::Ticket; }
};

// The answers' header blocks, read on their own (the raw block as the HTTP
// client returns it, one header per line).

// The https login server a nexus answer names in "PassportURLs: DALogin=...";
// empty when it names none, or one that is not https with a host.
QString LoginUrlFrom(const QByteArray& headers);

// The ticket between "from-PP='" and "'" in a login answer's
// Authentication-Info header; empty when there is none.
QString TicketFrom(const QByteArray& headers);

// Where an answer's Location header points, resolved against the URL that
// answered: nothing without a Location, empty when the target is not https
// with a host (the next request would carry the password).
std::optional<QString> RedirectTarget(const HttpResponse& response, const QString& requestedUrl);

// Asks the nexus for the login server, then signs in there with the account,
// password and the notification server's challenge, on the event loop of the
// thread that creates it. `done` is called once, from the event loop; destroying
// the exchange stops it at once (any request under way is aborted) and `done`
// is not called.
class PassportExchange final : public QObject {
  public:
    using Done = std::function<void(const PassportResult&)>;
    PassportExchange(PassportConfig config, QString account, QString password, QString challenge,
                     Done done);
    ~PassportExchange() override;

  private:
    struct Private;
    std::unique_ptr<Private> d;
};

// The blocking form: runs a PassportExchange on this thread's event loop;
// `cancel`, when given, stops it from another thread.
PassportResult GetPassportTicket(const PassportConfig& config, const QString& account,
                                 const QString& password, const QString& challenge,
                                 HttpCancel* cancel = nullptr);

// The same, writing only the ticket; on any failure `ticket` is left empty.
void GetPassportTicket(const PassportConfig& config, const QString& account,
                       const QString& password, const QString& challenge, QString& ticket);

}  // namespace quillon
