// Reads arbitrary header blocks as the nexus and the login server could
// answer: the login server named, the ticket, and where a redirect points.
// Whatever they say, the password may only ever go to an https host.
#include <QUrl>

#include "fuzz/FuzzSupport.h"
#include "net/Passport.h"
#include "platform/HttpClient.h"

using namespace quillon;

namespace {

bool IsHttpsWithHost(const QString& url) {
    const QUrl parsed(url);
    return parsed.isValid() && parsed.scheme().compare(u"https", Qt::CaseInsensitive) == 0 &&
           !parsed.host().isEmpty();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::StartApp();
    // The first line is the address that answered; the rest is its header block.
    QByteArray rest = fuzz::Bytes(data, size);
    const QString answeredUrl = QString::fromUtf8(fuzz::TakeUntil(rest, '\n'));

    const QString loginUrl = LoginUrlFrom(rest);
    fuzz::Check(loginUrl.isEmpty() || IsHttpsWithHost(loginUrl), "login server not https");

    const QString ticket = TicketFrom(rest);
    fuzz::Check(!ticket.contains(u'\''), "ticket holds its closing quote");

    HttpResponse response;
    response.ok = true;
    response.status = 302;
    response.headers = rest;
    response.url = answeredUrl;
    const std::optional<QString> target = RedirectTarget(response, answeredUrl);
    fuzz::Check(!target || target->isEmpty() || IsHttpsWithHost(*target), "redirect not https");
    response.url.clear();
    const std::optional<QString> fromRequest =
        RedirectTarget(response, QStringLiteral("https://login.example.com/login2.srf"));
    fuzz::Check(!fromRequest || fromRequest->isEmpty() || IsHttpsWithHost(*fromRequest),
                "redirect not https");
    return 0;
}
