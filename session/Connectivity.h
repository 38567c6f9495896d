#pragma once

#include <QString>

namespace quillon {

// Whether a retry to `host` can hope to get through: always for a loopback
// service; otherwise when some network interface other than loopback is up,
// running and has an address.
bool CanReach(const QString& host);

}  // namespace quillon
