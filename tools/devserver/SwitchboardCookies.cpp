#include "tools/devserver/SwitchboardCookies.h"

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

QByteArray RandomDigits(int count) {
    QByteArray out(count, Qt::Uninitialized);
    for (char& c : out)
        c = char('0' + QRandomGenerator::system()->bounded(10));
    return out;
}

}  // namespace

SwitchboardCookies::SwitchboardCookies() : SwitchboardCookies(MonotonicMs) {}

SwitchboardCookies::SwitchboardCookies(Clock clock, qint64 lifetimeMs, qsizetype capacity)
    : m_clock(std::move(clock)), m_lifetimeMs(lifetimeMs), m_capacity(capacity) {}

QByteArray SwitchboardCookies::issue(const QString& account, const QByteArray& session) {
    dropExpired();
    while (m_cookies.size() >= m_capacity && !m_order.empty()) {
        m_cookies.remove(m_order.front());
        m_order.pop_front();
    }
    if (qsizetype(m_order.size()) > 2 * m_capacity)
        std::erase_if(m_order, [this](const QByteArray& c) { return !m_cookies.contains(c); });
    QByteArray cookie;
    do {
        cookie = RandomDigits(8) + '.' + RandomDigits(10) + '.' + RandomDigits(5);
    } while (m_cookies.contains(cookie));
    m_cookies.insert(cookie, Issued{account.toLower(), session, m_clock()});
    m_order.push_back(cookie);
    return cookie;
}

bool SwitchboardCookies::redeem(const QString& account, const QByteArray& cookie,
                                const QByteArray& session) {
    dropExpired();
    const auto it = m_cookies.constFind(cookie);
    if (it == m_cookies.cend() || it->account != account.toLower() || it->session != session)
        return false;
    m_cookies.erase(it);
    return true;
}

void SwitchboardCookies::dropExpired() {
    const qint64 now = m_clock();
    while (!m_order.empty()) {
        const auto it = m_cookies.constFind(m_order.front());
        if (it != m_cookies.cend() && now - it->issuedAt < m_lifetimeMs)
            break;
        if (it != m_cookies.cend())
            m_cookies.erase(it);
        m_order.pop_front();
    }
}

}  // namespace quillon::devserver
