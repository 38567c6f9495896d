#pragma once

#include <QString>
#include <functional>

#include "platform/UserEvent.h"

namespace quillon {

// A pop-up the tray shows for a while ('ALRM'): its text, an optional link to
// open, and what a click on it does.
class PopupItem : public EventObject {
  public:
    PopupItem(QString text, QString link = {}, std::function<void()> onClick = {})
        : m_text(std::move(text)), m_link(std::move(link)), m_onClick(std::move(onClick)) {}

    const QString& Text() const { return m_text; }
    const QString& Link() const { return m_link; }
    void Click() const {
        if (m_onClick)
            m_onClick();
    }
    // What a right click on the pop-up does (none by default).
    void SetSecondAction(std::function<void()> onRightClick) {
        m_onRightClick = std::move(onRightClick);
    }
    void SecondClick() const {
        if (m_onRightClick)
            m_onRightClick();
    }

  private:
    QString m_text;
    QString m_link;
    std::function<void()> m_onClick;
    std::function<void()> m_onRightClick;
};

}  // namespace quillon
