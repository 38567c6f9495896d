#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <vector>

namespace quillon::devserver {

// List bits as the client's contact model knows them.
enum ListBit : int { kForwardList = 1, kAllowList = 2, kBlockList = 4, kReverseList = 8 };

struct Group {
    QString id;  // decimal number as text; "0" is the default group and always exists
    QString name;
};

struct ForwardEntry {
    QString account;
    QStringList groups;  // group ids, never empty
};

struct Account {
    QString account;
    QString password;
    QString friendlyName;
    QList<Group> groups;
    QList<ForwardEntry> forwardList;
    QStringList allowList;
    QStringList blockList;
    QByteArray privacy = "AL";   // BLP: whom to let in when on neither AL nor BL
    QByteArray addNotice = "A";  // GTC: ask when someone adds us
    int listVersion = 1;         // grows with every change to the lists, groups or name

    // Lower-case account names, for lookups that must stay fast on long lists.
    QSet<QString> forwardSet;
    QSet<QString> allowSet;
    QSet<QString> blockSet;

    bool onForwardList(const QString& contact) const {
        return forwardSet.contains(contact.toLower());
    }
    bool onAllowList(const QString& contact) const { return allowSet.contains(contact.toLower()); }
    bool onBlockList(const QString& contact) const { return blockSet.contains(contact.toLower()); }
    // Whether `watcher` may see this account's status. The privacy mode decides
    // for those on neither list: "AL" lets them see, "BL" keeps them out.
    bool letsSee(const QString& watcher) const;
};

// The lists a client may change; the reverse list follows from the others.
enum class ListKind { Forward, Allow, Block };

// The outcome of a change; `error` is the protocol's error number, 0 when done.
struct ListChange {
    int error = 0;
    int version = 0;              // the owner's list version after the change
    QString contact;              // as stored
    QString friendlyName;         // the contact's
    QStringList groups;           // forward list: the groups the change touched
    bool reverseChanged = false;  // the contact gained or lost the owner on its reverse list
    int contactVersion = 0;       // the contact's list version, when reverseChanged
};

struct GroupChange {
    int error = 0;
    int version = 0;
    QString id;
};

// One contact as the list download shows it.
struct ListEntry {
    QString account;
    QString friendlyName;
    int lists = 0;       // ListBit flags
    QStringList groups;  // only when on the forward list
};

// Every account the server knows, with its groups and lists. The reverse list
// is not stored: it is everyone who has the account on their forward list.
class AccountStore {
  public:
    // Replaces the content with the accounts of a JSON document. On failure the
    // store is unchanged and `error` says why.
    bool load(const QByteArray& json, QString* error);
    bool loadFile(const QString& path, QString* error);

    // The demo accounts written on first start.
    static QByteArray defaultAccountsJson();

    // Every change below is written back here at once when a path is set.
    void setFilePath(const QString& path) { m_path = path; }
    // The whole store as a document `load` reads back.
    QByteArray toJson() const;

    // List and group changes of `owner`, with the service's error numbers:
    // 201 bad account name, 205 unknown account, 215 already there, 216 not on
    // the list, 219 on the opposite list (AL/BL), 224 unknown group, 210 list full.
    ListChange addContact(const QString& owner, ListKind list, const QString& contact,
                          const QString& groupId);
    // `groupId` empty: off the whole list; else, forward list only, off that group
    // (and off the list when it was the last one).
    ListChange removeContact(const QString& owner, ListKind list, const QString& contact,
                             const QString& groupId);
    // 223 too many groups; 224 unknown group; 230 group 0 cannot go.
    GroupChange addGroup(const QString& owner, const QString& name);
    GroupChange removeGroup(const QString& owner, const QString& groupId);
    GroupChange renameGroup(const QString& owner, const QString& groupId, const QString& name);
    GroupChange setFriendlyName(const QString& owner, const QString& name);

    static constexpr int kMaxGroups = 30;  // group 0 included
    static constexpr int kMaxListSize = 50000;

    // Account names are compared without regard to case.
    const Account* find(const QString& account) const;
    QStringList reverseList(const QString& account) const;

    // The contacts on any of the account's lists, forward list first, each once.
    std::vector<ListEntry> listEntries(const Account& account) const;

    QString friendlyNameOf(const QString& account) const;

    // Account names as the wire carries them: printable ASCII without blanks.
    static bool isValidAccountName(const QString& account);

  private:
    Account* findMutable(const QString& account);
    void changed(Account& account);  // a new version, written to the file

    QString m_path;
    QList<Account> m_accounts;
    QHash<QString, qsizetype> m_index;  // lower-case account -> position
};

}  // namespace quillon::devserver
