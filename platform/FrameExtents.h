#pragma once

#include <QByteArray>
#include <QMargins>
#include <optional>

struct _XDisplay;

namespace quillon {

// The frame (caption and borders) the window manager puts around an
// ordinary window, in device pixels, as it announces it in
// _NET_FRAME_EXTENTS. It is asked about a window of our own that is never
// shown, so the answer is known before any real window is mapped. No
// display, no window manager, or one that does not announce its frames
// within `waitMs`: no answer.
std::optional<QMargins> WindowManagerFrame(int waitMs = 250);
// The same on a display named here instead of by $DISPLAY (empty: none).
std::optional<QMargins> WindowManagerFrame(const QByteArray& displayName, int waitMs = 250);

// Whether a window manager on `display`, a connection the caller already
// has, says it answers frame-extent requests. Asking this first spares a
// connection of our own where nobody would answer (a bare X server).
bool WindowManagerAnswersFrameRequests(_XDisplay* display);

}  // namespace quillon
