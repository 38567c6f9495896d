#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>

class QWidget;

namespace quillon {

// Keeping windows inside the work area with the window manager's frame
// counted: a window whose caption or bottom border hangs below the panel is
// as much off-screen as one whose client area does.

// The frame around `window`: measured once the window has been mapped, else
// the frame the window manager announces for an ordinary window (asked once
// per run); none for a frameless window, without a window manager, or off
// X11.
QMargins FrameMarginsOf(const QWidget& window);

// The rectangle the window takes on the screen, frame included, whether or
// not it has been shown. Its top-left is the window's pos().
QRect FrameRectOf(const QWidget& window);

// The work area of the screen nearest to `frame`.
QRect WorkAreaNear(const QRect& frame);

// Where a frame rectangle goes when any edge lies outside `work`: its
// bottom-right corner on the work area's, keeping its size. Inside, it stays.
QPoint AlignedBottomRight(const QRect& frame, const QRect& work);
// Where a frame rectangle goes to lie wholly inside `work`, moved as little
// as possible (a frame larger than the work area keeps its top-left corner
// on the work area's).
QPoint ClampedInside(const QRect& frame, const QRect& work);

// Moves the window by the rule; true when it moved.
bool AlignBottomRightIfOutside(QWidget& window);
bool KeepInsideWorkArea(QWidget& window);

}  // namespace quillon
