// Feeds arbitrary bytes to a switchboard session: framing, line handlers and
// the message parser.
#include <QCoreApplication>

#include "conv/MessageFormat.h"
#include "conv/SOCK_SB.h"
#include "fuzz/FuzzSupport.h"
#include "net/HeaderBlock.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quillon::fuzz::StartApp();

    QObject owner;
    quillon::fuzz::Fed<quillon::SOCK_SB> sb(&owner);
    sb.Feed(data, size);
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    quillon::HeaderBlock headers(bytes);
    quillon::ReadTextMessage(headers, bytes, QString(), QString());
    QCoreApplication::sendPostedEvents();
    return 0;
}
