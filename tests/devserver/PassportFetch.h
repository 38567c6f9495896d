#pragma once

#include <QByteArray>
#include <QString>

namespace quillon::test {

class DevServerProcess;

struct HttpAnswer {
    int status = 0;  // 0: no answer
    QByteArray location;
    QByteArray passportUrls;
    QByteArray authenticationInfo;
    QByteArray wwwAuthenticate;
};

// One HTTPS GET that trusts the devserver's certificate and follows no redirect.
HttpAnswer HttpsGet(const DevServerProcess& server, const QString& url,
                    const QByteArray& authorization = {});

// Walks nexus -> login server as a client does and returns the ticket the login
// server hands out (empty when it refuses). Names and passwords are escaped the
// way the client escapes them.
QByteArray FetchTicket(const DevServerProcess& server, const QString& account,
                       const QString& password, const QByteArray& challenge);

}  // namespace quillon::test
