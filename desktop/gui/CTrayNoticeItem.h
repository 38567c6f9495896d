#pragma once

#include <memory>

#include "desktop/gui/CTrayWndItem.h"

namespace quillon {

class PopupItem;

// A pop-up for a notice the program raises ('ALRM'): a contact signed in or
// out, a message, mail. A left click (outside the close box) runs the
// notice's action and opens its link, if it has one; a right click runs its
// second action, if it has one.
class CTrayNoticeItem final : public CTrayWndItem {
    Q_OBJECT

  public:
    explicit CTrayNoticeItem(std::unique_ptr<PopupItem> popup,
                             const Clock& clock = Clock::System());
    ~CTrayNoticeItem() override;

    const PopupItem& Popup() const { return *m_popup; }

    QString GetText() const override;
    int GetCloseBitmapId() const override;
    void OnItemClick(int button) override;

  private:
    std::unique_ptr<PopupItem> m_popup;
};

}  // namespace quillon
