#include "desktop/away/Away.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QFileInfo>
#include <QVariant>
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <optional>

#include <poll.h>
#include <wayland-client.h>
#include <cstring>

#include "ext-idle-notify-v1-client-protocol.h"

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

namespace {

std::int64_t NowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Xlib ends the process when a connection breaks: first its process-wide
// handler (the default one exits), then the connection's exit handler. Ours
// is put in place once, on the thread that starts watching (the GUI thread,
// where the program's other Xlib users swap handlers too), and stays, since
// the library is never unmapped. It returns for our connection and hands any
// other to the handler that was there before.
std::atomic<Display*> g_ourDisplay{nullptr};
XIOErrorHandler g_previousIoHandler = nullptr;

int ConnectionBroken(Display* display) {
    if (display != g_ourDisplay.load() && g_previousIoHandler)
        return g_previousIoHandler(display);
    return 0;
}

void InstallIoHandler() {
    static std::once_flag once;
    std::call_once(once, [] { g_previousIoHandler = XSetIOErrorHandler(ConnectionBroken); });
}

// The X server's own count of milliseconds since the last key or pointer
// event, from the screen-saver extension. The connection is ours alone; when
// the server goes away the connection's exit handler only marks it lost, and
// the next question opens a new one.
class XIdleSource {
  public:
    ~XIdleSource() { Close(); }

    std::optional<std::int64_t> IdleMs() {
        if (!Open())
            return std::nullopt;
        XScreenSaverInfo* info = XScreenSaverAllocInfo();
        if (!info)
            return std::nullopt;
        const Status ok = XScreenSaverQueryInfo(m_display, DefaultRootWindow(m_display), info);
        const std::int64_t idle = std::int64_t(info->idle);
        XFree(info);
        if (m_lost) {
            Close();
            return std::nullopt;
        }
        if (!ok)
            return std::nullopt;
        return idle;
    }

    void Close() {
        if (m_display)
            XCloseDisplay(m_display);
        g_ourDisplay = nullptr;
        m_display = nullptr;
        m_lost = false;
    }

    // Forget that the server had no extension: a later start asks again.
    void Forget() { m_noExtension = false; }

  private:
    static void ConnectionLost(Display*, void* self) {
        static_cast<XIdleSource*>(self)->m_lost = true;
    }

    bool Open() {
        if (m_display)
            return true;
        const char* name = std::getenv("DISPLAY");
        if (!name || !*name || m_noExtension)
            return false;
        m_display = XOpenDisplay(name);
        if (!m_display)
            return false;
        g_ourDisplay = m_display;
        XSetIOErrorExitHandler(m_display, ConnectionLost, this);
        int eventBase = 0;
        int errorBase = 0;
        if (!XScreenSaverQueryExtension(m_display, &eventBase, &errorBase) || m_lost) {
            m_noExtension = !m_lost;
            Close();
            return false;
        }
        return true;
    }

    Display* m_display = nullptr;
    bool m_lost = false;
    bool m_noExtension = false;
};

// The compositor's idle notifications (the ext-idle-notify protocol, which
// KDE Plasma, sway and other wlroots compositors offer) on a Wayland
// connection of our own. The compositor only says when the user has been
// idle for a second and when input comes back; the idle time is counted from
// there. A compositor without the protocol is asked again after a minute.
class WaylandIdleSource {
  public:
    ~WaylandIdleSource() { Close(); }

    std::optional<std::int64_t> IdleMs() {
        if (!Open())
            return std::nullopt;
        Pump();
        if (m_lost) {
            Close();
            return std::nullopt;
        }
        return m_idled ? NowMs() - m_idledAtMs + kNoticeMs : 0;
    }

    void Close() {
        if (m_notification)
            ext_idle_notification_v1_destroy(m_notification);
        if (m_notifier)
            ext_idle_notifier_v1_destroy(m_notifier);
        if (m_seat)
            wl_seat_destroy(m_seat);
        if (m_registry)
            wl_registry_destroy(m_registry);
        if (m_display)
            wl_display_disconnect(m_display);
        m_notification = nullptr;
        m_notifier = nullptr;
        m_seat = nullptr;
        m_registry = nullptr;
        m_display = nullptr;
        m_idled = false;
        m_lost = false;
    }

    // Closes and lets the next question connect at once.
    void Forget() {
        Close();
        m_lastTryMs = 0;
    }

  private:
    static constexpr std::uint32_t kNoticeMs = 1000;
    static constexpr std::int64_t kRetryMs = 60 * 1000;

    bool Open() {
        if (m_display)
            return true;
        if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
            (m_lastTryMs && NowMs() - m_lastTryMs < kRetryMs))
            return false;
        m_lastTryMs = NowMs();
        m_display = wl_display_connect(nullptr);
        if (!m_display)
            return false;
        static const wl_registry_listener registryListener = {
            [](void* data, wl_registry* registry, std::uint32_t name, const char* interface,
               std::uint32_t) {
                auto* self = static_cast<WaylandIdleSource*>(data);
                if (std::strcmp(interface, wl_seat_interface.name) == 0 && !self->m_seat)
                    self->m_seat = static_cast<wl_seat*>(
                        wl_registry_bind(registry, name, &wl_seat_interface, 1));
                else if (std::strcmp(interface, ext_idle_notifier_v1_interface.name) == 0 &&
                         !self->m_notifier)
                    self->m_notifier = static_cast<ext_idle_notifier_v1*>(
                        wl_registry_bind(registry, name, &ext_idle_notifier_v1_interface, 1));
            },
            [](void*, wl_registry*, std::uint32_t) {}};
        m_registry = wl_display_get_registry(m_display);
        wl_registry_add_listener(m_registry, &registryListener, this);
        if (wl_display_roundtrip(m_display) < 0 || !m_seat || !m_notifier) {
            Close();
            return false;
        }
        static const ext_idle_notification_v1_listener notificationListener = {
            [](void* data, ext_idle_notification_v1*) {
                auto* self = static_cast<WaylandIdleSource*>(data);
                self->m_idled = true;
                self->m_idledAtMs = NowMs();
            },
            [](void* data, ext_idle_notification_v1*) {
                static_cast<WaylandIdleSource*>(data)->m_idled = false;
            }};
        m_notification = ext_idle_notifier_v1_get_idle_notification(m_notifier, kNoticeMs, m_seat);
        ext_idle_notification_v1_add_listener(m_notification, &notificationListener, this);
        if (wl_display_flush(m_display) < 0) {
            Close();
            return false;
        }
        return true;
    }

    // Reads what the compositor sent, without waiting.
    void Pump() {
        while (wl_display_prepare_read(m_display) != 0) {
            if (wl_display_dispatch_pending(m_display) < 0) {
                m_lost = true;
                return;
            }
        }
        wl_display_flush(m_display);
        pollfd ready{wl_display_get_fd(m_display), POLLIN, 0};
        if (::poll(&ready, 1, 0) > 0) {
            if (wl_display_read_events(m_display) < 0)
                m_lost = true;
        } else {
            wl_display_cancel_read(m_display);
        }
        if (wl_display_dispatch_pending(m_display) < 0)
            m_lost = true;
    }

    wl_display* m_display = nullptr;
    wl_registry* m_registry = nullptr;
    wl_seat* m_seat = nullptr;
    ext_idle_notifier_v1* m_notifier = nullptr;
    ext_idle_notification_v1* m_notification = nullptr;
    bool m_idled = false;
    bool m_lost = false;
    std::int64_t m_idledAtMs = 0;
    std::int64_t m_lastTryMs = 0;
};

// The compositor's idle monitor on the session bus (GNOME's Mutter), for
// desktops where X does not see every input (a Wayland session).
// org.freedesktop.ScreenSaver's GetSessionIdleTime is not asked: desktops
// disagree on its unit (seconds by its name, milliseconds in KDE).
class BusIdleSource {
  public:
    std::optional<std::int64_t> IdleMs() {
        // No bus named and none at the usual place: asking would make the bus
        // library try to launch one.
        if (!QCoreApplication::instance() || !BusAvailable())
            return std::nullopt;
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            return std::nullopt;
        const QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.gnome.Mutter.IdleMonitor"),
            QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core"),
            QStringLiteral("org.gnome.Mutter.IdleMonitor"), QStringLiteral("GetIdletime"));
        const QDBusMessage reply = bus.call(call, QDBus::Block, 500);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1)
            return std::nullopt;
        bool ok = false;
        const qulonglong idle = reply.arguments().front().toULongLong(&ok);
        if (!ok)
            return std::nullopt;
        return std::int64_t(std::min<qulonglong>(idle, qulonglong(INT64_MAX)));
    }

  private:
    static bool BusAvailable() {
        if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            return true;
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
    }
};

struct State {
    std::mutex mutex;
    int hooks = 0;
    std::int64_t lastInputMs = 0;
    XIdleSource x;
    BusIdleSource bus;
    WaylandIdleSource wayland;

    // Milliseconds since the last input from the first source that answers.
    // Under Wayland the X server only sees input to X programs, so the
    // compositor is asked first there.
    std::optional<std::int64_t> IdleMs() {
        if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
            std::optional<std::int64_t> idle = x.IdleMs();
            return idle ? idle : bus.IdleMs();
        }
        std::optional<std::int64_t> idle = wayland.IdleMs();
        if (!idle)
            idle = bus.IdleMs();
        return idle ? idle : x.IdleMs();
    }
};

State& TheState() {
    static State state;
    return state;
}

}  // namespace

extern "C" {

bool HookInitiate(void) {
    State& state = TheState();
    std::lock_guard lock(state.mutex);
    ++state.hooks;
    InstallIoHandler();
    state.x.Forget();
    state.wayland.Forget();
    state.lastInputMs = NowMs();
    return state.IdleMs().has_value();
}

void UnHookInitiate(void) {
    State& state = TheState();
    std::lock_guard lock(state.mutex);
    if (state.hooks > 0 && --state.hooks == 0) {
        state.x.Close();
        state.wayland.Close();
    }
}

bool isAway(int seconds) {
    State& state = TheState();
    std::lock_guard lock(state.mutex);
    if (state.hooks == 0)
        return false;
    const std::optional<std::int64_t> idle = state.IdleMs();
    // No source answers: we cannot tell, and never call the user idle.
    if (!idle)
        return false;
    const std::int64_t now = NowMs();
    state.lastInputMs = std::max(state.lastInputMs, now - *idle);
    return (now - state.lastInputMs) / 1000 > std::int64_t(seconds);
}

}  // extern "C"
