/*
 * Decides whether a sign-in retry can get through and notices machine suspends. SleepWatch polls a
 * suspended-time source, by default SuspendedMs (boot-time minus monotonic clock), and compares
 * each reading with the last one it kept.
 */
#include "session/Connectivity.h"

#include <time.h>
#include <QHostAddress>
#include <QNetworkInterface>

#include <utility>

namespace quillon {

// Only a loopback name or address skips the interface scan; the host itself is never resolved.
bool CanReach(const QString& host) {
    const QHostAddress address(host);
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
        (!address.isNull() && address.isLoopback()))
        return true;
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        const auto flags = interface.flags();
        if (flags.testFlag(QNetworkInterface::IsLoopBack) ||
            !flags.testFlag(QNetworkInterface::IsUp) ||
            !flags.testFlag(QNetworkInterface::IsRunning))
            continue;
        if (!interface.addressEntries().isEmpty())
            return true;
    }
    return false;
}

namespace {

quint64 Millis(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    // 5 s and 250000000 ns give 5250 ms.
    return static_cast<quint64>(ts.tv_sec) * 1000u + static_cast<quint64>(ts.tv_nsec) / 1000000u;
}

}  // namespace

quint64 SuspendedMs() {
    // Read the monotonic clock first: the difference can then only come out
    // too large by the moment between the two reads, never negative.
    const quint64 monotonic = Millis(CLOCK_MONOTONIC);
    const quint64 boot = Millis(CLOCK_BOOTTIME);
    return boot > monotonic ? boot - monotonic : 0;
}

SleepWatch::SleepWatch(Source suspendedMs)
    : m_source(std::move(suspendedMs)), m_last(m_source ? m_source() : 0) {}

bool SleepWatch::Woke() {
    if (!m_source)
        return false;
    const quint64 now = m_source();
    // A source that goes backwards resets the baseline without reporting a wake.
    if (now < m_last) {
        m_last = now;
        return false;
    }
    // m_last is kept here, so small gains add up: from 1000, readings 2500 then 3100 report a wake
    // on the second.
    if (now - m_last < kMinSleepMs)
        return false;
    m_last = now;
    return true;
}

}  // namespace quillon
