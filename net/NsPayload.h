#pragma once

#include <QByteArray>
#include <QObject>

namespace quillon {

// Reads a payload the notification server sent (profile, e-mail notices ...)
// and reports what it carries to the owner. Always keeps the connection.
bool ParseNsPayload(const QByteArray& payload, QObject* owner);

}  // namespace quillon
