/*
 * Holds the test server's accounts, read from a JSON document that must be wholly valid before it
 * replaces what is held. Each account keeps its groups, its forward list with group ids, its allow
 * and block lists, and lower-cased sets beside the lists for case-insensitive checks. An index
 * maps the lower-cased account name to its position for lookups. Each edit checks its inputs and
 * returns an error number before changing anything. Otherwise it changes the account and then
 * calls changed, which raises the list version and, once loadFile has set a path, writes every
 * account back through toJson.
 */
#include "tools/devserver/AccountStore.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSet>
#include <algorithm>
#include <cstdio>

namespace quillon::devserver {

namespace {

// The longest account name isValidAccountName accepts: 129 characters.
constexpr qsizetype kMaxAccountLength = 129;

// Ids may be written as JSON numbers or strings; the number 2 and the string "2" both give "2".
QString IdText(const QJsonValue& value) {
    if (value.isDouble())
        return QString::number(value.toInteger());
    return value.toString();
}

// Accepts one to nine ASCII digits, so "12" is a group id but "", "-1" and "1a" are not.
bool IsGroupId(const QString& id) {
    if (id.isEmpty() || id.size() > 9)
        return false;
    for (QChar c : id) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

QString DefaultGroupName() {
    return QStringLiteral("Other Contacts");
}

bool ReadAccountNames(const QJsonValue& value, const QString& where, QStringList* out,
                      QSet<QString>* set, QString* error) {
    for (const QJsonValue& entry : value.toArray()) {
        const QString name = entry.toString();
        if (!AccountStore::isValidAccountName(name)) {
            *error = QStringLiteral("%1: invalid account name \"%2\"").arg(where, name);
            return false;
        }
        if (!set->contains(name.toLower())) {
            set->insert(name.toLower());
            out->append(name);
        }
    }
    return true;
}

bool IsForward(ListKind list) {
    return list == ListKind::Forward;
}

// A missing friendly name falls back to the account name. listVersion, blp and gtc change the
// Account only when present: listVersion becomes 1 if it is not an integer, and only "BL" and "N"
// are taken for the other two.
bool ReadAccount(const QJsonObject& object, Account* account, QString* error) {
    account->account = object.value(QLatin1String("account")).toString();
    if (!AccountStore::isValidAccountName(account->account)) {
        *error = QStringLiteral("invalid account name \"%1\"").arg(account->account);
        return false;
    }
    const QString& who = account->account;
    account->password = object.value(QLatin1String("password")).toString();
    account->friendlyName = object.value(QLatin1String("friendlyName")).toString();
    if (account->friendlyName.isEmpty())
        account->friendlyName = who;
    if (object.contains(QLatin1String("listVersion")))
        account->listVersion = object.value(QLatin1String("listVersion")).toInt(1);
    if (object.value(QLatin1String("blp")).toString() == QLatin1String("BL"))
        account->privacy = "BL";
    if (object.value(QLatin1String("gtc")).toString() == QLatin1String("N"))
        account->addNotice = "N";

    QSet<QString> groupIds;
    for (const QJsonValue& value : object.value(QLatin1String("groups")).toArray()) {
        const QJsonObject g = value.toObject();
        Group group{IdText(g.value(QLatin1String("id"))),
                    g.value(QLatin1String("name")).toString()};
        // A group fails on an invalid id, an empty name, or an id seen earlier in this account.
        if (!IsGroupId(group.id) || group.name.isEmpty() || groupIds.contains(group.id)) {
            *error = QStringLiteral("%1: invalid or repeated group \"%2\"").arg(who, group.id);
            return false;
        }
        groupIds.insert(group.id);
        account->groups.append(group);
    }
    // Group 0 always exists on the service; contacts without a group live there.
    if (!groupIds.contains(QStringLiteral("0"))) {
        // Prepended, so group 0 comes first in the list and in the JSON saved later.
        account->groups.prepend(Group{QStringLiteral("0"), DefaultGroupName()});
        groupIds.insert(QStringLiteral("0"));
    }

    for (const QJsonValue& value : object.value(QLatin1String("fl")).toArray()) {
        const QJsonObject f = value.toObject();
        ForwardEntry entry;
        entry.account = f.value(QLatin1String("account")).toString();
        if (!AccountStore::isValidAccountName(entry.account)) {
            *error = QStringLiteral("%1: invalid account \"%2\" on fl").arg(who, entry.account);
            return false;
        }
        // A forward entry may only name groups declared above, and a group repeated within one
        // entry is kept once.
        for (const QJsonValue& id : f.value(QLatin1String("groups")).toArray()) {
            const QString gid = IdText(id);
            if (!groupIds.contains(gid)) {
                *error =
                    QStringLiteral("%1: unknown group \"%2\" for %3").arg(who, gid, entry.account);
                return false;
            }
            if (!entry.groups.contains(gid))
                entry.groups.append(gid);
        }
        // A contact filed under no group lands in group 0.
        if (entry.groups.isEmpty())
            entry.groups.append(QStringLiteral("0"));
        // A contact on fl twice, in any case, is an error, whereas repeats on al or bl are
        // silently merged.
        if (account->forwardSet.contains(entry.account.toLower())) {
            *error = QStringLiteral("%1: %2 is on fl twice").arg(who, entry.account);
            return false;
        }
        account->forwardSet.insert(entry.account.toLower());
        account->forwardList.append(entry);
    }
    // The allow list is read before the block list; this function does not check whether the two
    // share a name.
    return ReadAccountNames(object.value(QLatin1String("al")), who + QLatin1String(" al"),
                            &account->allowList, &account->allowSet, error) &&
           ReadAccountNames(object.value(QLatin1String("bl")), who + QLatin1String(" bl"),
                            &account->blockList, &account->blockSet, error);
}

}  // namespace

// Needs 1 to 129 characters, an '@', and only characters from 0x21 to 0x7e. Example: "a b@x" fails
// on the space, and a name with a non-ASCII letter fails the same way.
bool AccountStore::isValidAccountName(const QString& account) {
    if (account.isEmpty() || account.size() > kMaxAccountLength || !account.contains(u'@'))
        return false;
    for (QChar c : account) {
        if (c.unicode() <= 0x20 || c.unicode() >= 0x7f)
            return false;
    }
    return true;
}

// Everything is built in local copies and assigned only after every account passes. A failed load
// therefore leaves the accounts held before untouched.
bool AccountStore::load(const QByteArray& json, QString* error) {
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (document.isNull()) {
        *error = parseError.errorString();
        return false;
    }
    // A top-level array or a missing key both come out as a non-array value here and give the same
    // error.
    const QJsonValue accountsValue = document.object().value(QLatin1String("accounts"));
    if (!accountsValue.isArray()) {
        *error = QStringLiteral("expected an object with an \"accounts\" array");
        return false;
    }

    QList<Account> accounts;
    QHash<QString, qsizetype> index;
    for (const QJsonValue& value : accountsValue.toArray()) {
        Account account;
        if (!ReadAccount(value.toObject(), &account, error))
            return false;
        // Accounts are keyed in lower case, so two entries differing only in case count as the
        // same account.
        const QString key = account.account.toLower();
        if (index.contains(key)) {
            *error = QStringLiteral("account \"%1\" appears twice").arg(account.account);
            return false;
        }
        index.insert(key, accounts.size());
        accounts.append(account);
    }
    m_accounts = accounts;
    m_index = index;
    return true;
}

// The path is remembered only after a successful load, and from then on every change is saved to
// it. An error message is prefixed with the path.
bool AccountStore::loadFile(const QString& path, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    if (!load(file.readAll(), error)) {
        *error = QStringLiteral("%1: %2").arg(path, *error);
        return false;
    }
    m_path = path;
    return true;
}

// Case-insensitive. The pointer leads into m_accounts, which the next successful load replaces.
const Account* AccountStore::find(const QString& account) const {
    const auto it = m_index.constFind(account.toLower());
    return it == m_index.cend() ? nullptr : &m_accounts[*it];
}

QString AccountStore::friendlyNameOf(const QString& account) const {
    const Account* known = find(account);
    return known ? known->friendlyName : account;
}

// Scans every account, the named one included, so an account with itself on fl is its own watcher.
QStringList AccountStore::reverseList(const QString& account) const {
    QStringList watchers;
    for (const Account& other : m_accounts) {
        if (other.onForwardList(account))
            watchers.append(other.account);
    }
    return watchers;
}

// Merges the four lists into one entry per contact, keyed in lower case, in order of first
// appearance: forward, allow, block, then reverse. Example: a contact on fl and al who also has
// this account on its own fl yields one entry with the forward, allow and reverse bits set and the
// groups from fl.
std::vector<ListEntry> AccountStore::listEntries(const Account& account) const {
    std::vector<ListEntry> entries;
    QHash<QString, size_t> position;
    auto entryFor = [&](const QString& contact) -> ListEntry& {
        const QString key = contact.toLower();
        const auto it = position.constFind(key);
        if (it != position.cend())
            return entries[*it];
        position.insert(key, entries.size());
        entries.push_back(ListEntry{contact, friendlyNameOf(contact), 0, {}});
        return entries.back();
    };

    for (const ForwardEntry& f : account.forwardList) {
        ListEntry& entry = entryFor(f.account);
        entry.lists |= kForwardList;
        entry.groups = f.groups;
    }
    for (const QString& contact : account.allowList)
        entryFor(contact).lists |= kAllowList;
    for (const QString& contact : account.blockList)
        entryFor(contact).lists |= kBlockList;
    for (const QString& contact : reverseList(account.account))
        entryFor(contact).lists |= kReverseList;
    return entries;
}

// The block list always wins. Otherwise privacy "AL" lets everyone see, and any other value lets
// only the allow list see.
bool Account::letsSee(const QString& watcher) const {
    if (onBlockList(watcher))
        return false;
    return privacy == "AL" || onAllowList(watcher);
}

Account* AccountStore::findMutable(const QString& account) {
    const auto it = m_index.constFind(account.toLower());
    return it == m_index.cend() ? nullptr : &m_accounts[*it];
}

// The version rises even when nothing is saved. A failed save is only reported on stderr, and the
// change stays in memory.
void AccountStore::changed(Account& account) {
    ++account.listVersion;
    if (m_path.isEmpty())
        return;
    // Written whole through a temporary file, so a crash leaves the old file or the new one.
    QSaveFile file(m_path);
    // toJson writes all accounts, so a contact's version raised alongside the owner's change is
    // saved in the same write.
    if (!file.open(QIODevice::WriteOnly) || file.write(toJson()) < 0 || !file.commit()) {
        const QByteArray message =
            "devserver: cannot save " + m_path.toUtf8() + ": " + file.errorString().toUtf8() + '\n';
        std::fwrite(message.constData(), 1, size_t(message.size()), stderr);
    }
}

// The lower-cased sets are not written; ReadAccount rebuilds them on the next load, so the output
// loads back to the same lists.
QByteArray AccountStore::toJson() const {
    QJsonArray accounts;
    for (const Account& a : m_accounts) {
        QJsonArray groups;
        for (const Group& g : a.groups)
            groups.append(
                QJsonObject{{QStringLiteral("id"), g.id}, {QStringLiteral("name"), g.name}});
        QJsonArray forward;
        for (const ForwardEntry& f : a.forwardList)
            forward.append(
                QJsonObject{{QStringLiteral("account"), f.account},
                            {QStringLiteral("groups"), QJsonArray::fromStringList(f.groups)}});
        accounts.append(QJsonObject{
            {QStringLiteral("account"), a.account},
            {QStringLiteral("password"), a.password},
            {QStringLiteral("friendlyName"), a.friendlyName},
            {QStringLiteral("listVersion"), a.listVersion},
            {QStringLiteral("blp"), QString::fromLatin1(a.privacy)},
            {QStringLiteral("gtc"), QString::fromLatin1(a.addNotice)},
            {QStringLiteral("groups"), groups},
            {QStringLiteral("fl"), forward},
            {QStringLiteral("al"), QJsonArray::fromStringList(a.allowList)},
            {QStringLiteral("bl"), QJsonArray::fromStringList(a.blockList)},
        });
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("accounts"), accounts}}).toJson();
}

namespace {

qsizetype IndexOf(const QList<ForwardEntry>& list, const QString& contact) {
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list[i].account.compare(contact, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

bool HasGroup(const Account& account, const QString& id) {
    return std::any_of(account.groups.cbegin(), account.groups.cend(),
                       [&](const Group& g) { return g.id == id; });
}

}  // namespace

// Every check comes before any change, so an error leaves the store as it was. The contact must be
// an existing account (205 otherwise), and it is stored in that account's own spelling.
ListChange AccountStore::addContact(const QString& owner, ListKind list, const QString& contact,
                                    const QString& groupId) {
    ListChange result;
    Account* account = findMutable(owner);
    if (!account || !isValidAccountName(contact)) {
        result.error = 201;
        return result;
    }
    const Account* other = find(contact);
    if (!other) {
        result.error = 205;
        return result;
    }
    result.contact = other->account;
    result.friendlyName = other->friendlyName;
    const QString key = contact.toLower();

    if (IsForward(list)) {
        // An empty group id means group 0.
        const QString gid = groupId.isEmpty() ? QStringLiteral("0") : groupId;
        if (!HasGroup(*account, gid)) {
            result.error = 224;
            return result;
        }
        // A contact already on fl only gains a group. reverseChanged stays false, so the contact's
        // version does not move.
        if (account->forwardSet.contains(key)) {
            ForwardEntry& entry = account->forwardList[IndexOf(account->forwardList, contact)];
            if (entry.groups.contains(gid)) {
                result.error = 215;
                return result;
            }
            entry.groups.append(gid);
        } else {
            // The size limit applies only to a contact new to the list.
            if (account->forwardList.size() >= kMaxListSize) {
                result.error = 210;
                return result;
            }
            account->forwardList.append(ForwardEntry{other->account, {gid}});
            account->forwardSet.insert(key);
            result.reverseChanged = true;
        }
        // Only the group just added is reported, not every group the contact is in.
        result.groups = QStringList{gid};
    } else {
        const bool allow = list == ListKind::Allow;
        QStringList& names = allow ? account->allowList : account->blockList;
        QSet<QString>& set = allow ? account->allowSet : account->blockSet;
        // A name cannot be on the allow list and the block list at once; trying gives 219.
        const QSet<QString>& opposite = allow ? account->blockSet : account->allowSet;
        if (set.contains(key)) {
            result.error = 215;
            return result;
        }
        if (opposite.contains(key)) {
            result.error = 219;
            return result;
        }
        if (names.size() >= kMaxListSize) {
            result.error = 210;
            return result;
        }
        names.append(other->account);
        set.insert(key);
    }

    // A new forward entry also changes the contact's reverse list, so its version rises too,
    // except when an account adds itself. findMutable cannot return null here, because
    // find(contact) succeeded above.
    if (result.reverseChanged && account->account.compare(other->account, Qt::CaseInsensitive) != 0)
        ++findMutable(contact)->listVersion;  // written with the owner's change below
    changed(*account);
    result.version = account->listVersion;
    // Read after both increments, so the reported value includes them.
    result.contactVersion = find(contact)->listVersion;
    return result;
}

// Unlike addContact, the contact need not be an existing account. The friendly name then falls
// back to the stored spelling, and contactVersion to 0.
ListChange AccountStore::removeContact(const QString& owner, ListKind list, const QString& contact,
                                       const QString& groupId) {
    ListChange result;
    Account* account = findMutable(owner);
    if (!account || !isValidAccountName(contact)) {
        result.error = 201;
        return result;
    }
    const QString key = contact.toLower();

    if (IsForward(list)) {
        if (!account->forwardSet.contains(key)) {
            result.error = 216;
            return result;
        }
        const qsizetype index = IndexOf(account->forwardList, contact);
        ForwardEntry& entry = account->forwardList[index];
        result.contact = entry.account;
        // With a group id only that group is dropped; without one, every group goes and is
        // reported.
        if (!groupId.isEmpty()) {
            if (!HasGroup(*account, groupId)) {
                result.error = 224;
                return result;
            }
            if (!entry.groups.contains(groupId)) {
                result.error = 225;
                return result;
            }
            entry.groups.removeAll(groupId);
            result.groups = QStringList{groupId};
        } else {
            result.groups = entry.groups;
            entry.groups.clear();
        }
        // Filed under no group is off the list, as the client's model sees it too.
        if (entry.groups.isEmpty()) {
            account->forwardList.removeAt(index);
            account->forwardSet.remove(key);
            result.reverseChanged = true;
        }
    } else {
        const bool allow = list == ListKind::Allow;
        QStringList& names = allow ? account->allowList : account->blockList;
        QSet<QString>& set = allow ? account->allowSet : account->blockSet;
        if (!set.contains(key)) {
            result.error = 216;
            return result;
        }
        set.remove(key);
        // Removes every case-insensitive match and reports the stored spelling, not the one asked
        // for.
        names.removeIf([&](const QString& name) {
            if (name.compare(contact, Qt::CaseInsensitive) != 0)
                return false;
            result.contact = name;
            return true;
        });
    }

    Account* other = findMutable(contact);
    result.friendlyName = other ? other->friendlyName : result.contact;
    // The other != account test keeps an account removing itself from having its version raised
    // twice.
    if (result.reverseChanged && other && other != account)
        ++other->listVersion;
    changed(*account);
    result.version = account->listVersion;
    result.contactVersion = other ? other->listVersion : 0;
    return result;
}

// The new id is the lowest unused positive integer: with groups 0, 1 and 3 it is "2". The name is
// taken as given.
GroupChange AccountStore::addGroup(const QString& owner, const QString& name) {
    GroupChange result;
    Account* account = findMutable(owner);
    if (!account) {
        result.error = 201;
        return result;
    }
    // The limit counts group 0 as well.
    if (account->groups.size() >= kMaxGroups) {
        result.error = 223;
        return result;
    }
    int id = 1;
    while (HasGroup(*account, QString::number(id)))
        ++id;
    result.id = QString::number(id);
    account->groups.append(Group{result.id, name});
    changed(*account);
    result.version = account->listVersion;
    return result;
}

GroupChange AccountStore::removeGroup(const QString& owner, const QString& groupId) {
    GroupChange result;
    Account* account = findMutable(owner);
    if (!account) {
        result.error = 201;
        return result;
    }
    // Group 0 can never be removed; trying gives 230.
    if (groupId == QLatin1String("0")) {
        result.error = 230;
        return result;
    }
    if (!HasGroup(*account, groupId)) {
        result.error = 224;
        return result;
    }
    account->groups.removeIf([&](const Group& g) { return g.id == groupId; });
    // The contacts stay on the list: those filed only here move to group 0
    // rather than silently leaving the list (and their reverse lists).
    for (ForwardEntry& entry : account->forwardList) {
        // Example: a contact in groups 2 and 3 loses group 3 and stays in 2; a contact only in 3
        // moves to 0.
        if (entry.groups.removeAll(groupId) > 0 && entry.groups.isEmpty())
            entry.groups.append(QStringLiteral("0"));
    }
    changed(*account);
    result.version = account->listVersion;
    result.id = groupId;
    return result;
}

// Any group can be renamed, group 0 included, and the name is not checked.
GroupChange AccountStore::renameGroup(const QString& owner, const QString& groupId,
                                      const QString& name) {
    GroupChange result;
    Account* account = findMutable(owner);
    if (!account) {
        result.error = 201;
        return result;
    }
    const auto it = std::find_if(account->groups.begin(), account->groups.end(),
                                 [&](const Group& g) { return g.id == groupId; });
    if (it == account->groups.end()) {
        result.error = 224;
        return result;
    }
    it->name = name;
    changed(*account);
    result.version = account->listVersion;
    result.id = groupId;
    return result;
}

// Uses GroupChange only for its error and version. A new friendly name raises the owner's list
// version like a list edit does.
GroupChange AccountStore::setFriendlyName(const QString& owner, const QString& name) {
    GroupChange result;
    Account* account = findMutable(owner);
    if (!account) {
        result.error = 201;
        return result;
    }
    account->friendlyName = name;
    changed(*account);
    result.version = account->listVersion;
    return result;
}

// Three accounts whose forward lists name one another; the second account's block list holds the
// third.
QByteArray AccountStore::defaultAccountsJson() {
    // Raw UTF-8 so the Korean names read naturally in the file a user edits.
    return QByteArrayLiteral(R"({
  "accounts": [
    {
      "account": "demo@quillon.test",
      "password": "demo",
      "friendlyName": "데모 사용자",
      "groups": [
        { "id": "0", "name": "기타" },
        { "id": "1", "name": "친한 친구" },
        { "id": "2", "name": "Bots" }
      ],
      "fl": [
        { "account": "friend@quillon.test", "groups": ["1"] },
        { "account": "echo@quillon.test", "groups": ["2"] }
      ],
      "al": ["friend@quillon.test", "echo@quillon.test"],
      "bl": []
    },
    {
      "account": "friend@quillon.test",
      "password": "friend",
      "friendlyName": "친구",
      "groups": [
        { "id": "0", "name": "기타" },
        { "id": "1", "name": "데모 팀" }
      ],
      "fl": [
        { "account": "demo@quillon.test", "groups": ["1"] }
      ],
      "al": ["demo@quillon.test"],
      "bl": ["echo@quillon.test"]
    },
    {
      "account": "echo@quillon.test",
      "password": "echo",
      "friendlyName": "메아리 봇",
      "groups": [
        { "id": "0", "name": "기타" }
      ],
      "fl": [
        { "account": "demo@quillon.test", "groups": ["0"] }
      ],
      "al": ["demo@quillon.test"],
      "bl": []
    }
  ]
}
)");
}

}  // namespace quillon::devserver
