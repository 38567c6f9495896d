#pragma once

#include <QtGlobal>

namespace quillon {

// Milliseconds from a monotonic clock; 64 bits, so nothing wraps after 49.7 days.
quint64 TickCount();

// A clock that owners take by reference so that tests can move time by hand.
class Clock {
  public:
    virtual ~Clock() = default;
    virtual quint64 Now() const { return TickCount(); }
    static const Clock& System();
};

}  // namespace quillon
