#pragma once

#include <QString>

#include "tools/devserver/http/HttpsServer.h"

namespace quillon::devserver {

class AccountStore;
class PassportTickets;

// The Passport nexus and login server on our HTTPS port:
//   /rdr/pprdr.asp  redirects to /rdr/nexus2,
//   /rdr/nexus2     names the login server in "PassportURLs",
//   /login2.srf     checks the account and password of a Passport1.4 request
//                   and hands out a ticket.
class PassportEndpoints {
  public:
    PassportEndpoints(const AccountStore& accounts, PassportTickets& tickets);

    // The port our URLs point at; known once the HTTPS server listens.
    void setPort(quint16 port) { m_port = port; }
    QString nexusUrl() const;

    HttpReply handle(const HttpRequest& request);

  private:
    HttpReply login(const HttpRequest& request);
    QByteArray base() const;

    const AccountStore& m_accounts;
    PassportTickets& m_tickets;
    quint16 m_port = 0;
};

}  // namespace quillon::devserver
