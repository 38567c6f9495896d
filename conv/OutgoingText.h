#pragma once

#include <QString>
#include <QStringList>

#include "conv/MessageRecord.h"

namespace quillon {

// The most characters one outgoing message carries.
constexpr int kMaxMessageChars = 1024;

// Cuts the user's text into the messages that carry it, in order; they join
// back to the text. A text of at most 1024 characters whose message fits the
// switchboard's limit goes whole. Otherwise every piece, the last one too, ends
// just after its last line break (LF, or a CR that no LF follows), or is as
// long as allowed when it holds none. Allowed means at most 1024 characters
// and a MSG payload, with the font line of `format`, of at most
// kMaxMessagePayload bytes: 1024 Korean characters are 3072 bytes of UTF-8,
// which the switchboard would answer by dropping the connection. A piece never
// ends inside a surrogate pair. An empty text gives no piece.
QStringList CutOutgoingText(const QString& text, const MessageRecord& format);

}  // namespace quillon
