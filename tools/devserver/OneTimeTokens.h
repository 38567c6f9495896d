#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <deque>
#include <functional>

namespace quillon::devserver {

// Secrets handed to one account (and, optionally, one session) that admit it
// once within their lifetime: Passport tickets, switchboard cookies. How many
// are kept is bounded, the oldest going first, since anyone can ask for more.
class OneTimeTokens {
  public:
    using Clock = std::function<qint64()>;  // milliseconds, monotonic

    OneTimeTokens(Clock clock, qint64 lifetimeMs, qsizetype capacity);

    // Keeps a new token from `make` (asked again until it is not in use).
    QByteArray issue(const std::function<QByteArray()>& make, const QString& account,
                     const QByteArray& session = {});
    // True when `token` was issued for `account` and `session`, is unused and
    // fresh; it is then gone.
    bool redeem(const QString& account, const QByteArray& token, const QByteArray& session = {});

    qsizetype outstanding() const { return m_tokens.size(); }

    // A clock that starts at the first call.
    static qint64 MonotonicMs();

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
    QHash<QByteArray, Issued> m_tokens;
    std::deque<QByteArray> m_order;  // oldest first; may name tokens already redeemed
};

}  // namespace quillon::devserver
