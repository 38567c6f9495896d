#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "contacts/ContactRecord.h"

namespace quillon {

// How the contact tree is arranged (GROUP_TYPE).
enum SortMode : int {
    kSortOnline = 0,   // "ONLINE" and "OFFLINE"
    kSortByGroup = 1,  // the user's groups; any value other than 0 and 2 sorts this way
    kSortPrivacy = 2,  // the four privacy lists
};

// Keys of the groups the program makes itself; user groups are keyed by id.
namespace FixedKey {
inline const QString kOnline = QStringLiteral("ONLINE");
inline const QString kOffline = QStringLiteral("OFFLINE");
inline const QString kFriends = QStringLiteral("LST_FL");
inline const QString kMine = QStringLiteral("LST_AL");
inline const QString kTheirs = QStringLiteral("LST_RL");
inline const QString kWaiting = QStringLiteral("LST_BL");
}  // namespace FixedKey

struct TreeGroupSpec {
    QString key;
    QString label;
};

// The privacy list a contact belongs to by its list bits (first match wins:
// FL+RL, FL, RL, anything else non-zero); null for 0, which is not shown.
const TreeGroupSpec* PrivacyGroupOf(int lists);

// The fixed groups of a sort mode, in the order they are created.
std::vector<TreeGroupSpec> FixedGroups(int sortMode, bool offlineTogether);

bool IsFixedGroupKey(const QString& key);

// Keys of the groups a contact is shown under. Only contacts on FL appear in
// the online/offline and group arrangements; in group mode with
// `offlineTogether` an offline contact is shown once under "OFFLINE" instead of
// under each of its groups.
QStringList PlacementParents(const ContactRecord& record, int sortMode, bool offlineTogether);

// A contact item's key: one item per contact and parent group.
inline QString ContactItemKey(const QString& account, const QString& parentKey) {
    return account + QLatin1Char('_') + parentKey;
}

}  // namespace quillon
