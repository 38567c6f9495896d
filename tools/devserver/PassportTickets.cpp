/*
 * Makes login tickets as random strings and keeps them through a OneTimeTokens store, which limits
 * each ticket to one redemption within its lifetime. A ticket is "t=" plus 64 characters, "&p="
 * plus 48, 117 bytes in all. Tickets are not bound to a session, so they are issued and redeemed
 * with an empty one.
 */
#include "tools/devserver/PassportTickets.h"

#include <QRandomGenerator>

namespace quillon::devserver {

QByteArray PassportTickets::RandomAlphanumeric(int length) {
    static const char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray out(length, Qt::Uninitialized);
    for (int i = 0; i < length; ++i)
        out[i] = kAlphabet[QRandomGenerator::system()->bounded(int(sizeof(kAlphabet) - 1))];
    return out;
}

PassportTickets::PassportTickets()
    : PassportTickets(OneTimeTokens::MonotonicMs, RandomAlphanumeric) {}

PassportTickets::PassportTickets(Clock clock, Random random, qint64 lifetimeMs, qsizetype capacity)
    : m_random(std::move(random)), m_tickets(std::move(clock), lifetimeMs, capacity) {}

QByteArray PassportTickets::issue(const QString& account) {
    // If a generated ticket is already outstanding, the store calls this lambda again.
    return m_tickets.issue([this] { return "t=" + m_random(64) + "&p=" + m_random(48); }, account);
}

bool PassportTickets::redeem(const QString& account, const QByteArray& ticket) {
    return m_tickets.redeem(account, ticket);
}

}  // namespace quillon::devserver
