#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

#include "tools/devserver/OneTimeTokens.h"

namespace quillon::devserver {

// The tickets our Passport login server has handed out. A ticket signs in the
// account it was issued for, once, within its lifetime. Anyone on the machine
// can ask for tickets, so how many are kept is bounded.
class PassportTickets {
  public:
    using Clock = OneTimeTokens::Clock;
    using Random = std::function<QByteArray(int length)>;  // `length` letters and digits

    static constexpr qint64 kDefaultLifetimeMs = 10 * 60 * 1000;
    static constexpr qsizetype kDefaultCapacity = 1024;

    PassportTickets();
    PassportTickets(Clock clock, Random random, qint64 lifetimeMs = kDefaultLifetimeMs,
                    qsizetype capacity = kDefaultCapacity);

    // A new ticket for `account`, in the form the login server reports it ("t=...&p=...").
    QByteArray issue(const QString& account);

    // True when `ticket` was issued for `account`, is unused and has not expired.
    // A redeemed ticket is gone.
    bool redeem(const QString& account, const QByteArray& ticket);

    qsizetype outstanding() const { return m_tickets.outstanding(); }

    // Letters and digits from the system's secure generator.
    static QByteArray RandomAlphanumeric(int length);

  private:
    Random m_random;
    OneTimeTokens m_tickets;
};

}  // namespace quillon::devserver
