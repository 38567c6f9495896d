#include "tools/devserver/PassportTickets.h"

#include <QElapsedTimer>
#include <QRandomGenerator>

namespace quillon::devserver {

namespace {

qint64 MonotonicMs() {
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.elapsed();
}

}  // namespace

QByteArray PassportTickets::RandomAlphanumeric(int length) {
    static const char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray out(length, Qt::Uninitialized);
    for (int i = 0; i < length; ++i)
        out[i] = kAlphabet[QRandomGenerator::system()->bounded(int(sizeof(kAlphabet) - 1))];
    return out;
}

PassportTickets::PassportTickets() : PassportTickets(MonotonicMs, RandomAlphanumeric) {}

PassportTickets::PassportTickets(Clock clock, Random random, qint64 lifetimeMs, qsizetype capacity)
    : m_clock(std::move(clock)),
      m_random(std::move(random)),
      m_lifetimeMs(lifetimeMs),
      m_capacity(capacity) {}

QByteArray PassportTickets::issue(const QString& account) {
    dropExpired();
    while (m_tickets.size() >= m_capacity && !m_order.empty()) {
        m_tickets.remove(m_order.front());
        m_order.pop_front();
    }
    // Redeemed tickets leave their names in the queue; keep it in proportion.
    if (qsizetype(m_order.size()) > 2 * m_capacity) {
        std::erase_if(m_order, [this](const QByteArray& t) { return !m_tickets.contains(t); });
    }
    const QByteArray ticket = "t=" + m_random(64) + "&p=" + m_random(48);
    m_tickets.insert(ticket, Issued{account.toLower(), m_clock()});
    m_order.push_back(ticket);
    return ticket;
}

bool PassportTickets::redeem(const QString& account, const QByteArray& ticket) {
    dropExpired();
    const auto it = m_tickets.constFind(ticket);
    if (it == m_tickets.cend() || it->account != account.toLower())
        return false;
    m_tickets.erase(it);
    return true;
}

void PassportTickets::dropExpired() {
    const qint64 now = m_clock();
    while (!m_order.empty()) {
        const auto it = m_tickets.constFind(m_order.front());
        if (it != m_tickets.cend() && now - it->issuedAt < m_lifetimeMs)
            break;
        if (it != m_tickets.cend())
            m_tickets.erase(it);
        m_order.pop_front();
    }
}

}  // namespace quillon::devserver
