#pragma once

#include <QString>

namespace quillon {

// The address under which the service sees this client, as its profile
// message reported it; empty until then. File invitations offer it to peers.
QString ExternalAddress();
void SetExternalAddress(const QString& address);

}  // namespace quillon
