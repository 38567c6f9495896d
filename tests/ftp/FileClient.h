#pragma once

#include <QDir>

#include "ftp/CFileSend.h"
#include "ftp/SOCK_RECV.h"
#include "tests/conv/SignedInClient.h"

namespace quillon::test {

// The session's file side for one client: its file-send server, and the
// received-files folder (which the test made, so it is never asked for).
class FileHost : public QObject {
  public:
    CFileSend server;

  protected:
    void customEvent(QEvent* event) override {
        UserEvent* e = AsUserEvent(event);
        if (!e || server.OnUserEvent(*e))
            return;
        if (e->code() == Conversation::kReceiveFolder) {
            const QString folder = Settings().Get(Key::kFilePath);
            e->setResult(QDir(folder).exists() ? folder : QString());
        }
    }
};

// A client with files: the conversation events reach its file host and
// accepted offers are received over MSNFTP.
struct FileClient {
    explicit FileClient(const QString& account) : client(QStringLiteral("굴림")) {
        client.router.SetFileHost(&host);
        client.router.SetReceiveStarter(
            [account](CFileTrans& t, const QString& cookie, const QList<TransferCandidate>& list) {
                SOCK_RECV::Start(t, cookie, account, list);
            });
    }
    FileHost host;
    Client client;
};

}  // namespace quillon::test
