#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <deque>
#include <functional>

namespace quillon::devserver {

// The cookies handed out with a switchboard address: by the notification
// server for a new conversation (XFR), and with an invitation to join one
// (RNG), where the cookie is also bound to that conversation's session id.
// A cookie admits the account it was issued for, once, within its lifetime;
// how many are kept is bounded, since any signed-in client can ask for more.
class SwitchboardCookies {
  public:
    using Clock = std::function<qint64()>;  // milliseconds, monotonic

    static constexpr qint64 kDefaultLifetimeMs = 2 * 60 * 1000;
    static constexpr qsizetype kDefaultCapacity = 4096;

    SwitchboardCookies();
    explicit SwitchboardCookies(Clock clock, qint64 lifetimeMs = kDefaultLifetimeMs,
                                qsizetype capacity = kDefaultCapacity);

    // A new cookie for `account`, shaped as the service's ("12345678.1234567890.12345"),
    // bound to `session` when one is given.
    QByteArray issue(const QString& account, const QByteArray& session = {});

    // True when `cookie` was issued for `account` and `session` (none for a new
    // conversation) and is unused and fresh; it is then gone.
    bool redeem(const QString& account, const QByteArray& cookie, const QByteArray& session = {});

    qsizetype outstanding() const { return m_cookies.size(); }

  private:
    struct Issued {
        QString account;  // lower case
        QByteArray session;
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
