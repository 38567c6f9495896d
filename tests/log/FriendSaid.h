#pragma once

#include <QString>

#include "conv/MessageRecord.h"
#include "tests/conv/SignedInClient.h"

namespace quillon::test {

// A text of the friend's, as a conversation hands it to the log.
inline MessageRecord Said(const QString& text) {
    MessageRecord record;
    record.senderAccount = kFriend;
    record.senderName = QStringLiteral("친구");
    record.spare = kFriend;
    record.text = text;
    return record;
}

}  // namespace quillon::test
