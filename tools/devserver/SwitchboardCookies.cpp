/*
 * Wraps a OneTimeTokens store, which keeps, expires and checks the cookies; the default
 * constructor supplies its monotonic clock, and this file adds only the generator that builds each
 * cookie from random decimal digits.
 */
#include "tools/devserver/SwitchboardCookies.h"

#include <QRandomGenerator>

namespace quillon::devserver {

namespace {

// Each digit is drawn from the system generator as bounded(10), a value from 0 to 9, so the result
// holds only the characters '0' to '9'.
QByteArray RandomDigits(int count) {
    QByteArray out(count, Qt::Uninitialized);
    for (char& c : out)
        c = char('0' + QRandomGenerator::system()->bounded(10));
    return out;
}

}  // namespace

SwitchboardCookies::SwitchboardCookies() : SwitchboardCookies(OneTimeTokens::MonotonicMs) {}

SwitchboardCookies::SwitchboardCookies(Clock clock, qint64 lifetimeMs, qsizetype capacity)
    : m_cookies(std::move(clock), lifetimeMs, capacity) {}

QByteArray SwitchboardCookies::issue(const QString& account, const QByteArray& session) {
    // Three runs of 8, 10 and 5 digits joined by dots give a 25-character cookie such as
    // "12345678.1234567890.12345".
    return m_cookies.issue(
        [] { return RandomDigits(8) + '.' + RandomDigits(10) + '.' + RandomDigits(5); }, account,
        session);
}

bool SwitchboardCookies::redeem(const QString& account, const QByteArray& cookie,
                                const QByteArray& session) {
    return m_cookies.redeem(account, cookie, session);
}

}  // namespace quillon::devserver
