// A process that receives one file and nothing else, for the tests that kill
// a receive mid-way: quillon_ftp_receive_child <port> <folder> <name> <size>
// connects to the sender on loopback port <port>, receives into <folder> and
// exits 0 when the file is complete, 1 when it is not.

#include <QCoreApplication>

#include "conv/CFileTrans.h"
#include "ftp/SOCK_RECV.h"
#include "platform/UserEvent.h"

using namespace quillon;

namespace {

class Owner final : public QObject {
  protected:
    void customEvent(QEvent* event) override {
        const UserEvent* e = AsUserEvent(event);
        if (!e)
            return;
        if (e->code() == CFileTrans::kReceived)
            QCoreApplication::exit(0);
        else if (e->code() == CFileTrans::kCancelled || e->code() == CFileTrans::kFailed)
            QCoreApplication::exit(1);
    }
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5)
        return 2;
    Owner owner;
    CFileTrans transfer;
    transfer.owner = &owner;
    transfer.folder = args[2];
    transfer.fileName = args[3];
    transfer.fileSize = args[4].toLongLong();
    SOCK_RECV::Start(transfer, QStringLiteral("1234567"), QStringLiteral("me@example.com"),
                     {{QStringLiteral("127.0.0.1"), args[1].toInt()}});
    return app.exec();
}
