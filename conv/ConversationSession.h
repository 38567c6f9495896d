#pragma once

#include "conv/SOCK_SB.h"

namespace quillon {

// The switchboard session of one conversation. A connect that fails leaves
// the socket's descriptor behind, so the socket would still count as open:
// the conversation would never ask for another switchboard and its queued
// messages would never go out. A failed connect is therefore closed here and
// reported like any other close (101).
class ConversationSession final : public SOCK_SB {
  public:
    using SOCK_SB::SOCK_SB;

  protected:
    void OnConnect(int error) override;
};

}  // namespace quillon
