#pragma once

#include <QString>

#include "conv/MessageRecord.h"

namespace quillon {

// The mark-up that shows a message's text in its sender's font: face, colour
// and the B/U/S/I effects, indented under the name line. The face name comes
// from a peer: it is escaped whole, so it can never end its value and set
// other keys.
QString MessageTextAttributes(const MessageRecord& message);

}  // namespace quillon
