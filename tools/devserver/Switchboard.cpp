/*
 * Keeps one conversation's members in join order and tells them of each other's arrivals,
 * departures and messages. Every broadcast walks a copy of the member list and skips anyone who
 * has left meanwhile, because a delivery can make a member leave. Once the last person leaves, the
 * room closes: it clears all members, refuses further joins and calls onEmpty exactly once.
 */
#include "tools/devserver/Switchboard.h"

#include "tools/devserver/SwitchboardMember.h"

namespace quillon::devserver {

Switchboard::Switchboard(const QByteArray& sessionId, QObject* parent)
    : QObject(parent), m_sessionId(sessionId) {}

Switchboard::~Switchboard() = default;

bool Switchboard::contains(const QString& account) const {
    for (const SwitchboardMember* member : m_members) {
        // Accounts are compared without regard to case.
        if (member->account().compare(account, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

void Switchboard::join(SwitchboardMember* member) {
    if (m_closed || m_members.contains(member))
        return;
    const QByteArray line = "JOI " + member->account().toLatin1() + ' ' + member->wireName();
    // Delivering may drop a member whose peer does not read, so walk a copy.
    const QList<SwitchboardMember*> others = m_members;
    // The copy above was taken before this append, so the newcomer gets no JOI about itself.
    m_members.append(member);
    for (SwitchboardMember* other : others) {
        if (m_members.contains(other))
            other->deliverLine(line);
    }
}

void Switchboard::leave(SwitchboardMember* member) {
    // Also returns here after closing, since closing empties the list.
    if (!m_members.removeOne(member))
        return;
    const QByteArray line = "BYE " + member->account().toLatin1();
    const QList<SwitchboardMember*> others = m_members;
    for (SwitchboardMember* other : others) {
        if (m_members.contains(other))
            other->deliverLine(line);
    }
    if (m_closed)
        return;
    for (const SwitchboardMember* other : m_members) {
        // Members that are not persons do not keep the room open.
        if (other->isPerson())
            return;
    }
    m_closed = true;
    m_members.clear();
    if (onEmpty)
        onEmpty(this);
}

int Switchboard::relay(const SwitchboardMember& sender, const QByteArray& payload) {
    const QByteArray line = "MSG " + sender.account().toLatin1() + ' ' + sender.wireName() + ' ' +
                            QByteArray::number(payload.size());
    int reached = 0;
    // The sender is skipped and is not counted, so in a room of one the result is 0.
    const QList<SwitchboardMember*> others = m_members;
    for (SwitchboardMember* other : others) {
        if (other == &sender || !m_members.contains(other))
            continue;
        other->deliverMessage(sender, line, payload);
        ++reached;
    }
    return reached;
}

}  // namespace quillon::devserver
