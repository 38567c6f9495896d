#pragma once

#include <QString>

#include "net/Presence.h"

namespace quillon {

// Pictures of the own status (window, tray and header), by resource id.
enum StatusIconId : int {
    kIconAway = 130,
    kIconOffline = 133,
    kIconOnline = 135,
    kIconBusy = 137,
};

// The label shown after a name for a status: "다른 용무 중" for busy ...;
// empty for online and offline.
QString StatusLabel(Presence status);

// The icon of a status: online, busy, away or offline.
int StatusIcon(Presence status);

}  // namespace quillon
