#include "tools/devserver/AccountStore.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <algorithm>

namespace quillon::devserver {

namespace {

constexpr qsizetype kMaxAccountLength = 129;

QString IdText(const QJsonValue& value) {
    if (value.isDouble())
        return QString::number(value.toInteger());
    return value.toString();
}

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
                      QString* error) {
    for (const QJsonValue& entry : value.toArray()) {
        const QString name = entry.toString();
        if (!AccountStore::isValidAccountName(name)) {
            *error = QStringLiteral("%1: invalid account name \"%2\"").arg(where, name);
            return false;
        }
        if (!out->contains(name, Qt::CaseInsensitive))
            out->append(name);
    }
    return true;
}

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
        if (!IsGroupId(group.id) || group.name.isEmpty() || groupIds.contains(group.id)) {
            *error = QStringLiteral("%1: invalid or repeated group \"%2\"").arg(who, group.id);
            return false;
        }
        groupIds.insert(group.id);
        account->groups.append(group);
    }
    // Group 0 always exists on the service; contacts without a group live there.
    if (!groupIds.contains(QStringLiteral("0"))) {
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
        if (entry.groups.isEmpty())
            entry.groups.append(QStringLiteral("0"));
        const bool repeated = std::any_of(
            account->forwardList.cbegin(), account->forwardList.cend(), [&](const ForwardEntry& e) {
                return e.account.compare(entry.account, Qt::CaseInsensitive) == 0;
            });
        if (repeated) {
            *error = QStringLiteral("%1: %2 is on fl twice").arg(who, entry.account);
            return false;
        }
        account->forwardList.append(entry);
    }
    return ReadAccountNames(object.value(QLatin1String("al")), who + QLatin1String(" al"),
                            &account->allowList, error) &&
           ReadAccountNames(object.value(QLatin1String("bl")), who + QLatin1String(" bl"),
                            &account->blockList, error);
}

}  // namespace

bool AccountStore::isValidAccountName(const QString& account) {
    if (account.isEmpty() || account.size() > kMaxAccountLength || !account.contains(u'@'))
        return false;
    for (QChar c : account) {
        if (c.unicode() <= 0x20 || c.unicode() >= 0x7f)
            return false;
    }
    return true;
}

bool AccountStore::load(const QByteArray& json, QString* error) {
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (document.isNull()) {
        *error = parseError.errorString();
        return false;
    }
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
    return true;
}

const Account* AccountStore::find(const QString& account) const {
    const auto it = m_index.constFind(account.toLower());
    return it == m_index.cend() ? nullptr : &m_accounts[*it];
}

QString AccountStore::friendlyNameOf(const QString& account) const {
    const Account* known = find(account);
    return known ? known->friendlyName : account;
}

QStringList AccountStore::reverseList(const QString& account) const {
    QStringList watchers;
    for (const Account& other : m_accounts) {
        for (const ForwardEntry& entry : other.forwardList) {
            if (entry.account.compare(account, Qt::CaseInsensitive) == 0) {
                watchers.append(other.account);
                break;
            }
        }
    }
    return watchers;
}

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
