#pragma once

#include <functional>

#include "conv/SOCK_SB.h"

namespace quillon {

// The switchboard session of one conversation. A connect that fails leaves
// the socket's descriptor behind, so the socket would still count as open:
// the conversation would never ask for another switchboard and its queued
// messages would never go out. A failed connect is therefore closed here and
// reported like any other close (101).
//
// The conversation must also learn at once that a connection it sent texts on
// is gone, before anything else can happen to the session: the close event is
// posted, and by the time it arrives a new switchboard may already be in use.
class ConversationSession final : public SOCK_SB {
  public:
    using SOCK_SB::SOCK_SB;

    // Called during the close of a connection that was open (the peer hung
    // up, or it broke), after everything it had sent was read.
    void SetLostHandler(std::function<void()> handler) { m_lost = std::move(handler); }

    // Reads and handles what the switchboard already sent, up to a bound, so
    // that replacing this connection by another loses none of it.
    void ReadWaiting();
    static constexpr int kMaxWaitingBytes = 256 * 1024;

  protected:
    void OnConnect(int error) override;
    void OnClose(int error) override;

  private:
    std::function<void()> m_lost;
};

}  // namespace quillon
