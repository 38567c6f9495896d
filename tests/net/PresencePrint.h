#pragma once

#include <ostream>

#include "net/Presence.h"

namespace quillon {

// Failures name a presence by its code.
inline void PrintTo(Presence presence, std::ostream* out) {
    *out << PresenceToWire(presence).data();
}

}  // namespace quillon
