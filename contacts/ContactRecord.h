#pragma once

#include <QString>
#include <QStringList>
#include <map>
#include <memory>

#include "net/NsRecords.h"
#include "net/Presence.h"

namespace quillon {

// One contact of the signed-in user's list, created by the list download or a
// later ADD and kept until the session ends, even when its list bits drop to 0:
// tree items and notices refer to it by address.
struct ContactRecord {
    QString account;
    QString friendlyName;  // "%20" already turned into spaces
    int lists = 0;         // ListBit set
    QStringList groupIds;  // in the order received
    Presence status = Presence::kOffline;
    QString customName;
    bool bookedCall = false;  // open a conversation when the contact comes online

    bool IsOnline() const { return quillon::IsOnline(status); }
};

// Keyed by account, group id and account; QString compares by UTF-16 code
// units, so iteration is in ordinal key order.
using ContactMap = std::map<QString, std::unique_ptr<ContactRecord>>;
using GroupMap = std::map<QString, QString>;
using CustomNameMap = std::map<QString, QString>;

}  // namespace quillon
