// Feeds arbitrary bytes to a notification session as if the server sent them:
// framing, every line handler and the payload parser.
#include <QCoreApplication>

#include "fuzz/FuzzSupport.h"
#include "net/HeaderBlock.h"
#include "net/NsPayload.h"
#include "net/SOCK_NS.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quillon::fuzz::StartApp();

    QObject owner;
    quillon::fuzz::Fed<quillon::SOCK_NS> ns(&owner);
    ns.SetTicketSource([](const QString&, const QString&, const QString&) { return QString(); });
    ns.Feed(data, size);
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    quillon::ParseNsPayload(bytes, &owner);
    QCoreApplication::sendPostedEvents();
    return 0;
}
