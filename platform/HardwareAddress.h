#pragma once

#include <QByteArray>

namespace quillon {

// The 6-byte hardware address of the first network adapter that has one
// (loopback and all-zero addresses are passed over). When the machine lists no
// such adapter, a stable stand-in derived from the machine id and the user id
// is returned instead, so the key is never trivially all zeros.
QByteArray FirstAdapterAddress();

}  // namespace quillon
