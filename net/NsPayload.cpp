#include "net/NsPayload.h"

#include "net/WireText.h"
#include "platform/DebugTrace.h"

namespace quillon {

bool ParseNsPayload(const QByteArray& payload, QObject*) {
    DebugTrace(FromUtf8(payload) + QStringLiteral("\n\n"));
    return true;
}

}  // namespace quillon
