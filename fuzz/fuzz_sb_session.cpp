// Feeds arbitrary bytes to a switchboard session: framing, line handlers and
// the message parser.
#include <QCoreApplication>

#include "conv/MessageFormat.h"
#include "conv/SOCK_SB.h"
#include "net/HeaderBlock.h"

namespace {

class FeedSb : public quillon::SOCK_SB {
  public:
    using SOCK_SB::SOCK_SB;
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
    FeedSb sb(&owner);
    sb.Feed(data, size);
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    quillon::HeaderBlock headers(bytes);
    quillon::ReadTextMessage(headers, bytes, QString(), QString());
    QCoreApplication::sendPostedEvents();
    return 0;
}
