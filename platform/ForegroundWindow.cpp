#include "platform/ForegroundWindow.h"

#include <QtGlobal>

#include "platform/DebugTrace.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace quillon {

ForegroundWindowQuery::~ForegroundWindowQuery() = default;

namespace {

// Xlib's default handlers end the process: on a protocol error (a window
// destroyed between two of our requests is the usual one) and on a broken
// connection. Both handlers are process-wide, so ours are installed only
// around our own requests, and a broken connection that is not ours goes on
// to the handler that was there before.
int g_trappedErrors = 0;
Display* g_trappedDisplay = nullptr;
XIOErrorHandler g_previousIoHandler = nullptr;

int CountError(Display*, XErrorEvent*) {
    ++g_trappedErrors;
    return 0;
}

int ConnectionBroken(Display* display) {
    if (display != g_trappedDisplay && g_previousIoHandler)
        return g_previousIoHandler(display);
    // Returning lets Xlib go on to the display's exit handler, which only
    // marks the connection lost.
    return 0;
}

// Our broken-connection handler, for as long as the object lives.
class ConnectionGuard {
  public:
    explicit ConnectionGuard(Display* display) {
        m_previous = XSetIOErrorHandler(ConnectionBroken);
        g_previousIoHandler = m_previous;
        g_trappedDisplay = display;
    }
    ~ConnectionGuard() {
        XSetIOErrorHandler(m_previous);
        g_trappedDisplay = nullptr;
        g_previousIoHandler = nullptr;
    }
    ConnectionGuard(const ConnectionGuard&) = delete;
    ConnectionGuard& operator=(const ConnectionGuard&) = delete;

  private:
    XIOErrorHandler m_previous = nullptr;
};

// Both handlers, and the protocol errors counted while they are in place.
class ErrorTrap {
  public:
    explicit ErrorTrap(Display* display) : m_guard(display), m_display(display) {
        XSync(m_display, False);
        g_trappedErrors = 0;
        m_previous = XSetErrorHandler(CountError);
    }
    ~ErrorTrap() {
        XSync(m_display, False);
        XSetErrorHandler(m_previous);
    }
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

    // True when any request so far failed; waits for the server's answers.
    bool Failed() {
        XSync(m_display, False);
        return g_trappedErrors != 0;
    }

  private:
    ConnectionGuard m_guard;
    Display* m_display;
    XErrorHandler m_previous = nullptr;
};

// One property's raw value, freed with the object.
class Property {
  public:
    Property(Display* display, Window window, Atom name, Atom type, long maxLongs) {
        Atom actualType = 0;
        int format = 0;
        unsigned long after = 0;
        if (XGetWindowProperty(display, window, name, 0, maxLongs, False, type, &actualType,
                               &format, &m_count, &after, &m_data) != Success) {
            m_data = nullptr;
            m_count = 0;
            return;
        }
        if (actualType != type || m_data == nullptr) {
            m_count = 0;
            return;
        }
        m_format = format;
    }
    ~Property() {
        if (m_data)
            XFree(m_data);
    }
    Property(const Property&) = delete;
    Property& operator=(const Property&) = delete;

    // Items of 32-bit format come back as longs, whatever the platform's size.
    unsigned long Count(int format) const { return m_format == format ? m_count : 0; }
    const unsigned char* Bytes() const { return m_data; }
    long Long(unsigned long i) const { return reinterpret_cast<const long*>(m_data)[i]; }

  private:
    unsigned char* m_data = nullptr;
    unsigned long m_count = 0;
    int m_format = 0;
};

class X11ForegroundWindowQuery final : public ForegroundWindowQuery {
  public:
    explicit X11ForegroundWindowQuery(QByteArray displayName)
        : m_displayName(std::move(displayName)) {}
    ~X11ForegroundWindowQuery() override { Close(); }

    std::optional<ForegroundWindowInfo> Active() override {
        if (!Open())
            return std::nullopt;
        std::optional<ForegroundWindowInfo> info;
        {
            ErrorTrap trap(m_display);
            info = Read(trap);
            if (trap.Failed())
                info.reset();
        }
        CloseIfLost();
        return info;
    }

    std::optional<QSize> ScreenSize() override {
        if (!Open())
            return std::nullopt;
        const int screen = DefaultScreen(m_display);
        return QSize(DisplayWidth(m_display, screen), DisplayHeight(m_display, screen));
    }

  private:
    // Xlib ends the process when the connection breaks unless it is told
    // otherwise; we only mark the connection lost and open a new one later.
    static void ConnectionLost(Display*, void* self) {
        static_cast<X11ForegroundWindowQuery*>(self)->m_lost = true;
    }

    bool Open() {
        if (m_display)
            return true;
        if (m_displayName.isEmpty())
            return false;
        m_display = XOpenDisplay(m_displayName.constData());
        if (!m_display) {
            DebugTraceA("ForegroundWindow: cannot open display %s\n", m_displayName.constData());
            return false;
        }
        m_lost = false;
        XSetIOErrorExitHandler(m_display, ConnectionLost, this);
        {
            ErrorTrap trap(m_display);
            m_activeAtom = XInternAtom(m_display, "_NET_ACTIVE_WINDOW", False);
            m_nameAtom = XInternAtom(m_display, "_NET_WM_NAME", False);
            m_utf8Atom = XInternAtom(m_display, "UTF8_STRING", False);
            m_extentsAtom = XInternAtom(m_display, "_NET_FRAME_EXTENTS", False);
        }
        return !CloseIfLost();
    }

    bool CloseIfLost() {
        if (!m_lost)
            return false;
        DebugTraceA("ForegroundWindow: connection to %s lost\n", m_displayName.constData());
        Close();
        return true;
    }

    void Close() {
        if (!m_display)
            return;
        ConnectionGuard guard(m_display);
        XCloseDisplay(m_display);
        m_display = nullptr;
    }

    std::optional<ForegroundWindowInfo> Read(ErrorTrap& trap) {
        const Window root = DefaultRootWindow(m_display);
        Window active = 0;
        {
            // No window manager that keeps this property: no answer.
            Property prop(m_display, root, m_activeAtom, XA_WINDOW, 1);
            if (prop.Count(32) != 1 || m_lost)
                return std::nullopt;
            active = static_cast<Window>(prop.Long(0));
        }
        if (active == 0 || active == root)
            return std::nullopt;

        XWindowAttributes attributes;
        if (!XGetWindowAttributes(m_display, active, &attributes) || trap.Failed() || m_lost)
            return std::nullopt;
        int x = 0;
        int y = 0;
        Window child = 0;
        if (!XTranslateCoordinates(m_display, active, root, 0, 0, &x, &y, &child) || m_lost)
            return std::nullopt;
        QRect rect(x, y, attributes.width, attributes.height);
        {
            Property extents(m_display, active, m_extentsAtom, XA_CARDINAL, 4);
            if (extents.Count(32) == 4) {
                rect.adjust(-extents.Long(0), -extents.Long(2), extents.Long(1), extents.Long(3));
            }
        }
        return ForegroundWindowInfo{Title(active), rect};
    }

    QString Title(Window window) {
        {
            Property name(m_display, window, m_nameAtom, m_utf8Atom, 1024);
            if (const unsigned long n = name.Count(8))
                return QString::fromUtf8(reinterpret_cast<const char*>(name.Bytes()), qsizetype(n));
        }
        XTextProperty text{};
        if (!XGetWMName(m_display, window, &text) || !text.value)
            return {};
        QString title;
        const auto* bytes = reinterpret_cast<const char*>(text.value);
        const auto size = qsizetype(text.nitems);
        if (text.format != 8) {
            // Not text we can read.
        } else if (text.encoding == XA_STRING) {
            title = QString::fromLatin1(bytes, size);
        } else if (text.encoding == m_utf8Atom) {
            title = QString::fromUtf8(bytes, size);
        } else {
            char** list = nullptr;
            int count = 0;
            if (Xutf8TextPropertyToTextList(m_display, &text, &list, &count) >= Success && list) {
                if (count > 0)
                    title = QString::fromUtf8(list[0]);
                XFreeStringList(list);
            } else {
                title = QString::fromLocal8Bit(bytes, size);
            }
        }
        XFree(text.value);
        return title;
    }

    QByteArray m_displayName;
    Display* m_display = nullptr;
    bool m_lost = false;
    Atom m_activeAtom = 0;
    Atom m_nameAtom = 0;
    Atom m_utf8Atom = 0;
    Atom m_extentsAtom = 0;
};

}  // namespace

std::unique_ptr<ForegroundWindowQuery> MakeX11ForegroundWindowQuery() {
    return MakeX11ForegroundWindowQuery(qgetenv("DISPLAY"));
}

std::unique_ptr<ForegroundWindowQuery> MakeX11ForegroundWindowQuery(const QByteArray& displayName) {
    return std::make_unique<X11ForegroundWindowQuery>(displayName);
}

}  // namespace quillon
