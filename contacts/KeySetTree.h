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
    void InsertGroup(const QString& key, const QString&, bool, bool) override {
        m_keys.insert(key);
    }
    void InsertContact(const QString& key, const QString&, const ContactRecord&) override {
        m_keys.insert(key);
    }
    void RenameGroup(const QString&, const QString&) override {}
    void Update(const QString&) override {}
    void Delete(const QString& key) override { m_keys.remove(key); }
    void DeleteAll() override { m_keys.clear(); }
    bool Exists(const QString& key) const override { return m_keys.contains(key); }

  private:
    QSet<QString> m_keys;
};

}  // namespace quillon
