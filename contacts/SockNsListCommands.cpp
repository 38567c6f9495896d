/*
 * Implements each list command by passing its arguments to the same-named method of the held
 * SOCK_NS session and returning that method's result as is, so whether a request was sent is
 * decided by the session alone.
 */
#include "contacts/SockNsListCommands.h"

#include "net/SOCK_NS.h"

namespace quillon {

bool SockNsListCommands::AddContact(const QString& list, const QString& account,
                                    const QString& groupId) {
    return m_session.AddContact(list, account, groupId);
}

bool SockNsListCommands::RemoveContact(const QString& list, const QString& account,
                                       const QString& groupId) {
    return m_session.RemoveContact(list, account, groupId);
}

bool SockNsListCommands::AddGroup(const QString& name) {
    return m_session.AddGroup(name);
}

bool SockNsListCommands::RemoveGroup(const QString& groupId) {
    return m_session.RemoveGroup(groupId);
}

bool SockNsListCommands::RenameGroup(const QString& groupId, const QString& name) {
    return m_session.RenameGroup(groupId, name);
}

}  // namespace quillon
