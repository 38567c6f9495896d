#pragma once

#include <QString>

#include "contacts/ContactRecord.h"

namespace quillon {

// What the contact model needs from the tree that shows it. The model decides
// every placement (sort mode, fixed groups, which parents a contact goes
// under); the tree only keeps items by key and draws them.
//
// Group keys are a group id or a fixed key ("ONLINE", "LST_FL" ...). A contact
// item's key is ContactItemKey(account, parentKey); the item shows `record`,
// which outlives it (records live until the session reset, which deletes every
// item first).
class ContactTreeSink {
  public:
    virtual ~ContactTreeSink() = default;

    // Both inserts do nothing when an item with that key exists already.
    virtual void InsertGroup(const QString& key, const QString& label, bool fixed,
                             bool expanded) = 0;
    virtual void InsertContact(const QString& key, const QString& parentKey,
                               const ContactRecord& record) = 0;
    virtual void RenameGroup(const QString& key, const QString& label) = 0;
    // Redraws the item from its record: label, images, bold state, sort place.
    virtual void Update(const QString& key) = 0;
    // Deletes the item and its children; an unknown key is no error.
    virtual void Delete(const QString& key) = 0;
    virtual void DeleteAll() = 0;
    virtual bool Exists(const QString& key) const = 0;
};

}  // namespace quillon
