#pragma once

#include <QObject>
#include <QThread>
#include <functional>
#include <memory>
#include <vector>

#include "tools/devserver/http/HttpsServer.h"
#include "tools/devserver/http/SelfSignedCert.h"

namespace quillon::test {

// Local HTTPS servers answering from a thread of their own: the client under
// test blocks its thread while it waits for them.
class HttpsServerThread {
  public:
    HttpsServerThread() {
        m_context.moveToThread(&m_thread);
        m_thread.start();
    }
    ~HttpsServerThread() {
        run([this] { m_servers.clear(); });
        m_thread.quit();
        m_thread.wait();
    }

    // A server with this certificate; its port, 0 when it cannot listen.
    quint16 add(const devserver::CertificateAndKey& pair, devserver::HttpsServer::Handler handler) {
        quint16 port = 0;
        run([&] {
            auto server =
                std::make_unique<devserver::HttpsServer>(pair.certificate, pair.key, handler);
            if (server->listen())
                port = server->port();
            m_servers.push_back(std::move(server));
        });
        return port;
    }

  private:
    void run(const std::function<void()>& work) {
        QMetaObject::invokeMethod(&m_context, work, Qt::BlockingQueuedConnection);
    }

    QThread m_thread;
    QObject m_context;
    std::vector<std::unique_ptr<devserver::HttpsServer>> m_servers;
};

}  // namespace quillon::test
