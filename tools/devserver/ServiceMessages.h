#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QString>

namespace quillon::devserver {

// Payloads of the MSG lines the service itself sends ("MSG Hotmail Hotmail <length>").
// Each is a header block, an empty line and, for the mail notices, a body of
// the same shape.

// Sent once, right after sign-in: who the service thinks the client is and
// where it sees it from.
QByteArray ProfilePayload(const QString& account, const QHostAddress& clientAddress,
                          quint16 clientPort);

// The unread count of the inbox, sent when a client asks for it after sign-in.
QByteArray InitialMailPayload(int inboxUnread, int foldersUnread);

// One newly arrived e-mail.
QByteArray NewMailPayload(const QByteArray& fromName, const QByteArray& fromAddress,
                          const QByteArray& subject);

// Mail was moved or deleted elsewhere, so unread counts may have changed.
QByteArray MailActivityPayload();

// The command line that carries `payload`, CR LF included, length in bytes.
QByteArray ServiceMessageLine(const QByteArray& payload);

}  // namespace quillon::devserver
