/*
 * Opens the notice's web-mail address on double click, unless it is empty.
 */
#include "net/CMsgMail.h"

#include "platform/ShellOpen.h"

namespace quillon {

void CMsgMail::OnDoubleClick() {
    // An empty address opens nothing.
    if (!m_url.isEmpty())
        ShellOpen(m_url);
}

}  // namespace quillon
