#include "net/NsPayload.h"

#include <QHostAddress>
#include <QUrl>

#include "net/CMsgMail.h"
#include "net/ExternalAddress.h"
#include "net/HeaderBlock.h"
#include "net/TraceRedaction.h"
#include "net/WireText.h"
#include "platform/DebugTrace.h"
#include "platform/UserEvent.h"

namespace quillon {

namespace {

HeaderBlock BodyFields(const QByteArray& body) {
    QByteArray headers, rest;
    HeaderBlock::Split(body, headers, rest);
    return HeaderBlock(headers);
}

// The web-mail page a double click on the notice opens: only a web address,
// never a local file or program the server names.
QString WebAddress(const QByteArray& text) {
    const QUrl url(FromAnsi(text.trimmed()), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        if (!text.isEmpty())
            DebugTraceA("NsPayload: a mail address that is no web address, not kept\n");
        return {};
    }
    return url.toString();
}

}  // namespace

bool ParseNsPayload(const QByteArray& payload, QObject* owner) {
    // The profile carries the Passport cookies (MSPAuth): traced without them.
    TraceRedacted(u"", payload);
    QByteArray headerText, body;
    HeaderBlock::Split(payload, headerText, body);
    const HeaderBlock headers(headerText);
    const QByteArray type = headers.Value("Content-Type");

    if (type.contains("text/x-msmsgsinitialemailnotification")) {
        const HeaderBlock fields = BodyFields(body);
        const int unread = LeadingInt(fields.Value("Inbox-Unread"));
        if (unread > 0)
            PostUserEvent(owner, kMailInitial,
                          std::make_unique<CMsgMail>(unread, QString(),
                                                     WebAddress(fields.Value("Post-URL"))));
    }
    if (type.contains("text/x-msmsgsemailnotification")) {
        const HeaderBlock fields = BodyFields(body);
        const QString sender = QStringLiteral("<%1>").arg(FromAnsi(fields.Value("From-Addr")));
        PostUserEvent(owner, kMailNew,
                      std::make_unique<CMsgMail>(1, sender, WebAddress(fields.Value("Post-URL"))));
    }
    if (type.contains("text/x-msmsgsactivemailnotification"))
        PostUserEvent(owner, kMailActivity);
    if (type.contains("text/x-msmsgsprofile")) {
        // Written into our file-transfer answers: an address or nothing.
        // Short forms such as "1" (0.0.0.1) are no address anyone means.
        const QString text = FromAnsi(headers.Value("ClientIP").trimmed());
        const QHostAddress address(text);
        if (!address.isNull() && address.toString() == text)
            SetExternalAddress(text);
    }
    return true;
}

}  // namespace quillon
