#pragma once

#include "conv/MessageRecord.h"

namespace quillon {

// Where the messages of a conversation are kept besides its window: the log.
// Every message the conversation shows goes here, whether or not a window
// draws it.
class ConversationRecorder {
  public:
    virtual ~ConversationRecorder() = default;

    // A message received, or one the user sent (whole, as typed, however it
    // was cut for the wire). `spare` holds the account of the conversation's
    // first participant. Valid during the call only.
    virtual void Record(const MessageRecord& message) = 0;
};

}  // namespace quillon
