#pragma once

#include <QRect>
#include <QSize>
#include <QString>
#include <optional>

#include "net/Presence.h"

namespace quillon {

// Whether the window in front covers the screen exactly: its rectangle is as
// wide and as high as the screen and it is not the desktop itself.
bool IsFullScreenWindow(const QString& title, const QRect& rect, const QSize& screen);

// What automatic busy asks for on one tick, given the own status, whether a
// full-screen window is in front, AUTO_BUSY and whether busy was set by this
// rule. `autoBusy` is updated; the result is the status to ask for, if any.
std::optional<Presence> AutoBusyStep(Presence status, bool fullScreen, bool ruleOn, bool& autoBusy);

}  // namespace quillon
