#pragma once

#include <QString>

namespace quillon {

// Pictures of the own status (window, tray and header), by resource id.
enum StatusIconId : int {
    kIconAway = 130,
    kIconOffline = 133,
    kIconOnline = 135,
    kIconBusy = 137,
};

// The label shown after a name for a status code, compared on its first three
// characters: "다른 용무 중" for "BSY" ...; empty for "NLN", "FLN" and any
// code it does not know.
QString StatusLabel(const QString& code);

// The icon of a status code: online, busy, away or offline.
int StatusIcon(const QString& code);

}  // namespace quillon
