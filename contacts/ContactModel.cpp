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
#include "net/WireText.h"
#include "platform/AppPaths.h"
#include "platform/DebugTrace.h"
#include "platform/UserEvent.h"
#include "settings/SettingsStore.h"

namespace quillon {

namespace {

QStringList Tokens(const QString& text) {
    QStringList tokens;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool separator = i == text.size() || text[i] == QLatin1Char(' ') ||
                               text[i] == QLatin1Char('\r') || text[i] == QLatin1Char('\n');
        if (!separator)
            continue;
        if (i > start)
            tokens.append(text.mid(start, i - start));
        start = i + 1;
    }
    return tokens;
}

// Only the four list bits mean anything; a stranger's other bits would only
// confuse the privacy classification.
int ListBits(const QString& token) {
    return LeadingInt(token.toLatin1()) & (kListFL | kListAL | kListBL | kListRL);
}

int ListBitOf(const QString& list) {
    if (list == QLatin1String("FL"))
        return kListFL;
    if (list == QLatin1String("AL"))
        return kListAL;
    if (list == QLatin1String("BL"))
        return kListBL;
    if (list == QLatin1String("RL"))
        return kListRL;
    return 0;
}

QStringList SplitGroups(const QString& token) {
    QStringList ids;
    for (const QString& id : token.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (!ids.contains(id))
            ids.append(id);
    return ids;
}

// Group events must not reach the program's own groups through a stranger's id.
bool IsUserGroupId(const QString& id) {
    return !id.isEmpty() && !IsFixedGroupKey(id);
}

int ConfigInt(const char* key, int defaultValue) {
    return Settings().GetInt(QStringLiteral("CONFIG"), QLatin1String(key), defaultValue);
}

int SortModeSetting() {
    return ConfigInt("GROUP_TYPE", kSortByGroup);
}

bool OfflineTogether() {
    return ConfigInt("GROUP_OFFLINE", 1) != 0;
}

bool IsGroupMode(int sortMode) {
    return sortMode != kSortOnline && sortMode != kSortPrivacy;
}

bool ExpandedOnArrival(const QString& groupId) {
    if (ConfigInt("GROUP_EXPAND", 0) == 0)
        return true;
    const QString expanded =
        Settings().GetString(QStringLiteral("CONFIG"), QStringLiteral("EXPAND"));
    return expanded.contains(QLatin1Char(':') + groupId + QLatin1Char(':'));
}

}  // namespace

ContactModel::ContactModel(ContactTreeSink& tree, ListCommands& commands, QObject* owner,
                           const Clock& clock)
    : m_tree(tree),
      m_commands(commands),
      m_owner(owner),
      m_clock(clock),
      m_customNameDir(ExecutableDir()) {}

ContactModel::~ContactModel() = default;

ContactRecord* ContactModel::Find(const QString& account) {
    const auto it = m_contacts.find(account);
    return it == m_contacts.end() ? nullptr : it->second.get();
}

const ContactRecord* ContactModel::Find(const QString& account) const {
    const auto it = m_contacts.find(account);
    return it == m_contacts.end() ? nullptr : it->second.get();
}

ContactRecord& ContactModel::NewRecord(const QString& account, const QString& friendlyName) {
    auto record = std::make_unique<ContactRecord>();
    record->account = account;
    record->friendlyName = friendlyName;
    record->customName = LookUpCustomName(account);
    ContactRecord& stored = *record;
    m_contacts[account] = std::move(record);
    return stored;
}

void ContactModel::OnListEntry(const QString& text) {
    const QStringList tokens = Tokens(text);
    if (tokens.size() < 3)
        return;
    const QString& account = tokens[0];
    const int lists = ListBits(tokens[2]);

    // The server lists each contact once; should it repeat one, the record that
    // tree items point to is updated rather than replaced.
    ContactRecord* record = Find(account);
    const bool wasWaiting = record && record->lists == kListRL;
    const QStringList formerGroups = record ? record->groupIds : QStringList();
    if (!record)
        record = &NewRecord(account, DecodeSpaces(tokens[1]));
    else
        record->friendlyName = DecodeSpaces(tokens[1]);
    record->lists = lists;
    record->groupIds.clear();

    if (lists == kListRL) {
        if (!wasWaiting)
            PostNotice(*record);
    } else if (tokens.size() > 3) {
        record->groupIds = SplitGroups(tokens[3]);
    }
    Place(*record, formerGroups);
}

void ContactModel::OnGroupEntry(const QString& text) {
    const QStringList tokens = Tokens(text);
    if (tokens.size() < 2 || !IsUserGroupId(tokens[0]))
        return;
    const QString& id = tokens[0];
    const QString name = DecodeSpaces(tokens[1]);
    m_groups[id] = name;
    if (IsGroupMode(SortModeSetting()))
        m_tree.InsertGroup(id, name, false, ExpandedOnArrival(id));
}

void ContactModel::OnPresence(EventCode code, const QString& text) {
    const QStringList tokens = Tokens(text);
    if (tokens.size() < 2)
        return;
    const std::optional<Presence> said = PresenceFromWire(tokens[0]);
    // A status this program does not know still says the contact is signed in.
    const Presence status = said.value_or(Presence::kOnline);
    const QString& account = tokens[1];
    const bool hasName = status != Presence::kOffline && tokens.size() > 2;
    const QString friendlyName = hasName ? DecodeSpaces(tokens[2]) : QString();

    if (m_observer)
        m_observer->OnContactPresence(account, status, friendlyName);

    ContactRecord* record = Find(account);
    if (!record)
        return;

    const bool wasOnline = record->IsOnline();
    const bool callNow = record->bookedCall && said == Presence::kOnline;
    if (callNow)
        record->bookedCall = false;
    record->status = status;
    if (hasName)
        record->friendlyName = friendlyName;
    const bool changedSides = wasOnline != record->IsOnline();

    Place(*record);

    if (changedSides) {
        if (code == EV("NLN") && ConfigInt("NOTI_LOGIN", 1) == 1)
            PostPopup(*record, true);
        else if (code == EV("FLN") && ConfigInt("NOTI_LOGOFF", 0) == 1)
            PostPopup(*record, false);
    }
    m_lastPresenceTick = m_clock.Now();

    // Last, so that the conversation opens with the record already up to date.
    if (callNow && m_owner)
        SendUserEvent(m_owner, kCall, account);
}

void ContactModel::OnListAdd(const QString& text) {
    const QStringList tokens = Tokens(text);
    if (tokens.size() < 3)
        return;
    const int bit = ListBitOf(tokens[0]);
    const QString& account = tokens[2];
    const QString friendlyName = tokens.size() > 3 ? DecodeSpaces(tokens[3]) : account;
    ContactRecord* record = Find(account);

    switch (bit) {
        case kListFL: {
            const QString groupId = tokens.size() > 4 ? tokens[4] : QStringLiteral("0");
            if (!record) {
                record = &NewRecord(account, friendlyName);
                m_commands.AddContact(QStringLiteral("AL"), account, QString());
            }
            if (!record->groupIds.contains(groupId))
                record->groupIds.append(groupId);
            record->lists |= kListFL;
            break;
        }
        case kListRL:
            if (!record) {
                record = &NewRecord(account, friendlyName);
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
            if (!record)
                return;
            record->lists |= bit;
            break;
        default:
            return;
    }
    Place(*record);
}

void ContactModel::OnListRemove(const QString& text) {
    const QStringList tokens = Tokens(text);
    if (tokens.size() < 3)
        return;
    const int bit = ListBitOf(tokens[0]);
    ContactRecord* record = Find(tokens[2]);
    if (!record || bit == 0)
        return;

    QStringList formerGroups;
    if (bit == kListFL) {
        const QString groupId = tokens.size() > 3 ? tokens[3] : QStringLiteral("0");
        record->groupIds.removeAll(groupId);
        formerGroups.append(groupId);
        if (record->groupIds.isEmpty())
            record->lists &= ~kListFL;
    } else {
        record->lists &= ~bit;
    }
    Place(*record, formerGroups);
}

void ContactModel::OnGroupAdded(const QString& text) {
    const QStringList tokens = Tokens(text);
    if (tokens.size() < 2 || !IsUserGroupId(tokens[1]))
        return;
    const QString& id = tokens[1];
    const QString name = DecodeSpaces(tokens[0]);
    m_groups[id] = name;
    if (IsGroupMode(SortModeSetting()))
        m_tree.InsertGroup(id, name, false, true);
}

void ContactModel::OnGroupRemoved(const QString& text) {
    const QStringList tokens = Tokens(text);
    if (tokens.isEmpty() || !IsUserGroupId(tokens[0]))
        return;
    m_groups.erase(tokens[0]);
    m_tree.Delete(tokens[0]);
}

bool ContactModel::ApplySessionEvent(EventCode code, const QString& text) {
    switch (code) {
        case EV("SYN"):
            ShowFixedGroups();
            return true;
        case EV("LST"):
            OnListEntry(text);
            return true;
        case EV("LSG"):
            OnGroupEntry(text);
            return true;
        case EV("ILN"):
        case EV("NLN"):
        case EV("FLN"):
            OnPresence(code, text);
            return true;
        case EV("ADD"):
            OnListAdd(text);
            return true;
        case EV("REM"):
            OnListRemove(text);
            return true;
        case EV("ADG"):
            OnGroupAdded(text);
            return true;
        case EV("RMG"):
            OnGroupRemoved(text);
            return true;
        case EV("REG"):
            OnGroupRenamed(text);
            return true;
        default:
            return false;
    }
}

void ContactModel::OnGroupRenamed(const QString& text) {
    const QStringList tokens = Tokens(text);
    if (tokens.size() < 2 || !IsUserGroupId(tokens[0]))
        return;
    const QString& id = tokens[0];
    const QString name = DecodeSpaces(tokens[1]);
    m_groups[id] = name;
    if (IsGroupMode(SortModeSetting()))
        m_tree.RenameGroup(id, name);
}

void ContactModel::ShowFixedGroups() {
    for (const TreeGroupSpec& group : FixedGroups(SortModeSetting(), OfflineTogether()))
        m_tree.InsertGroup(group.key, group.label, true, true);
}

void ContactModel::Rebuild() {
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
        popup = std::make_unique<PopupItem>(QStringLiteral("%1\n\n로그아웃 하셨습니다").arg(name));
    }
    PostUserEvent(m_owner, kAlarm, std::move(popup));
}

QString ContactModel::LookUpCustomName(const QString& account) const {
    const auto it = m_customNames.find(account);
    return it == m_customNames.end() ? QString() : it->second;
}

void ContactModel::SetCustomName(const QString& account, const QString& name) {
    if (account.isEmpty())
        return;
    // The name file holds one name per line.
    QString oneLine = name;
    oneLine.replace(QLatin1Char('\r'), QLatin1Char(' '));
    oneLine.replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (oneLine.isEmpty())
        m_customNames.erase(account);
    else
        m_customNames[account] = oneLine;
    if (ContactRecord* record = Find(account)) {
        record->customName = oneLine;
        Place(*record);
    }
}

void ContactModel::SetBookedCall(const QString& account, bool booked) {
    if (ContactRecord* record = Find(account)) {
        record->bookedCall = booked;
        Place(*record);
    }
}

bool ContactModel::LoadCustomNames(const QString& account) {
    if (ConfigInt("NAME_TYPE", kNameCustom) == kNameFriendly)
        return false;
    const QString path = CustomNameFilePath(m_customNameDir, account);
    const bool read = ReadCustomNameFile(path, m_customNames);
    m_customNamesRead = read || (!path.isEmpty() && !QFile::exists(path));
    if (!read)
        return false;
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
    if (m_customNames.empty())
        return false;
    const QString path = CustomNameFilePath(m_customNameDir, account);
    if (path.isEmpty()) {
        DebugTrace(QStringLiteral("File Open error : %1\n").arg(account));
        return false;
    }
    if (m_customNamesRead)
        return WriteCustomNameFile(path, m_customNames);
    // The file was not read this session (names not shown): a name given now
    // must not wipe out the ones already kept there.
    CustomNameMap merged;
    ReadCustomNameFile(path, merged);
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
}

}  // namespace quillon
