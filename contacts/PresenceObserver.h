#pragma once

#include <QString>

#include "net/Presence.h"

namespace quillon {

// Told of every presence event (ILN, NLN, FLN), also for accounts that have no
// contact record, before the model applies it. The conversations implement
// it: each participant with this account takes the new status and, unless the
// status is offline (whose friendly name is always empty), the new friendly
// name; a conversation that lost its switchboard or waits for participants is
// revived.
class PresenceObserver {
  public:
    virtual ~PresenceObserver() = default;

    // `friendlyName` has "%20" turned into spaces already.
    virtual void OnContactPresence(const QString& account, Presence status,
                                   const QString& friendlyName) = 0;
};

}  // namespace quillon
