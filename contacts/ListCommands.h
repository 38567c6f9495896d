#pragma once

#include <QString>

namespace quillon {

// The list changes the user may ask of the server. The model and the tree only
// ask; the contact list changes when the server's echo arrives. Each returns
// whether the request was sent.
class ListCommands {
  public:
    virtual ~ListCommands() = default;

    virtual bool AddContact(const QString& list, const QString& account,
                            const QString& groupId) = 0;
    virtual bool RemoveContact(const QString& list, const QString& account,
                               const QString& groupId) = 0;
    virtual bool AddGroup(const QString& name) = 0;
    virtual bool RemoveGroup(const QString& groupId) = 0;
    virtual bool RenameGroup(const QString& groupId, const QString& name) = 0;
};

}  // namespace quillon
