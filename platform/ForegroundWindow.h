#pragma once

#include <QByteArray>
#include <QRect>
#include <QSize>
#include <QString>
#include <memory>
#include <optional>

namespace quillon {

// The window the user is working in: its title and where it stands on the
// screen, frame included where the window manager draws one.
struct ForegroundWindowInfo {
    QString title;
    QRect rect;
};

// Asks the desktop which window is in front. Every question may go
// unanswered (no display, no window manager, a window that vanished while we
// looked): callers treat no answer as "nothing in front".
class ForegroundWindowQuery {
  public:
    virtual ~ForegroundWindowQuery();
    virtual std::optional<ForegroundWindowInfo> Active() = 0;
    // The size of the whole screen in pixels.
    virtual std::optional<QSize> ScreenSize() = 0;
};

// The X server named by $DISPLAY, through the window manager's
// _NET_ACTIVE_WINDOW. The connection is opened on first use, kept for later
// questions, reopened after the server went away, and closed with the object.
std::unique_ptr<ForegroundWindowQuery> MakeX11ForegroundWindowQuery();
// The same for a display named here instead of by $DISPLAY (empty: none).
std::unique_ptr<ForegroundWindowQuery> MakeX11ForegroundWindowQuery(const QByteArray& displayName);

}  // namespace quillon
