/*
 * Sends pop-up notices over D-Bus to the freedesktop notification service and keeps each notice
 * the service accepted in m_open, under the id the service returned. A later ActionInvoked signal
 * carrying that id clicks the matching pop-up, and NotificationClosed forgets it. With no bus
 * connection, or when the Notify call fails or times out, the pop-up goes to the caller's fallback
 * instead.
 */
#include "desktop/DesktopNotifications.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

#include "platform/DebugTrace.h"
#include "settings/SettingsStore.h"

namespace quillon {

namespace {

const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kDefaultAction = QStringLiteral("default");

}  // namespace

DesktopNotifications::DesktopNotifications(QDBusConnection bus, QObject* parent)
    : QObject(parent), m_bus(std::move(bus)) {
    // The slots ignore ids missing from m_open, so signals for other programs' notices do no harm.
    const QString service = QString::fromLatin1(kService);
    m_bus.connect(service, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                  SLOT(OnActionInvoked(uint, QString)));
    m_bus.connect(service, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                  SLOT(OnClosed(uint, uint)));
}

DesktopNotifications::~DesktopNotifications() = default;

void DesktopNotifications::Show(std::unique_ptr<PopupItem> popup, Fallback fallback) {
    if (!m_bus.isConnected()) {
        if (fallback)
            fallback(std::move(popup));
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kService), kPath,
                                                       kInterface, QStringLiteral("Notify"));
    // The body may be read as mark-up by the service: the text is only text.
    QString body = popup->Text().toHtmlEscaped();
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("org.quillon.Quillon"));
    hints.insert(QStringLiteral("category"), QStringLiteral("im"));
    // Notify's arguments in the specification's order: application name, replaces id 0 (a new
    // notice), icon, summary, body, actions as key/label pairs, hints, and timeout -1 (the
    // server's default).
    call << QStringLiteral("quillon") << uint(0) << QStringLiteral("quillon")
         << QStringLiteral("quillon") << body << QStringList{kDefaultAction, QStringLiteral("열기")}
         << hints << int(-1);

    // The pop-up is shared by the callback and, on success, by m_open; on failure the fallback
    // gets a freshly constructed copy, because the lambda still holds `shared`.
    auto shared = std::shared_ptr<PopupItem>(std::move(popup));
    // After 5000 ms without an answer the call finishes with an error reply, which takes the
    // fallback path.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, 5000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, shared, fallback = std::move(fallback)](QDBusPendingCallWatcher* finished) {
                // deleteLater rather than delete, because the watcher is still emitting finished.
                finished->deleteLater();
                const QDBusPendingReply<uint> reply = *finished;
                if (reply.isError()) {
                    DebugTrace(
                        QStringLiteral("DesktopNotifications: %1\n").arg(reply.error().message()));
                    if (fallback)
                        fallback(std::make_unique<PopupItem>(*shared));
                    return;
                }
                m_open.insert(reply.value(), shared);
            });
}

void DesktopNotifications::OnActionInvoked(uint id, const QString& action) {
    const auto it = m_open.constFind(id);
    if (it == m_open.constEnd())
        return;  // another program's notice, or one already gone
    if (action == kDefaultAction)
        (*it)->Click();
}

void DesktopNotifications::OnClosed(uint id, uint) {
    m_open.remove(id);
}

// A stored setting wins; without one, the default is 1 under Wayland and 0 elsewhere.
bool DesktopNotificationsChosen(bool wayland) {
    return Settings().GetOr(Key::kDesktopNotify, wayland ? 1 : 0) != 0;
}

}  // namespace quillon
