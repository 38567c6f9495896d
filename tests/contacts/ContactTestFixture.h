/*
 * Test doubles and a fixture for ContactModel. FakeTree stands in for the contact tree and counts
 * inserts, updates and deletes per key. RecordingCommands turns each list command into its wire
 * text. ContactFixture builds a model over these plus a recording owner and a manual clock. For
 * each test's life it also swaps in a settings store kept in a temporary directory, and puts the
 * previous store back afterwards.
 */
#pragma once

#include <gtest/gtest.h>
#include <QTemporaryDir>
#include <map>
#include <memory>

#include "contacts/ContactModel.h"
#include "contacts/ContactPlacement.h"
#include "contacts/ContactTreeSink.h"
#include "contacts/ListCommands.h"
#include "platform/Ticks.h"
#include "settings/SettingsStore.h"
#include "tests/net/PresencePrint.h"
#include "tests/support/ManualClock.h"
#include "tests/support/RecordingOwner.h"
#include "tests/support/TestUtil.h"

namespace quillon::test {

// A tree that keeps items by key the way the real one does (a duplicate
// insert is dropped, deleting a group deletes its children) and counts what
// was done to each key.
class FakeTree final : public ContactTreeSink {
  public:
    struct Item {
        QString parent;  // empty for groups
        QString label;   // groups only
        bool fixed = false;
        bool expanded = false;
        const ContactRecord* record = nullptr;
    };

    // A second insert of an existing key keeps the first item, so its label and expand state are
    // not overwritten.
    void InsertGroup(const QString& key, const QString& label, bool fixed, bool expanded) override {
        if (!items.count(key))
            items[key] = Item{QString(), label, fixed, expanded, nullptr};
    }
    void InsertContact(const QString& key, const QString& parentKey,
                       const ContactRecord& record) override {
        // Counted before the duplicate check, so inserts records every attempt.
        ++inserts[key];
        if (!items.count(key))
            items[key] = Item{parentKey, QString(), false, false, &record};
    }
    void RenameGroup(const QString& key, const QString& label) override {
        if (items.count(key))
            items[key].label = label;
    }
    void Update(const QString& key) override { ++updates[key]; }
    // Removes the item and the items whose parent is this key, one level down; deleting a contact
    // leaves its group.
    void Delete(const QString& key) override {
        ++deletes[key];
        items.erase(key);
        for (auto it = items.begin(); it != items.end();)
            it = it->second.parent == key ? items.erase(it) : std::next(it);
    }
    // The counts are left as they are.
    void DeleteAll() override { items.clear(); }
    bool Exists(const QString& key) const override { return items.count(key) != 0; }

    // Parents of the items that show `account`, sorted.
    QStringList ParentsOf(const QString& account) const {
        QStringList parents;
        for (const auto& [key, item] : items)
            if (item.record && item.record->account == account)
                parents.append(item.parent);
        parents.sort();
        return parents;
    }
    // Every group key in key order.
    QStringList Groups() const {
        // Group items are the ones without a record; std::map yields the keys in QString order.
        QStringList keys;
        for (const auto& [key, item] : items)
            if (!item.record)
                keys.append(key);
        return keys;
    }
    void ClearCounts() {
        inserts.clear();
        updates.clear();
        deletes.clear();
    }

    std::map<QString, Item> items;
    std::map<QString, int> inserts, updates, deletes;
};

class RecordingCommands final : public ListCommands {
  public:
    bool AddContact(const QString& list, const QString& account, const QString& groupId) override {
        sent.append(QStringLiteral("ADD %1 %2 %3").arg(list, account, groupId).trimmed());
        // Every command reports success.
        return true;
    }
    bool RemoveContact(const QString& list, const QString& account,
                       const QString& groupId) override {
        sent.append(QStringLiteral("REM %1 %2 %3").arg(list, account, groupId).trimmed());
        return true;
    }
    bool AddGroup(const QString& name) override {
        sent.append(QStringLiteral("ADG ") + name);
        return true;
    }
    bool RemoveGroup(const QString& groupId) override {
        sent.append(QStringLiteral("RMG ") + groupId);
        return true;
    }
    bool RenameGroup(const QString& groupId, const QString& name) override {
        sent.append(QStringLiteral("REG %1 %2").arg(groupId, name));
        return true;
    }

    QStringList sent;
};

// Settings of its own in a temporary directory, a model wired to recording
// collaborators, and custom-name files in the same directory.
class ContactFixture : public ::testing::Test {
  protected:
    ContactFixture() {
        // The previous store is kept and put back in the destructor, so settings written by one
        // test do not reach the next.
        m_previous = InstallSettings(
            std::make_unique<SettingsStore>(m_dir.filePath(QStringLiteral("quillon_unicode.ini")),
                                            m_dir.filePath(QStringLiteral("user/settings.json"))));
        model.SetCustomNameDir(m_dir.path());
    }
    // Runs before the members are destroyed, so the directory still exists while the previous
    // store goes back.
    ~ContactFixture() override { InstallSettings(std::move(m_previous)); }

    static void SetConfig(const IntKey& key, int value) { Settings().Set(key, value); }

    // The events posted so far, delivered.
    RecordingOwner& Owner() {
        // Delivers posted events first, so the records include anything the model posted.
        ProcessEvents();
        return owner;
    }

    QString Dir() const { return m_dir.path(); }

  private:
    // Declared before m_previous and built before the constructor body uses its paths.
    QTemporaryDir m_dir;
    std::unique_ptr<SettingsStore> m_previous;

  protected:
    FakeTree tree;
    RecordingCommands commands;
    RecordingOwner owner;
    ManualClock clock{1000};
    // Declared last, so the tree, commands, owner and clock exist when the model is built, and
    // they outlive it.
    ContactModel model{tree, commands, &owner, clock};
};

}  // namespace quillon::test
