#include "conv/ConversationSession.h"

#include <sys/ioctl.h>

namespace quillon {

void ConversationSession::OnConnect(int error) {
    SOCK_SB::OnConnect(error);
    if (error != 0) {
        SetSessionId({});
        Close();
        PostEvent(kClosed);
    }
}

void ConversationSession::OnClose(int error) {
    SOCK_SB::OnClose(error);
    if (m_lost)
        m_lost();
}

void ConversationSession::ReadWaiting() {
    // A peer that never stops sending must not hold the caller here.
    for (int read = 0; read < kMaxWaitingBytes && IsConnected();) {
        int waiting = 0;
        if (::ioctl(Handle(), FIONREAD, &waiting) != 0 || waiting <= 0)
            return;
        OnReceive(0);
        read += waiting < 4096 ? waiting : 4096;
    }
}

}  // namespace quillon
