#pragma once

#include <QByteArray>
#include <QObject>

#include "platform/EventCode.h"

namespace quillon {

// Events raised for payloads of the notification server (posted).
enum : EventCode {
    kMailInitial = 200,  // a CMsgMail with the unread count and the web-mail address
    kMailActivity = 201,
    kMailNew = 202,  // a CMsgMail with count 1, the sender and the web-mail address
};

// Reads a payload the notification server sent (profile, e-mail notices ...)
// and reports what it carries to the owner. Always keeps the connection.
bool ParseNsPayload(const QByteArray& payload, QObject* owner);

}  // namespace quillon
