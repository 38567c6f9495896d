#pragma once

// The idle library: a small shared library of its own that the idle detector
// loads by full path. It answers one question, "has the user touched the
// keyboard or the mouse in the last N seconds?", from whatever source the
// desktop offers: the X server's screen-saver extension, or the compositor's
// idle monitor on the session bus. No source, no answer: never idle.

#if defined(QUILLON_AWAY_BUILDING)
#define QUILLON_AWAY_EXPORT __attribute__((visibility("default")))
#else
#define QUILLON_AWAY_EXPORT
#endif

extern "C" {

// Starts watching: the last input time becomes now, so a fresh start is never
// idle at once. Returns whether any source of the idle time answers. Call it
// on the GUI thread: it puts a process-wide Xlib handler in place.
QUILLON_AWAY_EXPORT bool HookInitiate(void);

// Stops watching and lets go of the display and bus connections.
QUILLON_AWAY_EXPORT void UnHookInitiate(void);

// True when more than `seconds` have passed since the last input (or since
// HookInitiate, whichever is later). Called from one thread at a time.
QUILLON_AWAY_EXPORT bool isAway(int seconds);

}  // extern "C"

namespace quillon {

// The exports' types, for the loader.
using HookInitiateFunction = bool (*)();
using UnHookInitiateFunction = void (*)();
using IsAwayFunction = bool (*)(int);

}  // namespace quillon
