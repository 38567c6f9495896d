// The main window's commands: what each menu entry does, and when it is
// enabled and checked.

#include <QAction>
#include <QMenuBar>
#include <optional>

#include "app/ProgramVersion.h"
#include "app/gui/CAboutDlg.h"
#include "app/gui/CAgreementDlg.h"
#include "app/gui/CInputDlg.h"
#include "app/gui/DialogSeam.h"
#include "contacts/ContactModel.h"
#include "contacts/ContactPlacement.h"
#include "contacts/ListCommands.h"
#include "contacts/gui/CContactTree.h"
#include "contacts/gui/CTreeFriend.h"
#include "contacts/gui/CTreeGroup.h"
#include "conv/SwitchboardRouter.h"
#include "log/gui/CLogFrame.h"
#include "mainframe/CMainFrame.h"
#include "mainframe/CommandIds.h"
#include "platform/AppPaths.h"
#include "platform/ShellOpen.h"
#include "platform/UserEvent.h"
#include "settings/SettingsStore.h"

namespace quillon {

namespace {

// Pairs a status menu command with the presence it sets. kStatusCommands is the one table that
// both OnCommand and UpdateCommandUi consult.
struct StatusCommand {
    int command;
    Presence status;
};

constexpr StatusCommand kStatusCommands[] = {
    {Cmd::kStatusOnline, Presence::kOnline},    {Cmd::kStatusBusy, Presence::kBusy},
    {Cmd::kStatusLunch, Presence::kOutToLunch}, {Cmd::kStatusAway, Presence::kAway},
    {Cmd::kStatusHidden, Presence::kHidden},    {Cmd::kStatusBeRightBack, Presence::kBeRightBack},
    {Cmd::kStatusPhone, Presence::kOnThePhone},
};

// Looks through the seven entries in turn. nullopt means the command is not a status change, so
// callers go on to their switch.
std::optional<Presence> StatusOf(int command) {
    for (const StatusCommand& entry : kStatusCommands)
        if (entry.command == command)
            return entry.status;
    return std::nullopt;
}

// A null group counts as not a user group, so callers can pass a failed dynamic_cast straight in.
// Fixed groups are never renamed, removed or given new contacts.
bool IsUserGroup(const CTreeGroup* group) {
    return group && !group->IsFixed();
}

}  // namespace

ListCommands& CMainFrame::TreeListCommands() {
    return m_session->Commands();
}

void CMainFrame::SetCustomName(const QString& account, const QString& name) {
    m_session->Model().SetCustomName(account, name);
}

void CMainFrame::OnGroupExpandChanged(const QString&) {
    // Outside the group sort mode, expansion changes leave the saved kExpand value as it was.
    if (Settings().Get(Key::kGroupType) != kSortByGroup)
        return;
    // Ids are stored between colons: expanded groups 3 and 7 give ":3:7:", and none gives ":".
    QString expand = QStringLiteral(":");
    for (const QString& id : m_tree->ExpandedUserGroupIds())
        expand += id + QLatin1Char(':');
    Settings().Set(Key::kExpand, expand);
}

void CMainFrame::OnCommand(int command) {
    using namespace Cmd;
    // Status commands return here, before the selection is read.
    if (const auto status = StatusOf(command)) {
        m_session->SetStatus(*status);
        return;
    }
    ListCommands& lists = m_session->Commands();
    ContactModel& model = m_session->Model();
    CTreeItem* selected = m_tree->SelectedItem();
    // At most one of these is non-null; both are null when nothing, or some other kind of item, is
    // selected.
    auto* contact = dynamic_cast<CTreeFriend*>(selected);
    auto* group = dynamic_cast<CTreeGroup*>(selected);
    switch (command) {
        case kSignOut:
            PostUserEvent(this, kSignOutRequest);
            break;
        case kAutoSignIn:
            Settings().Toggle(Key::kAutoSignIn);
            break;
        case kAutoSaveChat:
        case kChatFolder:
            if (CLogFrame* log = LogWindow())
                log->OnCommand(command);
            break;
        case kLogFileFormat:
            if (CLogFrame* log = LogWindow())
                QMetaObject::invokeMethod(
                    log, [log, command] { log->OnCommand(command); }, Qt::QueuedConnection);
            break;
        case kShowLog:
            if (CLogFrame* log = LogWindow())
                log->ShowWindow();
            break;
        case kOpenReceivedFolder:
            if (const auto folder = AskReceiveFolder())
                ShellOpen(*folder);
            break;
        case kReceivedFolder:
            if (const auto folder = ChooseFolder(
                    this, QStringLiteral("받은 파일 저장 폴더"),
                    ExistingFolderOr(Settings().Get(Key::kFilePath), DefaultReceiveFolder())))
                Settings().Set(Key::kFilePath, *folder);
            break;
        case kClose:
            // Queued, so the window closes after OnCommand returns rather than inside it.
            QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
            break;
        case kExit:
            PostUserEvent(this, EV("EXIT"));
            break;
        case kToggleMenu: {
            // The new state is the opposite of what is shown now, and it is saved as 1 or 0.
            const bool shown = !menuBar()->isVisible();
            SetMenuBarShown(shown);
            Settings().Set(Key::kMainMenu, shown ? 1 : 0);
            break;
        }
        case kAutoHide:
            Settings().Toggle(Key::kAutoHide);
            break;
        case kAddContact:
            AddContactCommand();
            break;
        case kBlock:
            if (contact) {
                // Blocking takes the account off AL before putting it on BL; unblocking does the
                // reverse.
                lists.RemoveContact(QStringLiteral("AL"), contact->Record().account, {});
                lists.AddContact(QStringLiteral("BL"), contact->Record().account, {});
            }
            break;
        case kUnblock:
            if (contact) {
                lists.RemoveContact(QStringLiteral("BL"), contact->Record().account, {});
                lists.AddContact(QStringLiteral("AL"), contact->Record().account, {});
            }
            break;
        case kRemoveContact:
            RemoveContactCommand();
            break;
        case kAddGroup:
            AddGroupCommand();
            break;
        case kRenameGroup:
        case kRenameContact:
            m_tree->EditSelectedLabel();
            break;
        case kRemoveGroup:
            // Fixed groups and contact selections do nothing here.
            if (IsUserGroup(group))
                lists.RemoveGroup(group->GroupId());
            break;
        case kSaveExpand:
            Settings().Toggle(Key::kGroupExpand);
            break;
        case kArrangeByGroup:
        case kArrangeOnline:
        case kArrangePrivacy: {
            // Picks the sort mode from the command. Anything that is neither kArrangeByGroup nor
            // kArrangeOnline can only be kArrangePrivacy here.
            const int mode = command == kArrangeByGroup  ? kSortByGroup
                             : command == kArrangeOnline ? kSortOnline
                                                         : kSortPrivacy;
            Settings().Set(Key::kGroupType, mode);
            model.Rebuild();
            break;
        }
        case kOfflineTogether:
            // 1 becomes 0, and any other stored value, 0 included, becomes 1.
            Settings().Set(Key::kGroupOffline, Settings().Get(Key::kGroupOffline) != 1 ? 1 : 0);
            model.Rebuild();
            break;
        case kNameFriendly:
        case kNameCustom:
        case kNameBoth:
            // Stores the command's distance from kNameFriendly, so kNameFriendly stores 0.
            // UpdateCommandUi checks an entry by comparing the same difference.
            Settings().Set(Key::kNameType, command - kNameFriendly);
            model.Rebuild();
            break;
        case kNotifySignIn:
            Settings().Toggle(Key::kNotifySignIn);
            break;
        case kNotifySignOut:
            Settings().Toggle(Key::kNotifySignOut);
            break;
        case kChangeName:
            ChangeNameCommand();
            break;
        case kAutoAway:
            Settings().Toggle(Key::kAway);
            // The idle detector is told of the change at once instead of at its next setup.
            m_session->UpdateIdleDetector();
            break;
        case kAutoBusy:
            Settings().Toggle(Key::kAutoBusy);
            break;
        case kTopmost: {
            // Toggle gives back the new state. Changing a window flag hides a shown Qt window, so
            // it is shown again only if it was visible before.
            const bool topmost = Settings().Toggle(Key::kMainTopmost);
            const bool shown = isVisible();
            setWindowFlag(Qt::WindowStaysOnTopHint, topmost);
            if (shown)
                show();
            break;
        }
        case kAgreement: {
            CAgreementDlg dialog(this);
            RunDialog(dialog);
            break;
        }
        case kAbout: {
            CAboutDlg dialog(this);
            RunDialog(dialog);
            break;
        }
        case kChat:
            StartConversation();
            break;
        case kBookCall:
            if (contact)
                model.SetBookedCall(contact->Record().account, !contact->Record().bookedCall);
            break;
        default:
            break;
    }
}

// A cancelled or blank answer does nothing. The account is trimmed, added to FL under the selected
// user group, or group "0" when none is selected, and added to AL.
void CMainFrame::AddContactCommand() {
    const auto account = CInputDlg::Ask(this, QStringLiteral("친구 추가"),
                                        QStringLiteral("친구의 MSN 아이디를 입력하세요"));
    if (!account || account->trimmed().isEmpty())
        return;
    auto* group = dynamic_cast<CTreeGroup*>(m_tree->SelectedItem());
    const QString groupId = IsUserGroup(group) ? group->GroupId() : QStringLiteral("0");
    ListCommands& lists = m_session->Commands();
    lists.AddContact(QStringLiteral("FL"), account->trimmed(), groupId);
    lists.AddContact(QStringLiteral("AL"), account->trimmed(), {});
}

// Under a user group, the contact leaves only that group. Otherwise it leaves FL in every group
// its record lists. With no groups it is taken off AL if on it, and with neither, nothing is sent.
void CMainFrame::RemoveContactCommand() {
    auto* contact = dynamic_cast<CTreeFriend*>(m_tree->SelectedItem());
    if (!contact)
        return;
    ListCommands& lists = m_session->Commands();
    const ContactRecord& record = contact->Record();
    const CTreeGroup* parent = contact->Parent();
    if (IsUserGroup(parent)) {
        lists.RemoveContact(QStringLiteral("FL"), record.account, parent->GroupId());
        return;
    }
    if (!record.groupIds.isEmpty()) {
        // The list may change under us as the echoes arrive: work on a copy.
        const QStringList groups = record.groupIds;
        const QString account = record.account;
        for (const QString& id : groups)
            lists.RemoveContact(QStringLiteral("FL"), account, id);
    } else if (record.lists & kListAL) {
        lists.RemoveContact(QStringLiteral("AL"), record.account, {});
    }
}

void CMainFrame::AddGroupCommand() {
    const auto name = CInputDlg::Ask(this, QStringLiteral("그룹 추가"),
                                     QStringLiteral("추가할 그룹 이름을 입력하세요"));
    if (name && !name->trimmed().isEmpty())
        m_session->Commands().AddGroup(name->trimmed());
}

// Unlike the contact and group dialogs, the answer is not trimmed; only a cancelled or empty
// answer is ignored.
void CMainFrame::ChangeNameCommand() {
    const auto name =
        CInputDlg::Ask(this, QStringLiteral("대화명 변경"),
                       QStringLiteral("친구에게 표시할 대화명을 입력하세요"), OwnName());
    if (name && !name->isEmpty())
        m_session->SetFriendlyName(*name);
}

// With auto-hide on, the main window closes before the conversation starts.
void CMainFrame::StartConversation() {
    if (Settings().IsOn(Key::kAutoHide))
        close();
    CTreeItem* selected = m_tree->SelectedItem();
    if (auto* contact = dynamic_cast<CTreeFriend*>(selected)) {
        // A single contact is called through an event, whether or not it is online.
        SendUserEvent(this, ContactModel::kCall, contact->Record().account);
        return;
    }
    auto* group = dynamic_cast<CTreeGroup*>(selected);
    if (!group)
        return;
    // Group chat: the first member online opens the conversation, the others
    // are called in once the switchboard is there.
    Conversation* conversation = nullptr;
    // Offline members are skipped. The first online member opens the conversation, and each later
    // online member is added to it.
    for (CTreeFriend* member : m_tree->Children(*group)) {
        const ContactRecord& record = member->Record();
        if (!record.IsOnline())
            continue;
        if (!conversation) {
            conversation = m_session->Router().OpenConversation(record.account);
            // If no conversation could be opened, no member is invited.
            if (!conversation)
                return;
            continue;
        }
        conversation->AddParticipant(
            Participant{record.account, record.friendlyName, record.customName, record.status});
    }
}

// Sets each menu entry's enabled state, and for entries that have one its check mark, from the
// sign-in state, the selection and the settings. It runs for every entry before a menu opens.
void CMainFrame::UpdateCommandUi(int command, QAction& action) {
    using namespace Cmd;
    const bool signedIn = IsSignedIn();
    CTreeItem* selected = m_tree->SelectedItem();
    auto* contact = dynamic_cast<CTreeFriend*>(selected);
    auto* group = dynamic_cast<CTreeGroup*>(selected);
    const int sortMode = Settings().Get(Key::kGroupType);
    // Any sort value other than online or privacy counts as group mode, unknown values included;
    // kAddGroup and kOfflineTogether instead require exactly kSortByGroup.
    const bool groupMode = sortMode != kSortOnline && sortMode != kSortPrivacy;
    // An action is made checkable only when a checked state is given; otherwise its checkable flag
    // is left as it is.
    auto set = [&](bool enabled, std::optional<bool> checked = std::nullopt) {
        action.setEnabled(enabled);
        if (checked) {
            action.setCheckable(true);
            action.setChecked(*checked);
        }
    };

    if (const auto status = StatusOf(command)) {
        set(signedIn, OwnStatus() == *status);
        return;
    }
    switch (command) {
        case kSignOut:
        case kShowLog:
        case kLogFileFormat:
        case kAddContact:
        case kChangeName:
            set(signedIn);
            break;
        case kAutoSignIn:
            set(signedIn && !Settings().Get(Key::kAccount).isEmpty() &&
                    !Settings().Get(Key::kPassword).isEmpty(),
                Settings().IsOn(Key::kAutoSignIn));
            break;
        case kAutoSaveChat:
            set(signedIn, Settings().IsOn(Key::kChatSave));
            break;
        case kChatFolder:
            set(Settings().IsOn(Key::kChatSave));
            break;
        case kToggleMenu:
            set(signedIn, !menuBar()->isVisible());
            break;
        case kAutoHide:
            set(signedIn, Settings().IsOn(Key::kAutoHide));
            break;
        case kBlock:
        case kUnblock:
        case kRemoveContact:
            set(signedIn && contact);
            break;
        case kAddGroup:
            set(signedIn && sortMode == kSortByGroup);
            break;
        case kRenameGroup:
        case kRemoveGroup:
            set(signedIn && IsUserGroup(group));
            break;
        case kSaveExpand:
            set(true, Settings().IsOn(Key::kGroupExpand));
            break;
        case kArrangeByGroup:
            set(signedIn, sortMode == kSortByGroup);
            break;
        case kArrangeOnline:
            set(signedIn, sortMode == kSortOnline);
            break;
        case kArrangePrivacy:
            set(signedIn, sortMode == kSortPrivacy);
            break;
        case kOfflineTogether:
            set(signedIn && sortMode == kSortByGroup, Settings().Get(Key::kGroupOffline) == 1);
            break;
        case kNameFriendly:
        case kNameCustom:
        case kNameBoth:
            set(true, Settings().Get(Key::kNameType) == command - kNameFriendly);
            break;
        case kRenameContact:
            set(signedIn && contact);
            break;
        case kNotifySignIn:
            set(true, Settings().IsOn(Key::kNotifySignIn));
            break;
        case kNotifySignOut:
            set(true, Settings().IsOn(Key::kNotifySignOut));
            break;
        case kAutoAway:
            set(signedIn, Settings().IsOn(Key::kAway));
            break;
        case kAutoBusy:
            set(signedIn, Settings().IsOn(Key::kAutoBusy));
            break;
        case kTopmost:
            set(true, Settings().IsOn(Key::kMainTopmost));
            break;
        case kChat: {
            bool canChat = false;
            if (contact) {
                canChat = contact->Record().IsOnline();
            } else if (group && groupMode) {
                for (CTreeFriend* member : m_tree->Children(*group))
                    canChat = canChat || member->Record().IsOnline();
            }
            set(signedIn && canChat);
            break;
        }
        case kBookCall:
            set(contact && contact->Record().status != Presence::kOnline,
                contact && contact->Record().bookedCall);
            break;
        default:
            set(true);
            break;
    }
}

}  // namespace quillon
