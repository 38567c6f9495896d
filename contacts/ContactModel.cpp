/*
 * Keeps the contact records and user groups from session events and mirrors them into the contact
 * tree. ApplySessionEvent parses each event and routes it to a handler that updates a record.
 * Place then makes the record's tree items match the parents PlacementParents gives for the
 * current sort mode. Records are owned here and tree items refer to them, so Clear empties the
 * tree first. Custom names are loaded per account and saved after each change, and cleared names
 * are remembered so a merge into an unread file can drop them. Notices, popups and calls reach the
 * owner as user events.
 */
#include "contacts/ContactModel.h"

#include <QFile>

#include "contacts/CMsgRL.h"
#include "contacts/ContactPlacement.h"
#include "contacts/ContactTreeSink.h"
#include "contacts/CustomNameFile.h"
#include "contacts/DisplayName.h"
#include "contacts/ListCommands.h"
#include "contacts/PresenceObserver.h"
#include "net/PopupItem.h"
#include "platform/AppPaths.h"
#include "platform/DebugTrace.h"
#include "platform/UserEvent.h"
#include "settings/SettingsStore.h"

namespace quillon {

namespace {

// Group events must not reach the program's own groups through a stranger's id.
bool IsUserGroupId(const QString& id) {
    // Empty ids and the fixed groups' keys are both refused.
    return !id.isEmpty() && !IsFixedGroupKey(id);
}

int SortModeSetting() {
    return Settings().Get(Key::kGroupType);
}

bool OfflineTogether() {
    return Settings().IsOn(Key::kGroupOffline);
}

bool IsGroupMode(int sortMode) {
    // Every sort mode except online and privacy shows the user's groups.
    return sortMode != kSortOnline && sortMode != kSortPrivacy;
}

bool ExpandedOnArrival(const QString& groupId) {
    if (!Settings().IsOn(Key::kGroupExpand))
        return true;
    const QString expanded = Settings().Get(Key::kExpand);
    // Matches the id between colons, so with ":3:12:" stored, group "12" is expanded but group "1"
    // is not. With the setting off, every group arrives expanded.
    return expanded.contains(QLatin1Char(':') + groupId + QLatin1Char(':'));
}

}  // namespace

ContactModel::ContactModel(ContactTreeSink& tree, ListCommands& commands, QObject* owner,
                           const Clock& clock)
    : m_tree(tree),
      m_commands(commands),
      m_owner(owner),
      m_clock(clock),
      m_customNameDir(DataDir()) {}

ContactModel::~ContactModel() = default;

ContactRecord* ContactModel::Find(const QString& account) {
    const auto it = m_contacts.find(account);
    return it == m_contacts.end() ? nullptr : it->second.get();
}

const ContactRecord* ContactModel::Find(const QString& account) const {
    const auto it = m_contacts.find(account);
    return it == m_contacts.end() ? nullptr : it->second.get();
}

// Takes the custom name already loaded for the account. Assignment replaces any record stored
// under the same key.
ContactRecord& ContactModel::NewRecord(const QString& account, const QString& friendlyName) {
    auto record = std::make_unique<ContactRecord>();
    record->account = account;
    record->friendlyName = friendlyName;
    record->customName = LookUpCustomName(account);
    ContactRecord& stored = *record;
    m_contacts[account] = std::move(record);
    return stored;
}

void ContactModel::OnListEntry(const ListEntry& entry) {
    // The server lists each contact once; should it repeat one, the record that
    // tree items point to is updated rather than replaced.
    ContactRecord* record = Find(entry.account);
    // True only when the record was on RL alone, meaning a notice was already posted for it.
    const bool wasWaiting = record && record->lists == kListRL;
    // Copied before groupIds is cleared, so Place can still delete the items under groups the
    // contact has left.
    const QStringList formerGroups = record ? record->groupIds : QStringList();
    if (!record)
        record = &NewRecord(entry.account, entry.friendlyName);
    else
        record->friendlyName = entry.friendlyName;
    record->lists = entry.lists;
    record->groupIds.clear();

    // A contact only on RL has no groups. Its notice is posted only the first time, so a repeated
    // listing does not add a second notice.
    if (entry.lists == kListRL) {
        if (!wasWaiting)
            PostNotice(*record);
    } else {
        record->groupIds = entry.groupIds;
    }
    Place(*record, formerGroups);
}

void ContactModel::OnGroupEntry(const GroupEntry& group) {
    if (!IsUserGroupId(group.id))
        return;
    m_groups[group.id] = group.name;
    if (IsGroupMode(SortModeSetting()))
        m_tree.InsertGroup(group.id, group.name, false, ExpandedOnArrival(group.id));
}

void ContactModel::OnPresence(EventCode code, const PresenceChange& change) {
    // A status this program does not know still says the contact is signed in.
    const Presence status = change.status.value_or(Presence::kOnline);
    // The observer hears about every account, even one with no record here.
    if (m_observer)
        m_observer->OnContactPresence(change.account, status, change.friendlyName);

    ContactRecord* record = Find(change.account);
    if (!record)
        return;

    const bool wasOnline = record->IsOnline();
    // Compares the raw status, so an unknown status, substituted with online above, does not fire
    // a booked call.
    const bool callNow = record->bookedCall && change.status == Presence::kOnline;
    if (callNow)
        record->bookedCall = false;
    record->status = status;
    if (!change.friendlyName.isEmpty())
        record->friendlyName = change.friendlyName;
    // Only a move between online and offline counts. A change between two online statuses raises
    // no popup.
    const bool changedSides = wasOnline != record->IsOnline();

    Place(*record);

    if (changedSides) {
        // ILN, the presence given at sign-in, never pops up; NLN and FLN pop up only when their
        // setting is exactly 1.
        if (code == EV("NLN") && Settings().Get(Key::kNotifySignIn) == 1)
            PostPopup(*record, true);
        else if (code == EV("FLN") && Settings().Get(Key::kNotifySignOut) == 1)
            PostPopup(*record, false);
    }
    // Recorded for every presence change of a known account, whether or not anything moved in the
    // tree.
    m_lastPresenceTick = m_clock.Now();

    // Last, so that the conversation opens with the record already up to date.
    if (callNow && m_owner)
        SendUserEvent(m_owner, kCall, change.account);
}

void ContactModel::OnListAdd(const ListChange& change) {
    ContactRecord* record = Find(change.account);
    switch (change.list) {
        case kListFL:
            // Only a newly made FL contact is also put on AL. The group is added once even if the
            // event repeats.
            if (!record) {
                record = &NewRecord(change.account, change.friendlyName);
                m_commands.AddContact(QStringLiteral("AL"), change.account, QString());
            }
            if (!record->groupIds.contains(change.groupId))
                record->groupIds.append(change.groupId);
            record->lists |= kListFL;
            break;
        case kListRL:
            if (!record) {
                // A new contact seen first on RL is on RL only and gets a notice.
                record = &NewRecord(change.account, change.friendlyName);
                record->lists = kListRL;
                PostNotice(*record);
            } else {
                // Tracked so that the privacy lists tell friends from contacts
                // who have not added the user.
                record->lists |= kListRL;
            }
            break;
        case kListAL:
        case kListBL:
            // AL or BL for an unknown account makes no record and changes nothing.
            if (!record)
                return;
            record->lists |= change.list;
            break;
    }
    // Every case that reaches here has a record.
    Place(*record);
}

void ContactModel::OnListRemove(const ListChange& change) {
    ContactRecord* record = Find(change.account);
    if (!record)
        return;

    QStringList formerGroups;
    // FL removal is per group, and the contact leaves FL only when its last group goes. For
    // example, a contact in groups 1 and 2 that loses 2 stays on FL. The removed group is passed
    // as a former group so its item is deleted.
    if (change.list == kListFL) {
        record->groupIds.removeAll(change.groupId);
        formerGroups.append(change.groupId);
        if (record->groupIds.isEmpty())
            record->lists &= ~kListFL;
    } else {
        // Other lists are cleared by their bit alone.
        record->lists &= ~change.list;
    }
    Place(*record, formerGroups);
}

void ContactModel::OnGroupAdded(const GroupEntry& group) {
    if (!IsUserGroupId(group.id))
        return;
    m_groups[group.id] = group.name;
    // A group added during the session always arrives expanded, unlike groups listed at sign-in.
    if (IsGroupMode(SortModeSetting()))
        m_tree.InsertGroup(group.id, group.name, false, true);
}

void ContactModel::OnGroupRemoved(const QString& groupId) {
    if (!IsUserGroupId(groupId))
        return;
    m_groups.erase(groupId);
    // The group's tree item is deleted in every sort mode.
    m_tree.Delete(groupId);
}

void ContactModel::OnGroupRenamed(const GroupEntry& group) {
    if (!IsUserGroupId(group.id))
        return;
    m_groups[group.id] = group.name;
    if (IsGroupMode(SortModeSetting()))
        m_tree.RenameGroup(group.id, group.name);
}

bool ContactModel::ApplySessionEvent(EventCode code, const QString& text) {
    switch (code) {
        case EV("SYN"):
            ShowFixedGroups();
            return true;
        case EV("LST"):
            // Text that fails to parse still counts as handled, so the event is not passed on
            // elsewhere.
            if (const auto entry = ParseListEntry(text))
                OnListEntry(*entry);
            return true;
        case EV("LSG"):
            if (const auto group = ParseGroupEntry(text))
                OnGroupEntry(*group);
            return true;
        case EV("ILN"):
        case EV("NLN"):
        case EV("FLN"):
            if (const auto change = ParsePresence(text))
                OnPresence(code, *change);
            return true;
        case EV("ADD"):
            if (const auto change = ParseListAdd(text))
                OnListAdd(*change);
            return true;
        case EV("REM"):
            if (const auto change = ParseListRemove(text))
                OnListRemove(*change);
            return true;
        case EV("ADG"):
            if (const auto group = ParseGroupAdded(text))
                OnGroupAdded(*group);
            return true;
        case EV("RMG"):
            if (const auto groupId = ParseGroupRemoved(text))
                OnGroupRemoved(*groupId);
            return true;
        case EV("REG"):
            if (const auto group = ParseGroupRenamed(text))
                OnGroupRenamed(*group);
            return true;
        default:
            return false;
    }
}

void ContactModel::ShowFixedGroups() {
    for (const TreeGroupSpec& group : FixedGroups(SortModeSetting(), OfflineTogether()))
        m_tree.InsertGroup(group.key, group.label, true, true);
}

void ContactModel::Rebuild() {
    // Groups are inserted before contacts, so every contact item's parent already exists.
    m_tree.DeleteAll();
    const int mode = SortModeSetting();
    const bool together = OfflineTogether();
    if (IsGroupMode(mode))
        for (const auto& [id, name] : m_groups)
            m_tree.InsertGroup(id, name, false, true);
    for (const TreeGroupSpec& group : FixedGroups(mode, together))
        m_tree.InsertGroup(group.key, group.label, true, true);
    for (const auto& [account, record] : m_contacts)
        for (const QString& parent : PlacementParents(*record, mode, together))
            m_tree.InsertContact(ContactItemKey(account, parent), parent, *record);
}

void ContactModel::Place(const ContactRecord& record, const QStringList& formerGroups) {
    // Items under candidate parents that are no longer wanted are deleted first. Wanted items are
    // then updated, or inserted if missing.
    const QStringList wanted = PlacementParents(record, SortModeSetting(), OfflineTogether());

    QStringList candidates = {FixedKey::kOnline, FixedKey::kOffline, FixedKey::kFriends,
                              FixedKey::kMine,   FixedKey::kTheirs,  FixedKey::kWaiting};
    // A contact's items stand only under fixed groups and the groups it is or
    // just was filed under.
    candidates += record.groupIds;
    candidates += formerGroups;
    candidates.removeDuplicates();

    for (const QString& parent : candidates) {
        if (wanted.contains(parent))
            continue;
        const QString key = ContactItemKey(record.account, parent);
        if (m_tree.Exists(key))
            m_tree.Delete(key);
    }
    for (const QString& parent : wanted) {
        const QString key = ContactItemKey(record.account, parent);
        if (m_tree.Exists(key))
            m_tree.Update(key);
        else
            m_tree.InsertContact(key, parent, record);
    }
}

void ContactModel::PostNotice(const ContactRecord& record) {
    if (!m_owner)
        return;
    // The notice gets its own copies of the names and is handed over in the event, so it outlives
    // the record.
    PostUserEvent(m_owner, kAddNotice,
                  std::make_unique<CMsgRL>(record.account, record.friendlyName, record.customName,
                                           m_commands, m_owner));
}

void ContactModel::PostPopup(const ContactRecord& record, bool signedIn) {
    if (!m_owner)
        return;
    const QString name = DisplayName(record, CurrentNameMode());
    std::unique_ptr<PopupItem> popup;
    if (signedIn) {
        // The record may be gone by the time of the click: the owner looks the
        // account up again.
        popup = std::make_unique<PopupItem>(QStringLiteral("%1\n\n로그인 하셨습니다").arg(name),
                                            QString(), [owner = m_owner, account = record.account] {
                                                if (owner)
                                                    SendUserEvent(owner, kCall, account);
                                            });
    } else {
        // The sign-out popup carries no action on click.
        popup = std::make_unique<PopupItem>(QStringLiteral("%1\n\n로그아웃 하셨습니다").arg(name));
    }
    PostUserEvent(m_owner, kAlarm, std::move(popup));
}

QString ContactModel::LookUpCustomName(const QString& account) const {
    const auto it = m_customNames.find(account);
    return it == m_customNames.end() ? QString() : it->second;
}

void ContactModel::SetCustomName(const QString& account, const QString& name) {
    // An empty account is ignored. Line breaks become spaces, so "a\nb" is stored as "a b".
    if (account.isEmpty())
        return;
    // The name file holds one name per line.
    QString oneLine = name;
    oneLine.replace(QLatin1Char('\r'), QLatin1Char(' '));
    oneLine.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // An empty name removes the entry and remembers the account as cleared, so a merged save can
    // drop it from the file.
    if (oneLine.isEmpty()) {
        m_customNames.erase(account);
        m_clearedNames.insert(account);
    } else {
        m_customNames[account] = oneLine;
        m_clearedNames.erase(account);
    }
    if (ContactRecord* record = Find(account)) {
        // The record is placed again because the changed name can change how its item shows.
        record->customName = oneLine;
        Place(*record);
    }
    // A failure leaves the names here; the next change or the reset retries.
    if (!m_customNameAccount.isEmpty())
        SaveCustomNames(m_customNameAccount);
}

void ContactModel::SetBookedCall(const QString& account, bool booked) {
    if (ContactRecord* record = Find(account)) {
        record->bookedCall = booked;
        Place(*record);
    }
}

bool ContactModel::LoadCustomNames(const QString& account) {
    // The account is remembered even when nothing is read, so later changes are saved to this
    // account's file.
    m_customNameAccount = account;
    // Read with the default the sign-in has always used here, not the tree's.
    if (Settings().GetOr(Key::kNameType, kNameCustom) == kNameFriendly)
        return false;
    const QString path = CustomNameFilePath(m_customNameDir, account);
    const bool read = ReadCustomNameFile(path, m_customNames);
    // A missing file counts as read, since there is nothing in it to lose. An empty path does not.
    m_customNamesRead = read || (!path.isEmpty() && !QFile::exists(path));
    if (!read)
        return false;
    // Names loaded after records were made are applied to them, and only records whose name
    // changed are placed again.
    for (auto& [contact, record] : m_contacts) {
        const QString name = LookUpCustomName(contact);
        if (name != record->customName) {
            record->customName = name;
            Place(*record);
        }
    }
    return true;
}

bool ContactModel::SaveCustomNames(const QString& account) {
    const QString path = CustomNameFilePath(m_customNameDir, account);
    // With no names, only a file that may still hold cleared ones is written.
    if (m_customNames.empty() && (m_clearedNames.empty() || path.isEmpty() || !QFile::exists(path)))
        return false;
    if (path.isEmpty()) {
        DebugTrace(QStringLiteral("File Open error : %1\n").arg(account));
        return false;
    }
    // A file read this session is overwritten with the map as it stands.
    if (m_customNamesRead)
        return WriteCustomNameFile(path, m_customNames);
    // The file was not read this session (names not shown): a name given now
    // must not wipe out the ones already kept there.
    CustomNameMap merged;
    ReadCustomNameFile(path, merged);
    for (const QString& contact : m_clearedNames)
        merged.erase(contact);
    for (const auto& [contact, name] : m_customNames)
        merged[contact] = name;
    return WriteCustomNameFile(path, merged);
}

void ContactModel::Clear() {
    // Items point to records: they go first.
    m_tree.DeleteAll();
    m_contacts.clear();
    m_groups.clear();
    m_customNames.clear();
    m_customNamesRead = false;
    m_clearedNames.clear();
    m_customNameAccount.clear();
}

}  // namespace quillon
