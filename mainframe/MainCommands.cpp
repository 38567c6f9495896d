// The main window's commands: what each menu entry does, and when it is
// enabled and checked.

#include <QAction>
#include <QMenuBar>

#include "app/ProgramVersion.h"
#include "app/gui/CAboutDlg.h"
#include "app/gui/CAgreementDlg.h"
#include "app/gui/CInputDlg.h"
#include "app/gui/DialogSeam.h"
#include "contacts/ContactModel.h"
#include "contacts/ContactPlacement.h"
#include "contacts/SockNsListCommands.h"
#include "contacts/gui/CContactTree.h"
#include "contacts/gui/CTreeFriend.h"
#include "contacts/gui/CTreeGroup.h"
#include "conv/SwitchboardRouter.h"
#include "log/gui/CLogFrame.h"
#include "mainframe/CMainFrame.h"
#include "mainframe/CommandIds.h"
#include "net/SOCK_NS.h"
#include "platform/ShellOpen.h"
#include "platform/UserEvent.h"
#include "settings/SettingsStore.h"

namespace quillon {

namespace {

const QString kConfig = QStringLiteral("CONFIG");
const QString kWindow = QStringLiteral("WINDOW");

int Config(const char* key, int defaultValue) {
    return Settings().GetInt(kConfig, QLatin1String(key), defaultValue);
}

struct StatusCommand {
    int command;
    const char* code;
};

constexpr StatusCommand kStatusCommands[] = {
    {Cmd::kStatusOnline, "NLN"}, {Cmd::kStatusBusy, "BSY"},   {Cmd::kStatusLunch, "LUN"},
    {Cmd::kStatusAway, "AWY"},   {Cmd::kStatusHidden, "HDN"}, {Cmd::kStatusBeRightBack, "BRB"},
    {Cmd::kStatusPhone, "PHN"},
};

const char* StatusOf(int command) {
    for (const StatusCommand& entry : kStatusCommands)
        if (entry.command == command)
            return entry.code;
    return nullptr;
}

bool IsUserGroup(const CTreeGroup* group) {
    return group && !group->IsFixed();
}

}  // namespace

ListCommands& CMainFrame::TreeListCommands() {
    return *m_commands;
}

void CMainFrame::SetCustomName(const QString& account, const QString& name) {
    m_model->SetCustomName(account, name);
}

void CMainFrame::OnGroupExpandChanged(const QString&) {
    if (Config("GROUP_TYPE", kSortByGroup) != kSortByGroup)
        return;
    QString expand = QStringLiteral(":");
    for (const QString& id : m_tree->ExpandedUserGroupIds())
        expand += id + QLatin1Char(':');
    Settings().SetString(kConfig, QStringLiteral("EXPAND"), expand);
}

void CMainFrame::ToggleSetting(const char* section, const char* key, int defaultValue) {
    const QString s = QLatin1String(section);
    const QString k = QLatin1String(key);
    Settings().SetInt(s, k, Settings().GetInt(s, k, defaultValue) == 0 ? 1 : 0);
}

void CMainFrame::OnCommand(int command) {
    using namespace Cmd;
    if (const char* code = StatusOf(command)) {
        m_session->SetStatus(QLatin1String(code));
        return;
    }
    CTreeItem* selected = m_tree->SelectedItem();
    auto* contact = dynamic_cast<CTreeFriend*>(selected);
    auto* group = dynamic_cast<CTreeGroup*>(selected);
    switch (command) {
        case kSignOut:
            PostUserEvent(this, 112);
            break;
        case kAutoSignIn:
            ToggleSetting("CONFIG", "NOTI_LOGIN_AUTO", 0);
            break;
        case kAutoSaveChat:
        case kChatFolder:
            if (m_log)
                m_log->OnCommand(command);
            break;
        case kLogFileFormat:
            if (m_log)
                QMetaObject::invokeMethod(
                    m_log.get(), [log = m_log.get(), command] { log->OnCommand(command); },
                    Qt::QueuedConnection);
            break;
        case kShowLog:
            if (m_log)
                m_log->ShowWindow();
            break;
        case kOpenReceivedFolder:
            if (!SendUserEvent(this, 405).toString().isEmpty())
                ShellOpen(Settings().GetString(kConfig, QStringLiteral("FILE_PATH")));
            break;
        case kReceivedFolder:
            if (const auto folder =
                    ChooseFolder(this, QStringLiteral("받은 파일 저장 폴더"),
                                 Settings().GetString(kConfig, QStringLiteral("FILE_PATH"))))
                Settings().SetString(kConfig, QStringLiteral("FILE_PATH"), *folder);
            break;
        case kClose:
            QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
            break;
        case kExit:
            PostUserEvent(this, EV("EXIT"));
            break;
        case kToggleMenu: {
            const bool shown = !menuBar()->isVisible();
            SetMenuBarShown(shown);
            Settings().SetInt(kWindow, QStringLiteral("MAIN_MENU"), shown ? 1 : 0);
            break;
        }
        case kAutoHide:
            ToggleSetting("CONFIG", "AUTO_HIDE", 0);
            break;
        case kAddContact:
            AddContactCommand();
            break;
        case kBlock:
            if (contact) {
                m_commands->RemoveContact(QStringLiteral("AL"), contact->Record().account, {});
                m_commands->AddContact(QStringLiteral("BL"), contact->Record().account, {});
            }
            break;
        case kUnblock:
            if (contact) {
                m_commands->RemoveContact(QStringLiteral("BL"), contact->Record().account, {});
                m_commands->AddContact(QStringLiteral("AL"), contact->Record().account, {});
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
            if (IsUserGroup(group))
                m_commands->RemoveGroup(group->GroupId());
            break;
        case kSaveExpand:
            ToggleSetting("CONFIG", "GROUP_EXPAND", 0);
            break;
        case kArrangeByGroup:
        case kArrangeOnline:
        case kArrangePrivacy: {
            const int mode = command == kArrangeByGroup  ? kSortByGroup
                             : command == kArrangeOnline ? kSortOnline
                                                         : kSortPrivacy;
            Settings().SetInt(kConfig, QStringLiteral("GROUP_TYPE"), mode);
            m_model->Rebuild();
            break;
        }
        case kOfflineTogether:
            Settings().SetInt(kConfig, QStringLiteral("GROUP_OFFLINE"),
                              Config("GROUP_OFFLINE", 1) != 1 ? 1 : 0);
            m_model->Rebuild();
            break;
        case kNameFriendly:
        case kNameCustom:
        case kNameBoth:
            Settings().SetInt(kConfig, QStringLiteral("NAME_TYPE"), command - kNameFriendly);
            m_model->Rebuild();
            break;
        case kNotifySignIn:
            ToggleSetting("CONFIG", "NOTI_LOGIN", 1);
            break;
        case kNotifySignOut:
            ToggleSetting("CONFIG", "NOTI_LOGOFF", 0);
            break;
        case kChangeName:
            ChangeNameCommand();
            break;
        case kAutoAway:
            ToggleSetting("CONFIG", "AWAY", 1);
            UpdateIdleDetector();
            break;
        case kAutoBusy:
            ToggleSetting("CONFIG", "AUTO_BUSY", 1);
            break;
        case kTopmost: {
            const bool topmost = Settings().GetInt(kWindow, QStringLiteral("MAIN_TOPMOST"), 0) == 0;
            Settings().SetInt(kWindow, QStringLiteral("MAIN_TOPMOST"), topmost ? 1 : 0);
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
                m_model->SetBookedCall(contact->Record().account, !contact->Record().bookedCall);
            break;
        default:
            break;
    }
}

void CMainFrame::AddContactCommand() {
    const auto account = CInputDlg::Ask(this, QStringLiteral("친구 추가"),
                                        QStringLiteral("친구의 MSN 아이디를 입력하세요"));
    if (!account || account->trimmed().isEmpty())
        return;
    auto* group = dynamic_cast<CTreeGroup*>(m_tree->SelectedItem());
    const QString groupId = IsUserGroup(group) ? group->GroupId() : QStringLiteral("0");
    m_commands->AddContact(QStringLiteral("FL"), account->trimmed(), groupId);
    m_commands->AddContact(QStringLiteral("AL"), account->trimmed(), {});
}

void CMainFrame::RemoveContactCommand() {
    auto* contact = dynamic_cast<CTreeFriend*>(m_tree->SelectedItem());
    if (!contact)
        return;
    const ContactRecord& record = contact->Record();
    const CTreeGroup* parent = contact->Parent();
    if (IsUserGroup(parent)) {
        m_commands->RemoveContact(QStringLiteral("FL"), record.account, parent->GroupId());
        return;
    }
    if (!record.groupIds.isEmpty()) {
        // The list may change under us as the echoes arrive: work on a copy.
        const QStringList groups = record.groupIds;
        const QString account = record.account;
        for (const QString& id : groups)
            m_commands->RemoveContact(QStringLiteral("FL"), account, id);
    } else if (record.lists & kListAL) {
        m_commands->RemoveContact(QStringLiteral("AL"), record.account, {});
    }
}

void CMainFrame::AddGroupCommand() {
    const auto name = CInputDlg::Ask(this, QStringLiteral("그룹 추가"),
                                     QStringLiteral("추가할 그룹 이름을 입력하세요"));
    if (name && !name->trimmed().isEmpty())
        m_commands->AddGroup(name->trimmed());
}

void CMainFrame::ChangeNameCommand() {
    const auto name =
        CInputDlg::Ask(this, QStringLiteral("대화명 변경"),
                       QStringLiteral("친구에게 표시할 대화명을 입력하세요"), m_ownName);
    if (name && !name->isEmpty())
        m_session->SetFriendlyName(*name);
}

void CMainFrame::StartConversation() {
    if (Config("AUTO_HIDE", 0) != 0)
        close();
    CTreeItem* selected = m_tree->SelectedItem();
    if (auto* contact = dynamic_cast<CTreeFriend*>(selected)) {
        SendUserEvent(this, EV("CALL"), contact->Record().account);
        return;
    }
    auto* group = dynamic_cast<CTreeGroup*>(selected);
    if (!group)
        return;
    // Group chat: the first member online opens the conversation, the others
    // are called in once the switchboard is there.
    Conversation* conversation = nullptr;
    for (CTreeFriend* member : m_tree->Children(*group)) {
        const ContactRecord& record = member->Record();
        if (!record.IsOnline())
            continue;
        if (!conversation) {
            conversation = m_router->OpenConversation(record.account);
            if (!conversation)
                return;
            continue;
        }
        conversation->AddParticipant(
            Participant{record.account, record.friendlyName, record.customName, record.status});
    }
}

void CMainFrame::UpdateCommandUi(int command, QAction& action) {
    using namespace Cmd;
    const bool signedIn = IsSignedIn();
    CTreeItem* selected = m_tree->SelectedItem();
    auto* contact = dynamic_cast<CTreeFriend*>(selected);
    auto* group = dynamic_cast<CTreeGroup*>(selected);
    const int sortMode = Config("GROUP_TYPE", kSortByGroup);
    const bool groupMode = sortMode != kSortOnline && sortMode != kSortPrivacy;
    auto set = [&](bool enabled, std::optional<bool> checked = std::nullopt) {
        action.setEnabled(enabled);
        if (checked) {
            action.setCheckable(true);
            action.setChecked(*checked);
        }
    };

    if (const char* code = StatusOf(command)) {
        set(signedIn, m_status.left(3) == QLatin1String(code));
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
            set(signedIn &&
                    !Settings()
                         .GetString(QStringLiteral("LOGIN"), QStringLiteral("LOGIN_UID"))
                         .isEmpty() &&
                    !Settings()
                         .GetString(QStringLiteral("LOGIN"), QStringLiteral("LOGIN_PWD"))
                         .isEmpty(),
                Config("NOTI_LOGIN_AUTO", 0) != 0);
            break;
        case kAutoSaveChat:
            set(signedIn, Config("CHAT_SAVE", 0) != 0);
            break;
        case kChatFolder:
            set(Config("CHAT_SAVE", 0) != 0);
            break;
        case kToggleMenu:
            set(signedIn, !menuBar()->isVisible());
            break;
        case kAutoHide:
            set(signedIn, Config("AUTO_HIDE", 0) != 0);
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
            set(true, Config("GROUP_EXPAND", 0) != 0);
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
            set(signedIn && sortMode == kSortByGroup, Config("GROUP_OFFLINE", 1) == 1);
            break;
        case kNameFriendly:
        case kNameCustom:
        case kNameBoth:
            set(true, Config("NAME_TYPE", 2) == command - kNameFriendly);
            break;
        case kRenameContact:
            set(signedIn && contact);
            break;
        case kNotifySignIn:
            set(true, Config("NOTI_LOGIN", 1) != 0);
            break;
        case kNotifySignOut:
            set(true, Config("NOTI_LOGOFF", 0) != 0);
            break;
        case kAutoAway:
            set(signedIn, Config("AWAY", 1) != 0);
            break;
        case kAutoBusy:
            set(signedIn, Config("AUTO_BUSY", 1) != 0);
            break;
        case kTopmost:
            set(true, Settings().GetInt(kWindow, QStringLiteral("MAIN_TOPMOST"), 0) != 0);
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
            set(contact && contact->Record().status != QLatin1String("NLN"),
                contact && contact->Record().bookedCall);
            break;
        default:
            set(true);
            break;
    }
}

}  // namespace quillon
