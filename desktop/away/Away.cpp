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

    // Milliseconds since the last input from the first source that answers.
    // Under Wayland the X server only sees input to X programs, so the
    // compositor is asked first there.
    std::optional<std::int64_t> IdleMs() {
        const bool wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
        std::optional<std::int64_t> idle = wayland ? bus.IdleMs() : x.IdleMs();
        if (!idle)
            idle = wayland ? x.IdleMs() : bus.IdleMs();
        return idle;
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
    state.lastInputMs = NowMs();
    return state.IdleMs().has_value();
}

void UnHookInitiate(void) {
    State& state = TheState();
    std::lock_guard lock(state.mutex);
    if (state.hooks > 0 && --state.hooks == 0)
        state.x.Close();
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
