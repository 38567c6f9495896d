#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <deque>
#include <functional>

namespace quillon::devserver {

// The cookies the notification server hands out with a switchboard address.
// A cookie admits the account it was issued for to the switchboard, once,
// within its lifetime; how many are kept is bounded, since any signed-in
// client can ask for more.
class SwitchboardCookies {
  public:
    using Clock = std::function<qint64()>;  // milliseconds, monotonic

    static constexpr qint64 kDefaultLifetimeMs = 2 * 60 * 1000;
    static constexpr qsizetype kDefaultCapacity = 4096;

    SwitchboardCookies();
    explicit SwitchboardCookies(Clock clock, qint64 lifetimeMs = kDefaultLifetimeMs,
                                qsizetype capacity = kDefaultCapacity);

    // A new cookie for `account`, shaped as the service's ("12345678.1234567890.12345").
    QByteArray issue(const QString& account);

    // True when `cookie` was issued for `account` and is unused and fresh; it is then gone.
    bool redeem(const QString& account, const QByteArray& cookie);

    qsizetype outstanding() const { return m_cookies.size(); }

  private:
    struct Issued {
        QString account;  // lower case
        qint64 issuedAt;
    };
    void dropExpired();

    Clock m_clock;
    qint64 m_lifetimeMs;
    qsizetype m_capacity;
    QHash<QByteArray, Issued> m_cookies;
    std::deque<QByteArray> m_order;  // oldest first; may name cookies already redeemed
};

}  // namespace quillon::devserver
