/*
 * Each click passes the link's stored data onward. A palette link appends its code to the input
 * pane and focuses it, and does nothing once that pane is gone. An open link hands its target to
 * ShellOpen. Offer links call the frame's answer methods with the transfer and the clicked span,
 * and do nothing once the frame is gone.
 */
#include "chat/ChatLinks.h"

#include "chat/CChatFrame.h"
#include "markup/gui/CRichView.h"
#include "platform/ShellOpen.h"

namespace quillon {

void CEmoticonLink::OnClick(int, int) {
    if (m_input) {
        m_input->AppendText(m_code);
        m_input->setFocus();
    }
}

void COpenLink::OnClick(int, int) {
    ShellOpen(m_target);
}

void CAcceptLink::OnClick(int start, int end) {
    if (m_frame)
        m_frame->AcceptOffer(m_transfer, start, end);
}

void CRefuseLink::OnClick(int start, int end) {
    if (m_frame)
        m_frame->RefuseOffer(m_transfer, start, end);
}

void CCancelLink::OnClick(int start, int end) {
    if (m_frame)
        m_frame->WithdrawOffer(m_transfer, start, end);
}

}  // namespace quillon
