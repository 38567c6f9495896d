#include "tools/devserver/DispatchServer.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <memory>

#include "tools/devserver/LineConnection.h"
#include "tools/devserver/WireText.h"

namespace quillon::devserver {

DispatchServer::DispatchServer(QObject* parent) : QObject(parent), m_server(new QTcpServer(this)) {
    connect(m_server, &QTcpServer::newConnection, this, &DispatchServer::acceptConnections);
}

DispatchServer::~DispatchServer() = default;

bool DispatchServer::listen(const QHostAddress& address, quint16 port) {
    return m_server->listen(address, port);
}

quint16 DispatchServer::port() const {
    return m_server->serverPort();
}

QString DispatchServer::errorString() const {
    return m_server->errorString();
}

void DispatchServer::acceptConnections() {
    // Loops until no socket is pending, because one newConnection signal can stand for several
    // connections.
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        auto* connection =
            new LineConnection(socket, "ds#" + QByteArray::number(++m_connections), this);
        // The whole conversation is three commands, so its state is one flag.
        auto negotiated = std::make_shared<bool>(false);
        connection->onLine = [this, connection, negotiated](const QByteArray& line) {
            const QList<QByteArray> words = SplitWords(line);
            const QByteArray command = words.value(0);
            const QByteArray trid = words.value(1);
            // Checked first, so even a VER with a bad transaction id is closed without a reply.
            if (!IsTransactionId(trid)) {
                connection->close();
            } else if (command == "VER") {
                if (words.mid(2).contains("MSNP8")) {
                    connection->sendLine("VER " + trid + " MSNP8 CVR0");
                    *negotiated = true;
                } else {
                    connection->sendLine("VER " + trid + " 0");
                    connection->close();
                }
            } else if (command == "CVR" && *negotiated) {
                connection->sendLine(
                    "CVR " + trid +
                    " 6.0.0602 6.0.0602 1.0.0000 http://127.0.0.1/ http://127.0.0.1/");
            } else if (command == "USR" && *negotiated && words.value(2) == "TWN" &&
                       words.value(3) == "I" && words.size() >= 5) {
                connection->sendLine("XFR " + trid + " NS " + m_notificationServer +
                                     " 0 127.0.0.1:" + QByteArray::number(port()));
                connection->close();
            } else {
                connection->close();
            }
        };
        // deleteLater rather than delete, because onClosed can fire from inside the connection's
        // own methods, such as close() called from this handler.
        connection->onClosed = [connection] { connection->deleteLater(); };
    }
}

}  // namespace quillon::devserver
