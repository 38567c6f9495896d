#include "contacts/SockNsListCommands.h"

#include "net/SOCK_NS.h"

namespace quillon {

bool SockNsListCommands::AddContact(const QString& list, const QString& account,
                                    const QString& groupId) {
    return session_.AddContact(list, account, groupId);
}

bool SockNsListCommands::RemoveContact(const QString& list, const QString& account,
                                       const QString& groupId) {
    return session_.RemoveContact(list, account, groupId);
}

bool SockNsListCommands::AddGroup(const QString& name) {
    return session_.AddGroup(name);
}

bool SockNsListCommands::RemoveGroup(const QString& groupId) {
    return session_.RemoveGroup(groupId);
}

bool SockNsListCommands::RenameGroup(const QString& groupId, const QString& name) {
    return session_.RenameGroup(groupId, name);
}

}  // namespace quillon
