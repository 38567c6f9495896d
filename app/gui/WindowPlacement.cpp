/*
 * Works out a window's rectangle including the window manager's frame, picks the work area of the
 * nearest screen, and computes where the window should move. FrameMarginsOf prefers the margins
 * measured on a mapped window. Before that, it falls back to a frame the window manager announces,
 * asked only once per run. The two public movers share one pattern: take FrameRectOf, pass it to
 * WorkAreaNear, compute a target with a pure placement rule, and move only when the target
 * differs.
 */
#include "app/gui/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <optional>

#include "platform/FrameExtents.h"

namespace quillon {

namespace {

// The window manager's frame for an ordinary window, in device pixels.
std::optional<QMargins> AnnouncedFrame() {
    // The lambda runs once per process, and every later call returns the cached result, including
    // "none".
    static const std::optional<QMargins> frame = []() -> std::optional<QMargins> {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            return std::nullopt;
        // Asked on the toolkit's connection first: the probe needs one of its
        // own, which costs the start a round of connecting to the server.
        const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        // The probe is skipped only when the toolkit's display exists and reports no frame
        // answers; without a display the probe still runs.
        if (x11 && x11->display() && !WindowManagerAnswersFrameRequests(x11->display()))
            return std::nullopt;
        return WindowManagerFrame();
    }();
    return frame;
}

}  // namespace

QMargins FrameMarginsOf(const QWidget& window) {
    if (window.windowFlags() & Qt::FramelessWindowHint)
        return {};
    if (const QWindow* handle = window.windowHandle()) {
        const QMargins measured = handle->frameMargins();
        // An unmapped window reports null margins, so this falls through to the announced frame.
        if (!measured.isNull())
            return measured;
    }
    const std::optional<QMargins> announced = AnnouncedFrame();
    if (!announced)
        return {};
    // The window manager counts device pixels, the window logical ones.
    const qreal ratio = window.devicePixelRatioF() > 0 ? window.devicePixelRatioF() : 1.0;
    // Device pixels are divided and rounded up, so the frame is never undercounted: at ratio 1.5,
    // a top of 30 gives 20 and a left of 4 gives 3.
    auto logical = [ratio](int v) { return qCeil(v / ratio); };
    return QMargins(logical(announced->left()), logical(announced->top()),
                    logical(announced->right()), logical(announced->bottom()));
}

QRect FrameRectOf(const QWidget& window) {
    const QMargins margins = FrameMarginsOf(window);
    return QRect(window.pos(), window.size().grownBy(margins));
}

QRect WorkAreaNear(const QRect& frame) {
    // If the center lies on no screen, the nearest screen is the one whose geometry, with the
    // center clamped into it, is closest by squared distance; qint64 keeps the squares from
    // overflowing.
    QScreen* nearest = QGuiApplication::screenAt(frame.center());
    if (!nearest) {
        qint64 best = -1;
        for (QScreen* screen : QGuiApplication::screens()) {
            const QRect area = screen->geometry();
            const QPoint to(qBound(area.left(), frame.center().x(), area.right()),
                            qBound(area.top(), frame.center().y(), area.bottom()));
            const QPoint d = to - frame.center();
            const qint64 distance = qint64(d.x()) * d.x() + qint64(d.y()) * d.y();
            if (best < 0 || distance < best) {
                best = distance;
                nearest = screen;
            }
        }
    }
    if (!nearest)
        nearest = QGuiApplication::primaryScreen();
    // With no screens at all, the result is an empty rectangle, and both placement rules then
    // leave the window where it is.
    return nearest ? nearest->availableGeometry() : QRect();
}

QPoint AlignedBottomRight(const QRect& frame, const QRect& work) {
    if (work.isEmpty() || work.contains(frame))
        return frame.topLeft();
    // QRect's right() and bottom() are inclusive, hence the +1: for a work area 1920 wide starting
    // at 0, right() is 1919, so a frame 400 wide goes to x 1520.
    return QPoint(work.right() + 1 - frame.width(), work.bottom() + 1 - frame.height());
}

QPoint ClampedInside(const QRect& frame, const QRect& work) {
    if (work.isEmpty() || work.contains(frame))
        return frame.topLeft();
    // qMax is applied last, so a frame wider than the work area lands at work.left() rather than
    // past its right edge.
    return QPoint(qMax(work.left(), qMin(frame.left(), work.right() + 1 - frame.width())),
                  qMax(work.top(), qMin(frame.top(), work.bottom() + 1 - frame.height())));
}

bool AlignBottomRightIfOutside(QWidget& window) {
    const QRect frame = FrameRectOf(window);
    const QPoint to = AlignedBottomRight(frame, WorkAreaNear(frame));
    if (to == frame.topLeft())
        return false;
    window.move(to);
    return true;
}

bool KeepInsideWorkArea(QWidget& window) {
    const QRect frame = FrameRectOf(window);
    const QPoint to = ClampedInside(frame, WorkAreaNear(frame));
    if (to == frame.topLeft())
        return false;
    window.move(to);
    return true;
}

}  // namespace quillon
