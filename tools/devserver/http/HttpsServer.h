#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSslCertificate>
#include <QSslKey>
#include <functional>
#include <memory>

namespace quillon::devserver {

struct HttpRequest {
    QByteArray method;                                // "GET"
    QByteArray target;                                // "/rdr/pprdr.asp?x=1"
    QList<QPair<QByteArray, QByteArray>> headers;     // as received, in order
    QByteArray header(const QByteArray& name) const;  // first match, name without regard to case
};

struct HttpReply {
    int status = 200;
    QByteArray reason = "OK";
    QList<QPair<QByteArray, QByteArray>> headers;  // written as "Name: value"
    QByteArray body;
};

// A small HTTPS/1.1 server on one address: each request on a connection gets
// the reply the handler returns (Content-Length is added). It serves on the
// thread that created it.
class HttpsServer : public QObject {
  public:
    using Handler = std::function<HttpReply(const HttpRequest&)>;

    HttpsServer(const QSslCertificate& certificate, const QSslKey& key, Handler handler,
                QObject* parent = nullptr);
    ~HttpsServer() override;

    bool listen(const QHostAddress& address = QHostAddress::LocalHost, quint16 port = 0);
    quint16 port() const;

  private:
    struct Private;
    std::unique_ptr<Private> d;
};

}  // namespace quillon::devserver
