/*
 * Reads CLOCK_MONOTONIC, which changes to the wall clock do not move, and truncates nanoseconds to
 * whole milliseconds.
 */
#include "platform/Ticks.h"

#include <time.h>

namespace quillon {

quint64 TickCount() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<quint64>(ts.tv_sec) * 1000u + static_cast<quint64>(ts.tv_nsec) / 1000000u;
}

const Clock& Clock::System() {
    static const Clock clock;
    return clock;
}

}  // namespace quillon
