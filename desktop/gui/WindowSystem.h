#pragma once

namespace quillon {

// Whether the program's windows live on a Wayland compositor, where a client
// can neither place its own windows nor see which window is active.
bool IsWaylandSession();

// Whether setWindowOpacity does anything here (not under Wayland, whose Qt
// plugin refuses it with a warning at every call).
bool CanSetWindowOpacity();

}  // namespace quillon
