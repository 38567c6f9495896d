/*
 * Declares the ListCommands implementation that sends every list request through one SOCK_NS
 * session held by reference.
 */
#pragma once

#include "contacts/ListCommands.h"

namespace quillon {

class SOCK_NS;

// List commands sent on the notification session.
class SockNsListCommands final : public ListCommands {
  public:
    explicit SockNsListCommands(SOCK_NS& session) : m_session(session) {}

    bool AddContact(const QString& list, const QString& account, const QString& groupId) override;
    bool RemoveContact(const QString& list, const QString& account,
                       const QString& groupId) override;
    bool AddGroup(const QString& name) override;
    bool RemoveGroup(const QString& groupId) override;
    bool RenameGroup(const QString& groupId, const QString& name) override;

  private:
    // Held by reference and not owned, so the session must outlive this object.
    SOCK_NS& m_session;
};

}  // namespace quillon
