// Feeds arbitrary bytes to a notification session as if the server sent them:
// framing, every line handler and the payload parser.
#include <QCoreApplication>

#include "net/HeaderBlock.h"
#include "net/NsPayload.h"
#include "net/SOCK_NS.h"

namespace {

class FeedNs : public quillon::SOCK_NS {
  public:
    using SOCK_NS::SOCK_NS;
    void Feed(const uint8_t* data, size_t size) {
        for (size_t i = 0; i < size; ++i)
            if (!OnByte(static_cast<char>(data[i])))
                break;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    qputenv("QT_LOGGING_RULES", "quillon.trace=false");

    QObject owner;
    FeedNs ns(&owner);
    ns.SetTicketSource([](const QString&, const QString&, const QString&) { return QString(); });
    ns.Feed(data, size);
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    quillon::ParseNsPayload(bytes, &owner);
    QCoreApplication::sendPostedEvents();
    return 0;
}
