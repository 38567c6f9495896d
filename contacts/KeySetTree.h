#pragma once

#include <QSet>
#include <QString>

#include "contacts/ContactTreeSink.h"

namespace quillon {

// A tree that only remembers which items exist: for programs that keep the
// contact model without showing it (tools, benchmarks). Subclasses may watch
// the inserts.
class KeySetTree : public ContactTreeSink {
  public:
    void InsertGroup(const QString& key, const QString&, bool, bool) override { keys_.insert(key); }
    void InsertContact(const QString& key, const QString&, const ContactRecord&) override {
        keys_.insert(key);
    }
    void RenameGroup(const QString&, const QString&) override {}
    void Update(const QString&) override {}
    void Delete(const QString& key) override { keys_.remove(key); }
    void DeleteAll() override { keys_.clear(); }
    bool Exists(const QString& key) const override { return keys_.contains(key); }

  private:
    QSet<QString> keys_;
};

}  // namespace quillon
