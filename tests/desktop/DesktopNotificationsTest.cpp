/*
 * Tests DesktopNotifications against a fake notification service on a private session bus. A
 * notice goes to the service while it is registered and comes back through the fallback callback
 * when no service is present, when the service answers with an error, or when the connection never
 * existed. The fake records each Notify call and numbers the notices. The test then emits
 * ActionInvoked and NotificationClosed signals to check that only the id the service returned runs
 * the click handler, and that closing it brings OpenCount back to zero.
 */
#include <gtest/gtest.h>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QObject>
#include <QVariantMap>

#include "desktop/DesktopNotifications.h"
#include "tests/support/SessionBus.h"
#include "tests/support/TestUtil.h"

using namespace quillon;
using namespace quillon::test;

namespace {

// A desktop's notification service that keeps what it was asked to show.
class FakeNotificationService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
  public:
    struct Shown {
        QString appName, icon, summary, body;
        QStringList actions;
        QVariantMap hints;
    };
    QList<Shown> shown;
    bool refuse = false;

  public slots:
    // Qt passes the incoming call as the trailing QDBusMessage, so a refusing fake can answer it
    // with an error instead of the return value.
    uint Notify(const QString& appName, uint, const QString& icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int,
                const QDBusMessage& message) {
        if (refuse) {
            // Marking the reply delayed stops Qt from also sending the returned 0 as a successful
            // answer, so the error is the only reply the program sees.
            message.setDelayedReply(true);
            m_bus->send(message.createErrorReply(QDBusError::AccessDenied, "do not disturb"));
            return 0;
        }
        shown.append({appName, icon, summary, body, actions, hints});
        // Ids are the count plus 40, so the first accepted notice is 41, which the signals below
        // must use to match it.
        return uint(shown.size()) + 40;
    }

  public:
    // This must be set before refuse is turned on, because the error reply is sent through it.
    QDBusConnection* m_bus = nullptr;
};

QDBusMessage Signal(const char* name) {
    return QDBusMessage::createSignal("/org/freedesktop/Notifications",
                                      "org.freedesktop.Notifications", name);
}

TEST(DesktopNotificationsTest, NoticeShownByTheServiceAndItsClickOpensTheConversation) {
    SessionBus bus;
    if (!bus.Start())
        GTEST_SKIP() << "dbus-daemon is not installed or did not start";
    QDBusConnection serviceSide =
        QDBusConnection::connectToBus(QString::fromLatin1(bus.Address()), "service");
    QDBusConnection programSide =
        QDBusConnection::connectToBus(QString::fromLatin1(bus.Address()), "program");
    ASSERT_TRUE(serviceSide.isConnected() && programSide.isConnected());

    DesktopNotifications notices(programSide);
    int clicks = 0;
    int fellBack = 0;
    auto fallback = [&fellBack](std::unique_ptr<PopupItem>) { ++fellBack; };
    // No service on the bus yet: the notice comes back to the program's pop-ups.
    notices.Show(std::make_unique<PopupItem>(QStringLiteral("먼저")), fallback);
    // The test waits because the fallback may run only after the failed call has been processed.
    ASSERT_TRUE(WaitUntil([&] { return fellBack == 1; }));

    FakeNotificationService service;
    service.m_bus = &serviceSide;
    ASSERT_TRUE(serviceSide.registerObject("/org/freedesktop/Notifications", &service,
                                           QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(serviceSide.registerService("org.freedesktop.Notifications"));
    notices.Show(std::make_unique<PopupItem>(QStringLiteral("<b>철수</b>님이 로그인 하셨습니다."),
                                             QString(), [&clicks] { ++clicks; }),
                 fallback);
    ASSERT_TRUE(WaitUntil([&] { return notices.OpenCount() == 1; }));
    ASSERT_EQ(service.shown.size(), 1);
    const auto& shown = service.shown.front();
    EXPECT_EQ(shown.appName, "quillon");
    EXPECT_EQ(shown.icon, "quillon");
    // Mark-up in a friend's name is shown as text.
    EXPECT_EQ(shown.body, "&lt;b&gt;철수&lt;/b&gt;님이 로그인 하셨습니다.");
    EXPECT_EQ(shown.actions.value(0), "default");
    EXPECT_EQ(shown.hints.value("desktop-entry").toString(), "org.quillon.Quillon");

    // Another program's notice clicked: nothing here.
    serviceSide.send(Signal("ActionInvoked") << uint(7) << QString("default"));
    // Id 41 is the accepted notice, so this click counts and the one for id 7 does not.
    serviceSide.send(Signal("ActionInvoked") << uint(41) << QString("default"));
    ASSERT_TRUE(WaitUntil([&] { return clicks == 1; }));
    // The second argument is the close reason. Closing id 41 lowers OpenCount, and the click count
    // stays at one.
    serviceSide.send(Signal("NotificationClosed") << uint(41) << uint(2));
    ASSERT_TRUE(WaitUntil([&] { return notices.OpenCount() == 0; }));
    EXPECT_EQ(clicks, 1);

    // A service that refuses gives the notice back to the program's pop-ups.
    service.refuse = true;
    notices.Show(std::make_unique<PopupItem>(QStringLiteral("메일")), fallback);
    EXPECT_TRUE(WaitUntil([&] { return fellBack == 2; }));
    EXPECT_EQ(notices.OpenCount(), 0);

    // No bus at all: straight back.
    DesktopNotifications nowhere(QDBusConnection(QStringLiteral("never connected")));
    nowhere.Show(std::make_unique<PopupItem>(QStringLiteral("메일")), fallback);
    // With a connection that never connected, the fallback runs inside Show, so no wait is needed.
    EXPECT_EQ(fellBack, 3);
}

}  // namespace

#include "DesktopNotificationsTest.moc"
