/*
 * Keeps the external address in one function-local static that the getter and the setter share for
 * the whole process.
 */
#include "net/ExternalAddress.h"

namespace quillon {

namespace {

QString& Stored() {
    static QString address;
    return address;
}

}  // namespace

QString ExternalAddress() {
    return Stored();
}

void SetExternalAddress(const QString& address) {
    Stored() = address;
}

}  // namespace quillon
