#pragma once

#include <QString>
#include <map>

#include "net/Presence.h"

namespace quillon {

// One contact taking part in a conversation.
struct Participant {
    QString account;
    QString friendlyName;  // "%20" already turned into spaces
    QString customName;    // the name the user gave the contact, if any
    // Online until the contact list says more: whoever is in a conversation
    // is signed in.
    Presence status = Presence::kOnline;
};

// Keyed by account; QString compares by UTF-16 code units, so the first entry
// (the one that names the conversation and is called again) is the smallest.
using ParticipantMap = std::map<QString, Participant>;

}  // namespace quillon
