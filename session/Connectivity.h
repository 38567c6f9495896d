#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>

namespace quillon {

// Whether a retry to `host` can hope to get through: always for a loopback
// service; otherwise when some network interface other than loopback is up,
// running and has an address.
bool CanReach(const QString& host);

// Milliseconds the machine has spent suspended since it booted: the boot-time
// clock runs on through a suspend, the monotonic one stops.
quint64 SuspendedMs();

// Notices that the machine slept between two looks. Connections rarely
// survive a suspend (the server or a NAT on the way gave up on them), yet the
// socket says nothing until it next tries to send.
class SleepWatch {
  public:
    // Sleeps shorter than this are noise in the two clocks, not a suspend.
    static constexpr quint64 kMinSleepMs = 2000;

    using Source = std::function<quint64()>;
    explicit SleepWatch(Source suspendedMs = SuspendedMs);

    // True when the machine slept since the last call (or since construction).
    bool Woke();

  private:
    Source m_source;
    quint64 m_last;
};

}  // namespace quillon
