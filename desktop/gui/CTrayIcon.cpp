/*
 * Wraps a Qt system tray icon with an owned context menu, frame animation and tray-host watching.
 * Two timers share timerEvent: the animation timer cycles pictures through ShowFrame, and a
 * one-second watch notices a tray host returning. Left clicks and menu filling defer to handlers
 * the main window sets.
 */
#include "desktop/gui/CTrayIcon.h"

#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimerEvent>
#include <QWidget>

#include "platform/UserEvent.h"
#include "resources/Art.h"

namespace quillon {

CTrayIcon::CTrayIcon(QWidget* window)
    : m_window(window),
      m_menu(std::make_unique<QMenu>()),
      m_icon(std::make_unique<QSystemTrayIcon>()) {
    m_icon->setContextMenu(m_menu.get());
    // The menu's entries depend on the moment (signed in or not): filled anew
    // each time it opens.
    connect(m_menu.get(), &QMenu::aboutToShow, this, &CTrayIcon::RefillMenu);
    connect(m_icon.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger)
                    OnLeftClick();
            });
    m_icon->setToolTip(QString());
    // Starting from the present state means a host already there at startup posts nothing.
    m_hostSeen = QSystemTrayIcon::isSystemTrayAvailable();
    m_watch.start(1000, this);
}

// Stops both timers and hides the icon, then detaches the menu from the icon before the owned
// members are destroyed.
CTrayIcon::~CTrayIcon() {
    m_animation.stop();
    m_watch.stop();
    m_icon->hide();
    m_icon->setContextMenu(nullptr);
}

void CTrayIcon::SetIcon(int id) {
    StopAnimation();
    ShowFrame(id);
}

void CTrayIcon::ShowFrame(int id) {
    m_iconId = id;
    m_icon->setIcon(ArtIcon(id));
    // The first picture set is what puts the icon into the tray.
    if (!m_icon->isVisible())
        m_icon->show();
}

void CTrayIcon::SetTip(const QString& text) {
    m_icon->setToolTip(text.left(kMaxTip));
}

QString CTrayIcon::Tip() const {
    return m_icon->toolTip();
}

void CTrayIcon::Animate(int firstId, int lastId, int intervalMs) {
    StopAnimation();
    if (lastId < firstId)
        std::swap(firstId, lastId);
    // Ids 5 and 8 give four frames, shown 5, 6, 7, 8 and round again; nothing changes until the
    // first tick.
    m_firstFrame = firstId;
    m_frameCount = lastId - firstId + 1;
    m_frame = 0;
    m_animation.start(qMax(1, intervalMs), this);
}

void CTrayIcon::StopAnimation() {
    m_animation.stop();
}

bool CTrayIcon::IsInTray() const {
    return QSystemTrayIcon::isSystemTrayAvailable() && m_icon->isVisible();
}

void CTrayIcon::OnLeftClick() {
    if (m_onLeftClick) {
        m_onLeftClick();
        return;
    }
    if (m_window) {
        m_window->raise();
        m_window->activateWindow();
    }
}

void CTrayIcon::FillMenu(QMenu& menu) {
    if (m_fillMenu) {
        m_fillMenu(menu);
        return;
    }
    menu.addAction(QStringLiteral("Exit(&X)"))->setEnabled(false);
}

void CTrayIcon::RefillMenu() {
    m_menu->clear();
    FillMenu(*m_menu);
}

void CTrayIcon::timerEvent(QTimerEvent* event) {
    if (event->timerId() == m_animation.timerId()) {
        ShowFrame(m_firstFrame + m_frame);
        // Wraps after the last frame; qMax keeps the modulo off zero.
        m_frame = (m_frame + 1) % qMax(1, m_frameCount);
        return;
    }
    if (event->timerId() == m_watch.timerId()) {
        // A tray host that comes (back) takes a new icon.
        const bool host = QSystemTrayIcon::isSystemTrayAvailable();
        // Only the absent-to-present transition posts, and only with a window.
        if (host && !m_hostSeen && m_window)
            PostUserEvent(m_window, EV("TRAY"));
        m_hostSeen = host;
        return;
    }
    QObject::timerEvent(event);
}

}  // namespace quillon
