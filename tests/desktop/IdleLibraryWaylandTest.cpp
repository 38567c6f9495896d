/*
 * Runs a minimal Wayland compositor, offering only wl_seat and ext_idle_notifier_v1, on its own
 * socket and thread, and checks that IdleLibrary follows the idled and resumed events it sends.
 * The test thread writes one-byte commands into a pipe; the compositor's event loop reads them in
 * OnCommand and sends the event to every notification still alive. m_notifications is changed only
 * inside the compositor's dispatch while its thread runs, so Stop joins that thread before
 * destroying clients and the display.
 */
#include <gtest/gtest.h>
#include <unistd.h>
#include <wayland-server.h>
#include <QTemporaryDir>
#include <atomic>
#include <thread>
#include <vector>

#include "desktop/IdleLibrary.h"
#include "ext-idle-notify-v1-server-protocol.h"
#include "tests/support/TestUtil.h"

using namespace quillon;
using namespace quillon::test;

namespace {

// A compositor that offers a seat and idle notifications and nothing else,
// on a Wayland socket of the test's own, run on a thread of its own. The test
// tells it what the user does through a pipe: 'i' idle, 'r' input again.
class IdleCompositor {
  public:
    // Stop returns at once when no display was created.
    ~IdleCompositor() { Stop(); }

    bool Start() {
        m_display = wl_display_create();
        if (!m_display || pipe(m_commands) != 0)
            return false;
        // Picks a free socket name in XDG_RUNTIME_DIR, which the test points at a temporary folder
        // before Start.
        const char* socket = wl_display_add_socket_auto(m_display);
        if (!socket)
            return false;
        m_socket = socket;
        // Both globals carry `this` as user data, handed to the bind functions as `data`.
        wl_global_create(m_display, &wl_seat_interface, 1, this, &BindSeat);
        wl_global_create(m_display, &ext_idle_notifier_v1_interface, 1, this, &BindNotifier);
        // The pipe's read end is watched by the compositor's own loop, so commands are acted on in
        // its thread, not the test's.
        m_commandSource = wl_event_loop_add_fd(wl_display_get_event_loop(m_display), m_commands[0],
                                               WL_EVENT_READABLE, &OnCommand, this);
        m_thread = std::thread([this] {
            while (!m_stop) {
                // The 50 ms timeout lets the loop see m_stop without any event; flushing after
                // each dispatch pushes queued events out to the client.
                wl_event_loop_dispatch(wl_display_get_event_loop(m_display), 50);
                wl_display_flush_clients(m_display);
            }
        });
        return true;
    }

    void Stop() {
        if (!m_display)
            return;
        m_stop = true;
        // The byte wakes the dispatch at once; OnCommand reads it and sends nothing, since only
        // 'i' and 'r' send events.
        Send('q');
        if (m_thread.joinable())
            m_thread.join();
        wl_event_source_remove(m_commandSource);
        // After the join no other thread touches the display; destroying the clients runs each
        // notification's destroy handler, which empties m_notifications.
        wl_display_destroy_clients(m_display);
        wl_display_destroy(m_display);
        m_display = nullptr;
        close(m_commands[0]);
        close(m_commands[1]);
    }

    // The result of write is discarded on purpose; `(void)!` keeps the unused-result warning
    // quiet.
    void Send(char command) { (void)!write(m_commands[1], &command, 1); }
    const std::string& Socket() const { return m_socket; }
    std::atomic<int> notifications{0};
    std::atomic<unsigned> timeoutMs{0};

  private:
    static void BindSeat(wl_client* client, void*, uint32_t version, uint32_t id) {
        // The first three requests, which would create input objects, do nothing; only the last
        // destroys the seat resource.
        static const struct wl_seat_interface seat = {
            [](wl_client*, wl_resource*, uint32_t) {}, [](wl_client*, wl_resource*, uint32_t) {},
            [](wl_client*, wl_resource*, uint32_t) {},
            [](wl_client*, wl_resource* r) { wl_resource_destroy(r); }};
        wl_resource* resource = wl_resource_create(client, &wl_seat_interface, int(version), id);
        wl_resource_set_implementation(resource, &seat, nullptr, nullptr);
    }

    static void BindNotifier(wl_client* client, void* data, uint32_t version, uint32_t id) {
        static const struct ext_idle_notifier_v1_interface notifier = {
            [](wl_client*, wl_resource* r) { wl_resource_destroy(r); },
            [](wl_client* c, wl_resource* r, uint32_t id, uint32_t timeout, wl_resource*) {
                auto* self = static_cast<IdleCompositor*>(wl_resource_get_user_data(r));
                static const struct ext_idle_notification_v1_interface notification = {
                    [](wl_client*, wl_resource* n) { wl_resource_destroy(n); }};
                wl_resource* n = wl_resource_create(c, &ext_idle_notification_v1_interface, 1, id);
                // The destroy handler takes the resource out of the list, so OnCommand never sends
                // to a notification that is gone.
                wl_resource_set_implementation(n, &notification, self, [](wl_resource* gone) {
                    auto* owner = static_cast<IdleCompositor*>(wl_resource_get_user_data(gone));
                    std::erase(owner->m_notifications, gone);
                });
                self->m_notifications.push_back(n);
                // Only the latest timeout and a count are kept; the test thread reads them through
                // the atomics.
                self->timeoutMs = timeout;
                ++self->notifications;
            }};
        wl_resource* resource =
            wl_resource_create(client, &ext_idle_notifier_v1_interface, int(version), id);
        wl_resource_set_implementation(resource, &notifier, data, nullptr);
    }

    static int OnCommand(int fd, uint32_t, void* data) {
        auto* self = static_cast<IdleCompositor*>(data);
        char command = 0;
        // Reads one byte per wake-up; returning 0 keeps the source registered.
        if (read(fd, &command, 1) == 1) {
            for (wl_resource* n : self->m_notifications) {
                if (command == 'i')
                    ext_idle_notification_v1_send_idled(n);
                else if (command == 'r')
                    ext_idle_notification_v1_send_resumed(n);
            }
        }
        return 0;
    }

    wl_display* m_display = nullptr;
    std::string m_socket;
    int m_commands[2] = {-1, -1};
    wl_event_source* m_commandSource = nullptr;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::vector<wl_resource*> m_notifications;
};

// Under a compositor with idle notifications (KDE Plasma, sway ...) automatic
// away follows what the compositor says; when it goes away, never idle.
TEST(IdleLibraryWaylandTest, CompositorsIdleNotificationsDecide) {
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    // Must come before Start, which creates the socket in this folder.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    qunsetenv("DISPLAY");
    // With no X display and no session bus, the Wayland notifications are the only source left to
    // the library.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    IdleCompositor compositor;
    ASSERT_TRUE(compositor.Start());
    qputenv("WAYLAND_DISPLAY", QByteArray::fromStdString(compositor.Socket()));

    QString why;
    auto library = IdleLibrary::Load(QStringLiteral(QUILLON_AWAY_BUILT_AT), &why);
    ASSERT_TRUE(library) << why.toStdString();
    EXPECT_TRUE(library->Watching());
    ASSERT_TRUE(WaitUntil([&] { return compositor.notifications == 1; }));
    // The library asks for one notification with a 1000 ms timeout.
    EXPECT_EQ(compositor.timeoutMs, 1000u);
    // Until the compositor sends idled, not away even for a zero threshold.
    EXPECT_FALSE(library->IsAway(0));

    compositor.Send('i');
    EXPECT_TRUE(WaitUntil([&] { return library->IsAway(0); }, 10000));
    // Just after idled, a threshold of an hour is not reached.
    EXPECT_FALSE(library->IsAway(3600));
    compositor.Send('r');
    EXPECT_TRUE(WaitUntil([&] { return !library->IsAway(0); }, 10000));

    compositor.Send('i');
    ASSERT_TRUE(WaitUntil([&] { return library->IsAway(0); }, 10000));
    compositor.Stop();
    // Stopping drops the client's connection; the library then reports not away although the last
    // event was idled.
    EXPECT_TRUE(WaitUntil([&] { return !library->IsAway(0); }, 10000));
}

}  // namespace
