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

}  // namespace quillon
