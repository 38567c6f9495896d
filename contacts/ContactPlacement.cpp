/*
 * Decides which tree groups a contact appears under, from its list bits, presence and the tree's
 * arrangement, and which fixed groups each arrangement creates. PlacementParents relies on
 * PrivacyGroupOf in privacy mode; FixedGroups and IsFixedGroupKey share the same group tables, so
 * the fixed groups created and the keys recognised stay in step.
 */
#include "contacts/ContactPlacement.h"

namespace quillon {

namespace {

// Order matters: PrivacyGroupOf returns entries by index, and FixedGroups creates them in this
// order.
const TreeGroupSpec kPrivacyGroups[] = {
    {FixedKey::kFriends, QStringLiteral("친구 목록")},
    {FixedKey::kMine, QStringLiteral("내가 등록한 목록")},
    {FixedKey::kTheirs, QStringLiteral("나를 등록한 목록")},
    {FixedKey::kWaiting, QStringLiteral("등록 대기 목록")},
};

const TreeGroupSpec kOnlineGroup{FixedKey::kOnline, QStringLiteral("온라인")};
const TreeGroupSpec kOfflineGroup{FixedKey::kOffline, QStringLiteral("오프라인")};

}  // namespace

// Example: FL and RL both set gives entry 0 (LST_FL); a non-zero value with neither bit gives
// entry 3.
const TreeGroupSpec* PrivacyGroupOf(int lists) {
    const bool fl = lists & kListFL;
    const bool rl = lists & kListRL;
    if (fl && rl)
        return &kPrivacyGroups[0];
    if (fl)
        return &kPrivacyGroups[1];
    if (rl)
        return &kPrivacyGroups[2];
    if (lists != 0)
        return &kPrivacyGroups[3];
    return nullptr;
}

std::vector<TreeGroupSpec> FixedGroups(int sortMode, bool offlineTogether) {
    switch (sortMode) {
        case kSortOnline:
            return {kOnlineGroup, kOfflineGroup};
        case kSortPrivacy:
            return {std::begin(kPrivacyGroups), std::end(kPrivacyGroups)};
        default:
            // Group mode adds at most one fixed group; user groups come from the session.
            if (offlineTogether)
                return {kOfflineGroup};
            return {};
    }
}

bool IsFixedGroupKey(const QString& key) {
    if (key == FixedKey::kOnline || key == FixedKey::kOffline)
        return true;
    for (const TreeGroupSpec& group : kPrivacyGroups)
        if (key == group.key)
            return true;
    return false;
}

// Privacy mode is checked first, so a contact only on RL still shows (under LST_RL); other modes
// drop contacts without FL.
QStringList PlacementParents(const ContactRecord& record, int sortMode, bool offlineTogether) {
    if (sortMode == kSortPrivacy) {
        const TreeGroupSpec* group = PrivacyGroupOf(record.lists);
        return group ? QStringList{group->key} : QStringList{};
    }
    if (!(record.lists & kListFL))
        return {};
    if (sortMode == kSortOnline)
        return {record.IsOnline() ? FixedKey::kOnline : FixedKey::kOffline};
    if (offlineTogether && !record.IsOnline())
        return {FixedKey::kOffline};
    // A contact on FL with no group ids gets no parents here, so it shows nowhere.
    return record.groupIds;
}

}  // namespace quillon
