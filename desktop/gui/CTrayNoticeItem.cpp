/*
 * Shows a PopupItem's text in a pop-up with a close picture; a right click runs the item's second
 * action, and a left click runs its action and then opens its link when that is not empty.
 */
#include "desktop/gui/CTrayNoticeItem.h"

#include "net/PopupItem.h"
#include "platform/ShellOpen.h"
#include "resources/Art.h"

namespace quillon {

CTrayNoticeItem::CTrayNoticeItem(std::unique_ptr<PopupItem> popup, const Clock& clock)
    : CTrayWndItem(clock), m_popup(std::move(popup)) {
    // A null popup becomes an empty one, so GetText and clicks always have an item to use.
    if (!m_popup)
        m_popup = std::make_unique<PopupItem>(QString());
}

CTrayNoticeItem::~CTrayNoticeItem() = default;

QString CTrayNoticeItem::GetText() const {
    return m_popup->Text();
}

int CTrayNoticeItem::GetCloseBitmapId() const {
    return ArtId::kClose;
}

void CTrayNoticeItem::OnItemClick(int button) {
    if (button == 2) {
        m_popup->SecondClick();
        return;
    }
    m_popup->Click();
    if (!m_popup->Link().isEmpty())
        ShellOpen(m_popup->Link());
}

}  // namespace quillon
