#pragma once

#include <QByteArray>
#include <QString>

#include "tools/devserver/OneTimeTokens.h"

namespace quillon::devserver {

// The cookies handed out with a switchboard address: by the notification
// server for a new conversation (XFR), and with an invitation to join one
// (RNG), where the cookie is also bound to that conversation's session id.
// A cookie admits the account it was issued for, once, within its lifetime;
// how many are kept is bounded, since any signed-in client can ask for more.
class SwitchboardCookies {
  public:
    using Clock = OneTimeTokens::Clock;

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

    qsizetype outstanding() const { return m_cookies.outstanding(); }

  private:
    OneTimeTokens m_cookies;
};

}  // namespace quillon::devserver
