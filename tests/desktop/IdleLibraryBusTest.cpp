#include <gtest/gtest.h>
#include <QDBusConnection>
#include <QObject>
#include <atomic>
#include <future>
#include <memory>

#include "desktop/IdleLibrary.h"
#include "tests/support/SessionBus.h"
#include "tests/support/TestUtil.h"

using namespace quillon;
using namespace quillon::test;

namespace {

// A compositor's idle monitor that the test sets by hand.
class FakeIdleMonitor : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.Mutter.IdleMonitor")
  public:
    std::atomic<qulonglong> idleMs{0};
    std::atomic<int> asked{0};
  public slots:
    qulonglong GetIdletime() {
        ++asked;
        return idleMs;
    }
};

// The library is asked from another thread, as the detector does, while this
// thread runs the monitor's side of the bus.
bool AskAway(IdleLibrary& library, int seconds) {
    auto answer = std::async(std::launch::async, [&] { return library.IsAway(seconds); });
    WaitUntil([&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
              10000);
    return answer.get();
}

TEST(IdleLibraryBusTest, WaylandSessionAsksTheCompositorsIdleMonitor) {
    SessionBus bus;
    if (!bus.Start())
        GTEST_SKIP() << "dbus-daemon is not installed or did not start";
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.Address());
    qputenv("WAYLAND_DISPLAY", "wayland-test");
    qunsetenv("DISPLAY");

    QDBusConnection monitorSide =
        QDBusConnection::connectToBus(QString::fromLatin1(bus.Address()), "monitor");
    ASSERT_TRUE(monitorSide.isConnected());
    FakeIdleMonitor monitor;
    ASSERT_TRUE(monitorSide.registerObject("/org/gnome/Mutter/IdleMonitor/Core", &monitor,
                                           QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(monitorSide.registerService("org.gnome.Mutter.IdleMonitor"));

    QString why;
    auto library = IdleLibrary::Load(QStringLiteral(QUILLON_AWAY_BUILT_AT), &why);
    ASSERT_TRUE(library) << why.toStdString();

    // Idle for an hour by the compositor's count, but we only just started.
    monitor.idleMs = 3600 * 1000;
    EXPECT_FALSE(AskAway(*library, 1));
    EXPECT_GT(monitor.asked, 0);
    // Without input the start recedes: idle for more than a second.
    ASSERT_TRUE(WaitUntil([&] { return AskAway(*library, 1); }, 10000));
    EXPECT_FALSE(AskAway(*library, 3600));
    // Input: the compositor's count starts again.
    monitor.idleMs = 0;
    EXPECT_FALSE(AskAway(*library, 1));

    // The monitor leaves the bus: no answer, never idle.
    monitor.idleMs = 3600 * 1000;
    monitorSide.unregisterService("org.gnome.Mutter.IdleMonitor");
    EXPECT_FALSE(AskAway(*library, 0));
    library.reset();
    QDBusConnection::disconnectFromBus("monitor");
}

}  // namespace

#include "IdleLibraryBusTest.moc"
