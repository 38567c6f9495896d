/*
 * Keeps one-time tokens in a hash keyed by the token, with a queue of token names in issue order
 * that drives both expiry and eviction. Both issue and redeem first drop expired tokens from the
 * front of the queue. Then issue evicts the oldest tokens until the hash is below capacity, and
 * asks the caller's generator again until it yields an unused token. Redeeming a token takes it
 * out of the hash only, so the queue may still name it; such names are skipped when they reach the
 * front and pruned once the queue grows past twice the capacity.
 */
#include "tools/devserver/OneTimeTokens.h"

#include <QElapsedTimer>

namespace quillon::devserver {

qint64 OneTimeTokens::MonotonicMs() {
    // Started once, on the first call, so every reading measures from the same origin.
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.elapsed();
}

OneTimeTokens::OneTimeTokens(Clock clock, qint64 lifetimeMs, qsizetype capacity)
    : m_clock(std::move(clock)), m_lifetimeMs(lifetimeMs), m_capacity(capacity) {}

QByteArray OneTimeTokens::issue(const std::function<QByteArray()>& make, const QString& account,
                                const QByteArray& session) {
    dropExpired();
    while (m_tokens.size() >= m_capacity && !m_order.empty()) {
        m_tokens.remove(m_order.front());
        m_order.pop_front();
    }
    // Redeemed tokens leave their names in the queue; keep it in proportion.
    if (qsizetype(m_order.size()) > 2 * m_capacity)
        std::erase_if(m_order, [this](const QByteArray& t) { return !m_tokens.contains(t); });
    QByteArray token;
    do {
        token = make();
    } while (m_tokens.contains(token));
    m_tokens.insert(token, Issued{account.toLower(), session, m_clock()});
    m_order.push_back(token);
    return token;
}

bool OneTimeTokens::redeem(const QString& account, const QByteArray& token,
                           const QByteArray& session) {
    dropExpired();
    const auto it = m_tokens.constFind(token);
    if (it == m_tokens.cend() || it->account != account.toLower() || it->session != session)
        return false;
    m_tokens.erase(it);
    return true;
}

void OneTimeTokens::dropExpired() {
    const qint64 now = m_clock();
    while (!m_order.empty()) {
        const auto it = m_tokens.constFind(m_order.front());
        // The queue holds tokens in issue order with rising times, so the first fresh one means
        // every one behind it is fresh too.
        if (it != m_tokens.cend() && now - it->issuedAt < m_lifetimeMs)
            break;
        if (it != m_tokens.cend())
            m_tokens.erase(it);
        m_order.pop_front();
    }
}

}  // namespace quillon::devserver
