#pragma once

#include <QByteArray>

#include "tools/devserver/http/HttpsServer.h"

namespace quillon::devserver {

// The update server's version path on our HTTPS port:
//   /Ver/index.php?name=quillon&lang=unicode&ver=<v>  answers
//       "VER <announced version> <download address>"
//   /download/<file>  a page that says there is nothing to download here.
// Until a version is announced it answers with the version the client asked
// with, so a client is up to date by default.
class VersionEndpoint {
  public:
    // The port our download address points at.
    void setPort(quint16 port) { m_port = port; }
    // The version to announce; empty to echo the client's own.
    void setAnnounced(const QByteArray& version) { m_announced = version; }

    static bool serves(const HttpRequest& request);
    HttpReply handle(const HttpRequest& request) const;

    // "announce-version [<version>]" on the control channel; an empty answer
    // for any other line.
    QByteArray control(const QByteArray& line);
    static QByteArray controlHelp();

  private:
    QByteArray m_announced;
    quint16 m_port = 0;
};

}  // namespace quillon::devserver
