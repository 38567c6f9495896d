#include "conv/ConversationSession.h"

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

}  // namespace quillon
