/*
 * Tests the development server's account store: loading the JSON account file, building each
 * account's contact list, refusing bad files, and writing changes out so they read back the same.
 * listEntries merges an account's forward, allow and block lists with a reverse list worked out
 * from every other account's forward list, into one ListEntry per contact that carries list bits,
 * groups and a display name. The local Entry helper looks contacts up case-insensitively, in the
 * same way the store matches addresses.
 */
#include <gtest/gtest.h>

#include "tools/devserver/AccountStore.h"

namespace quillon::devserver {
namespace {

const ListEntry* Entry(const std::vector<ListEntry>& entries, const QString& account) {
    for (const ListEntry& e : entries) {
        // The comparison ignores case because the tests pass addresses in mixed case and expect
        // them to match.
        if (e.account.compare(account, Qt::CaseInsensitive) == 0)
            return &e;
    }
    return nullptr;
}

TEST(AccountStore, DemoAccountsKnowEachOther) {
    AccountStore store;
    QString error;
    ASSERT_TRUE(store.load(AccountStore::defaultAccountsJson(), &error)) << error.toStdString();

    // The lookup is given upper-case letters, so find must also ignore case.
    const Account* demo = store.find(QStringLiteral("DEMO@quillon.test"));
    ASSERT_NE(demo, nullptr);
    EXPECT_EQ(demo->password, QStringLiteral("demo"));
    EXPECT_EQ(demo->friendlyName, QStringLiteral("데모 사용자"));
    // The group name is only checked for a space and a Korean character, so names containing
    // spaces and non-ASCII text can be tested against it.
    const bool spacedKoreanGroup =
        std::any_of(demo->groups.cbegin(), demo->groups.cend(), [](const Group& g) {
            return g.name.contains(u' ') && g.name.contains(QStringLiteral("친"));
        });
    EXPECT_TRUE(spacedKoreanGroup);

    const std::vector<ListEntry> entries = store.listEntries(*demo);
    const ListEntry* friendEntry = Entry(entries, QStringLiteral("friend@quillon.test"));
    ASSERT_NE(friendEntry, nullptr);
    // Friend is on demo's forward and allow lists, and also on the reverse list because friend's
    // own forward list names demo.
    EXPECT_EQ(friendEntry->lists, kForwardList | kAllowList | kReverseList);
    EXPECT_EQ(friendEntry->friendlyName, QStringLiteral("친구"));
    EXPECT_FALSE(friendEntry->groups.isEmpty());

    const Account* buddy = store.find(QStringLiteral("friend@quillon.test"));
    ASSERT_NE(buddy, nullptr);
    // The reverse direction also holds: demo shows up in friend's list.
    EXPECT_NE(Entry(store.listEntries(*buddy), QStringLiteral("demo@quillon.test")), nullptr);
}

TEST(AccountStore, ListEntriesCombineEveryListAndComputeTheReverseList) {
    AccountStore store;
    QString error;
    ASSERT_TRUE(store.load(R"({"accounts": [
        {"account": "me@x.test", "password": "p", "friendlyName": "Me",
         "groups": [{"id": 1, "name": "A"}, {"id": "2", "name": "B"}],
         "fl": [{"account": "both@x.test", "groups": [1, 2]},
                {"account": "nogroup@x.test"},
                {"account": "ghost@x.test", "groups": ["2"]}],
         "al": ["both@x.test", "allowed@x.test"],
         "bl": ["blocked@x.test"]},
        {"account": "both@x.test", "password": "p", "friendlyName": "Both of us", "fl": [{"account": "ME@x.test"}]},
        {"account": "fan@x.test", "password": "p", "fl": [{"account": "me@x.test"}]}
    ]})",
                           &error))
        << error.toStdString();
    const Account* me = store.find(QStringLiteral("me@x.test"));
    ASSERT_NE(me, nullptr);
    // Group 0 always exists even when the file does not name it.
    ASSERT_EQ(me->groups.size(), 3);
    EXPECT_EQ(me->groups[0].id, QStringLiteral("0"));

    struct Expect {
        const char* account;
        int lists;
        QStringList groups;
        QString name;
    };
    const Expect expected[] = {
        {"both@x.test", kForwardList | kAllowList | kReverseList, {"1", "2"}, "Both of us"},
        {"nogroup@x.test", kForwardList, {"0"}, "nogroup@x.test"},
        {"ghost@x.test", kForwardList, {"2"}, "ghost@x.test"},
        {"allowed@x.test", kAllowList, {}, "allowed@x.test"},
        {"blocked@x.test", kBlockList, {}, "blocked@x.test"},
        {"fan@x.test", kReverseList, {}, "fan@x.test"},
    };
    const std::vector<ListEntry> entries = store.listEntries(*me);
    // Exactly six entries: every contact appears once, however many lists it is on.
    EXPECT_EQ(entries.size(), std::size(expected));
    for (const Expect& e : expected) {
        const ListEntry* entry = Entry(entries, QString::fromLatin1(e.account));
        ASSERT_NE(entry, nullptr) << e.account;
        EXPECT_EQ(entry->lists, e.lists) << e.account;
        // Groups are only compared for forward-list entries, because groups belong to the forward
        // list alone.
        EXPECT_EQ(entry->lists & kForwardList ? entry->groups : QStringList(), e.groups)
            << e.account;
        EXPECT_EQ(entry->friendlyName, e.name) << e.account;
    }
}

TEST(AccountStore, RejectsBadFilesAndKeepsWhatItHad) {
    AccountStore store;
    QString error;
    ASSERT_TRUE(
        store.load(R"({"accounts": [{"account": "keep@x.test", "password": "p"}]})", &error));

    // Each bad file fails for one reason: bad JSON, no accounts array, a blank in an address, no
    // at-sign, the same address twice in different case, an unknown group, a group id that is not
    // a number, a forward entry repeated, or a line break in an allow entry.
    const std::pair<const char*, QByteArray> bad[] = {
        {"not json", "{accounts"},
        {"no accounts array", R"({"users": []})"},
        {"blank in account", R"({"accounts": [{"account": "a b@x.test"}]})"},
        {"not an address", R"({"accounts": [{"account": "nobody"}]})"},
        {"twice", R"({"accounts": [{"account": "a@x.test"}, {"account": "A@x.test"}]})"},
        {"unknown group",
         R"({"accounts": [{"account": "a@x.test", "fl": [{"account": "b@x.test", "groups": [7]}]}]})"},
        {"group id not a number",
         R"({"accounts": [{"account": "a@x.test", "groups": [{"id": "x", "name": "X"}]}]})"},
        {"fl twice",
         R"({"accounts": [{"account": "a@x.test", "fl": [{"account": "b@x.test"}, {"account": "B@x.test"}]}]})"},
        {"bad al entry", R"({"accounts": [{"account": "a@x.test", "al": ["line\r\nbreak@x"]}]})"},
    };
    for (const auto& [name, json] : bad) {
        error.clear();
        EXPECT_FALSE(store.load(json, &error)) << name;
        EXPECT_FALSE(error.isEmpty()) << name;
        // A failed load must leave the previously loaded accounts in place, so the store is never
        // left half-replaced.
        EXPECT_NE(store.find(QStringLiteral("keep@x.test")), nullptr) << name;
    }
}

TEST(AccountStore, ChangesWrittenOutReadBackTheSame) {
    AccountStore store;
    QString error;
    ASSERT_TRUE(store.load(AccountStore::defaultAccountsJson(), &error));
    const QString demo = QStringLiteral("demo@quillon.test");
    // With the default file the new group is given id "3".
    ASSERT_EQ(store.addGroup(demo, QStringLiteral("새 그룹")).id, QStringLiteral("3"));
    EXPECT_EQ(
        store.addContact(demo, ListKind::Block, QStringLiteral("friend@quillon.test"), {}).error,
        219);  // on the allow list
    // Removing echo from demo's forward list also changes echo's reverse list, and that is what is
    // reported.
    EXPECT_EQ(store.removeContact(demo, ListKind::Forward, QStringLiteral("echo@quillon.test"), {})
                  .reverseChanged,
              true);
    const ListChange moved = store.addContact(
        demo, ListKind::Forward, QStringLiteral("friend@quillon.test"), QStringLiteral("3"));
    EXPECT_EQ(moved.error, 0);
    EXPECT_FALSE(moved.reverseChanged);  // already on the list: only a group more
    store.setFriendlyName(demo, QStringLiteral("Renamed 100%"));

    AccountStore reread;
    // Everything written by toJson must load again without errors, and versions, names, entry
    // order, list bits and groups must match entry by entry.
    ASSERT_TRUE(reread.load(store.toJson(), &error)) << error.toStdString();
    for (const char* name : {"demo@quillon.test", "friend@quillon.test", "echo@quillon.test"}) {
        const Account* before = store.find(QString::fromLatin1(name));
        const Account* after = reread.find(QString::fromLatin1(name));
        ASSERT_NE(after, nullptr) << name;
        EXPECT_EQ(after->listVersion, before->listVersion) << name;
        EXPECT_EQ(after->friendlyName, before->friendlyName) << name;
        const auto a = reread.listEntries(*after);
        const auto b = store.listEntries(*before);
        ASSERT_EQ(a.size(), b.size()) << name;
        for (size_t i = 0; i < a.size(); ++i) {
            EXPECT_EQ(a[i].account, b[i].account) << name;
            EXPECT_EQ(a[i].lists, b[i].lists) << name;
            EXPECT_EQ(a[i].groups, b[i].groups) << name;
        }
    }
    // Echo lost demo from its reverse list, and its version says so.
    EXPECT_EQ(reread.find(QStringLiteral("echo@quillon.test"))->listVersion, 2);
    // Four changes succeeded for demo (a group added, echo removed, a group added to friend and a
    // rename), and each one raised the version, while the refused block changed nothing.
    EXPECT_EQ(reread.find(QStringLiteral("demo@quillon.test"))->listVersion, 5);
}

}  // namespace
}  // namespace quillon::devserver
