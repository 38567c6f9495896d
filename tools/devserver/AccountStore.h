#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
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
    int listVersion = 1;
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

    // Account names are compared without regard to case.
    const Account* find(const QString& account) const;
    QStringList reverseList(const QString& account) const;

    // The contacts on any of the account's lists, forward list first, each once.
    std::vector<ListEntry> listEntries(const Account& account) const;

    QString friendlyNameOf(const QString& account) const;

    // Account names as the wire carries them: printable ASCII without blanks.
    static bool isValidAccountName(const QString& account);

  private:
    QList<Account> m_accounts;
    QHash<QString, qsizetype> m_index;  // lower-case account -> position
};

}  // namespace quillon::devserver
