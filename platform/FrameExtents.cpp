/*
 * Learns which frame a window manager would put around a window, by asking it over a private X
 * connection. WindowManagerFrame first checks that the manager lists _NET_REQUEST_FRAME_EXTENTS
 * among its supported atoms. It then creates an unmapped probe window, sends the request and waits
 * on the connection's socket until a PropertyNotify for _NET_FRAME_EXTENTS arrives or the deadline
 * passes. ReadExtents turns the property into QMargins, and Connection limits both the display and
 * a swallowing error handler to that one call.
 */
#include "platform/FrameExtents.h"

#include <QDeadlineTimer>
#include <QtGlobal>

#include "platform/DebugTrace.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

namespace quillon {

namespace {

int g_errors = 0;

// Counts X protocol errors and returns normally, so a failed request does not reach Xlib's default
// handler, which would end the process.
int CountError(Display*, XErrorEvent*) {
    ++g_errors;
    return 0;
}

// A connection of our own for one question, closed with the object. Xlib's
// error handler is process-wide: ours stands only while the object lives.
class Connection {
  public:
    // An empty name opens nothing: get() then returns null and the destructor does nothing.
    explicit Connection(const QByteArray& name)
        : m_display(name.isEmpty() ? nullptr : XOpenDisplay(name.constData())) {
        if (m_display) {
            g_errors = 0;
            m_previous = XSetErrorHandler(CountError);
        }
    }
    ~Connection() {
        if (!m_display)
            return;
        // XSync before restoring the previous handler, so errors from requests still in flight
        // reach ours rather than the previous one.
        XSync(m_display, False);
        XSetErrorHandler(m_previous);
        XCloseDisplay(m_display);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    Display* get() const { return m_display; }

  private:
    Display* m_display;
    XErrorHandler m_previous = nullptr;
};

// The four extents (left, right, top, bottom) of `window`, when set.
std::optional<QMargins> ReadExtents(Display* display, Window window, Atom extents) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // Asks for exactly four items from offset 0; anything of another type, format or count gives
    // no answer.
    if (XGetWindowProperty(display, window, extents, 0, 4, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) != Success)
        return std::nullopt;
    std::optional<QMargins> margins;
    if (data && type == XA_CARDINAL && format == 32 && count == 4) {
        // 32-bit items come back as longs; a hostile value is no frame.
        const auto* v = reinterpret_cast<const long*>(data);
        auto fits = [](long x) { return x >= 0 && x <= 1000; };
        // The property lists left, right, top, bottom, but QMargins takes left, top, right,
        // bottom, so v[1] and v[2] trade places: {2, 2, 30, 4} becomes QMargins(2, 30, 2, 4).
        if (fits(v[0]) && fits(v[1]) && fits(v[2]) && fits(v[3]))
            margins = QMargins(int(v[0]), int(v[2]), int(v[1]), int(v[3]));
    }
    if (data)
        XFree(data);
    return margins;
}

// Whether the running window manager says it answers frame-extent requests.
bool AnswersRequests(Display* display, Atom request) {
    const Window root = DefaultRootWindow(display);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const Atom supported = XInternAtom(display, "_NET_SUPPORTED", False);
    // Reads up to 4096 atoms of the root window's _NET_SUPPORTED list and searches it linearly for
    // `request`.
    if (XGetWindowProperty(display, root, supported, 0, 4096, False, XA_ATOM, &type, &format,
                           &count, &after, &data) != Success)
        return false;
    bool found = false;
    if (data && type == XA_ATOM && format == 32) {
        const auto* atoms = reinterpret_cast<const long*>(data);
        for (unsigned long i = 0; i < count && !found; ++i)
            found = static_cast<Atom>(atoms[i]) == request;
    }
    if (data)
        XFree(data);
    return found;
}

}  // namespace

bool WindowManagerAnswersFrameRequests(Display* display) {
    // A null display is taken as no window manager at all.
    if (!display)
        return false;
    return AnswersRequests(display, XInternAtom(display, "_NET_REQUEST_FRAME_EXTENTS", False));
}

std::optional<QMargins> WindowManagerFrame(int waitMs) {
    return WindowManagerFrame(qgetenv("DISPLAY"), waitMs);
}

std::optional<QMargins> WindowManagerFrame(const QByteArray& displayName, int waitMs) {
    Connection connection(displayName);
    Display* display = connection.get();
    if (!display)
        return std::nullopt;
    const Atom request = XInternAtom(display, "_NET_REQUEST_FRAME_EXTENTS", False);
    const Atom extents = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
    // Without the announcement no probe window is created, so a bare server answers at once
    // instead of after waitMs.
    if (!AnswersRequests(display, request))
        return std::nullopt;

    // An ordinary top-level window, never mapped: the window manager sets
    // the frame it would give it.
    const Window root = DefaultRootWindow(display);
    XSetWindowAttributes attributes{};
    // The window manager answers by writing _NET_FRAME_EXTENTS on the probe, and
    // PropertyChangeMask makes that change arrive as a PropertyNotify.
    attributes.event_mask = PropertyChangeMask;
    const Window probe = XCreateWindow(display, root, 0, 0, 100, 100, 0, CopyFromParent,
                                       InputOutput, CopyFromParent, CWEventMask, &attributes);
    XEvent message{};
    message.xclient.type = ClientMessage;
    message.xclient.window = probe;
    message.xclient.message_type = request;
    message.xclient.format = 32;
    // Sent to the root window with the substructure masks, the route through which a window
    // manager receives client requests.
    XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &message);
    XFlush(display);

    std::optional<QMargins> margins;
    const QDeadlineTimer deadline(waitMs);
    while (!margins) {
        // Queued events are drained before polling, since events Xlib has already read sit in its
        // queue and would never wake poll.
        while (XPending(display) > 0 && !margins) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == PropertyNotify && event.xproperty.window == probe &&
                event.xproperty.atom == extents)
                margins = ReadExtents(display, probe, extents);
        }
        if (margins)
            break;
        const qint64 left = deadline.remainingTime();
        if (left <= 0)
            break;
        pollfd fd{ConnectionNumber(display), POLLIN, 0};
        // Waits on the socket for at most the remaining time; a timeout or a poll error ends the
        // wait. With waitMs 250 and 100 ms spent, poll gets 150.
        if (poll(&fd, 1, int(left)) <= 0)
            break;
    }
    // Set before our request was seen (another client asked too).
    if (!margins)
        margins = ReadExtents(display, probe, extents);
    // Destroyed here, before Connection's destructor syncs and closes the display.
    XDestroyWindow(display, probe);
    if (!margins)
        DebugTraceA("FrameExtents: the window manager did not announce a frame\n");
    return margins;
}

}  // namespace quillon
