#pragma once

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <functional>
#include <memory>

#include "net/PopupItem.h"

namespace quillon {

// Notices shown by the desktop's notification service
// (org.freedesktop.Notifications on the session bus) instead of the program's
// own pop-ups: the desktop places them, keeps them out of the way of full
// screen programs and honours do-not-disturb. A click on the notice (its
// default action) does what a click on the pop-up would.
class DesktopNotifications final : public QObject {
    Q_OBJECT

  public:
    explicit DesktopNotifications(QDBusConnection bus = QDBusConnection::sessionBus(),
                                  QObject* parent = nullptr);
    ~DesktopNotifications() override;

    // Sends the notice; `fallback` gets the pop-up back when there is no bus
    // or no service on it, or the service refuses the notice or does not
    // answer, so that nothing the user should see is lost. Nothing is asked
    // of the bus beforehand: the answer to the notice itself says it all.
    using Fallback = std::function<void(std::unique_ptr<PopupItem>)>;
    void Show(std::unique_ptr<PopupItem> popup, Fallback fallback);

    // Notices the service shows now (sent and not yet closed).
    int OpenCount() const { return static_cast<int>(m_open.size()); }

    static constexpr const char* kService = "org.freedesktop.Notifications";

  private slots:
    void OnActionInvoked(uint id, const QString& action);
    void OnClosed(uint id, uint reason);

  private:
    QDBusConnection m_bus;
    QHash<uint, std::shared_ptr<PopupItem>> m_open;
};

// Whether notices go to the desktop's service: the user's choice
// (CONFIG/DESKTOP_NOTIFY), by default on under Wayland, where a program cannot
// place its own pop-ups, and off elsewhere.
bool DesktopNotificationsChosen(bool wayland);

}  // namespace quillon
