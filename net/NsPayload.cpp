#include "net/NsPayload.h"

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
        if (unread != 0)
            PostUserEvent(
                owner, kMailInitial,
                std::make_unique<CMsgMail>(unread, QString(), FromAnsi(fields.Value("Post-URL"))));
    }
    if (type.contains("text/x-msmsgsemailnotification")) {
        const HeaderBlock fields = BodyFields(body);
        const QString sender = QStringLiteral("<%1>").arg(FromAnsi(fields.Value("From-Addr")));
        PostUserEvent(owner, kMailNew,
                      std::make_unique<CMsgMail>(1, sender, FromAnsi(fields.Value("Post-URL"))));
    }
    if (type.contains("text/x-msmsgsactivemailnotification"))
        PostUserEvent(owner, kMailActivity);
    if (type.contains("text/x-msmsgsprofile"))
        SetExternalAddress(FromAnsi(headers.Value("ClientIP")));
    return true;
}

}  // namespace quillon
