#pragma once

#include "platform/Ticks.h"

namespace quillon::test {

// A clock the test moves by hand.
class ManualClock final : public Clock {
  public:
    explicit ManualClock(quint64 start = 100000) : now(start) {}
    quint64 Now() const override { return now; }
    quint64 now;
};

}  // namespace quillon::test
