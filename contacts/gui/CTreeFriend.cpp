/*
 * A contact row in the contact tree, driven by the contact record it holds. From that record and
 * the tree's name mode, it gives the tree the row's sort key, label, icon index and boldness. It
 * turns drag and drop, Enter, the context menu and label edits into list requests or host calls.
 * Dragging between groups sends add and remove requests rather than moving the row.
 */
#include "contacts/gui/CTreeFriend.h"

#include <QMenu>

#include "contacts/ContactPlacement.h"
#include "contacts/DisplayName.h"
#include "contacts/ListCommands.h"
#include "contacts/StatusLabel.h"
#include "contacts/gui/CContactTree.h"
#include "contacts/gui/CTreeGroup.h"
#include "contacts/gui/ContactTreeHost.h"
#include "contacts/gui/TreeCommandIds.h"
#include "platform/DebugTrace.h"

namespace quillon {

namespace {

void AddCommand(QMenu& menu, const QString& text, int command) {
    // The command id goes in the action's data, where the tree reads it back after the menu
    // closes.
    menu.addAction(text)->setData(command);
}

}  // namespace

CTreeFriend::CTreeFriend(CContactTree& tree, const QString& key, CTreeGroup* parent,
                         const ContactRecord& record)
    : CTreeItem(tree, key, parent), m_record(record) {}

QString CTreeFriend::ClassName() const {
    return QStringLiteral("CTreeFriend");
}

QString CTreeFriend::SortKey() const {
    // Online contacts get "01", offline ones with a booked chat "02", and all others "03".
    if (m_record.IsOnline())
        return QStringLiteral("01");
    return m_record.bookedCall ? QStringLiteral("02") : QStringLiteral("03");
}

QString CTreeFriend::Label(int maxChars) const {
    QString name = DisplayName(m_record, Tree().NameMode());
    // A negative maxChars means no cut; with maxChars 3, "Minsoo" shows as "Min...", followed by
    // any status in parentheses.
    if (maxChars >= 0) {
        name.truncate(maxChars);
        name += QStringLiteral("...");
    }
    const QString status = StatusLabel(m_record.status);
    if (status.isEmpty())
        return name;
    return name + QStringLiteral(" (") + status + QLatin1Char(')');
}

int CTreeFriend::Image(bool) const {
    // Only contacts on the AL list get status icons; hidden and offline ones fall through to the
    // checks below.
    if (m_record.lists & kListAL) {
        switch (m_record.status) {
            case Presence::kOnline:
                return 3;
            case Presence::kAway:
            case Presence::kBeRightBack:
            case Presence::kIdle:
            case Presence::kOutToLunch:
                return 4;
            case Presence::kBusy:
            case Presence::kOnThePhone:
                return 5;
            case Presence::kHidden:
            case Presence::kOffline:
                break;
        }
    }
    if (!(m_record.lists & kListBL))
        return 2;
    return m_record.IsOnline() ? 6 : 7;
}

bool CTreeFriend::IsBold() const {
    return m_record.bookedCall;
}

bool CTreeFriend::CanDrag() const {
    const CTreeGroup* parent = Parent();
    // Contacts at the top level can be dragged; those in the fixed online and offline groups
    // cannot.
    return !parent || (parent->Key() != FixedKey::kOnline && parent->Key() != FixedKey::kOffline);
}

void CTreeFriend::DropOn(CTreeItem& target, Qt::KeyboardModifiers modifiers) {
    const auto* group = target.AsGroup();
    // A drop on a contact, or on a group that already holds this contact, sends nothing.
    if (!group || m_record.groupIds.contains(group->GroupId()))
        return;
    ContactTreeHost* host = Host();
    if (!host)
        return;
    ListCommands& commands = host->TreeListCommands();
    // Added to the new group before leaving the old one, so that a contact in
    // a single group never drops off the forward list between the two echoes.
    commands.AddContact(QStringLiteral("FL"), m_record.account, group->GroupId());
    const CTreeGroup* source = Parent();
    // Ctrl keeps the old group, giving a copy; a contact from a fixed group or the top level is
    // only added.
    if (!(modifiers & Qt::ControlModifier) && source && !source->IsFixed())
        commands.RemoveContact(QStringLiteral("FL"), m_record.account, source->GroupId());
}

void CTreeFriend::FillContextMenu(QMenu& menu) {
    // A "&" in the account must show as itself, not as a shortcut mark.
    QString account = m_record.account;
    menu.addAction(account.replace(QLatin1Char('&'), QStringLiteral("&&")))->setEnabled(false);
    menu.addSeparator();
    AddCommand(menu, QStringLiteral("대화 하기(&C)"), TreeCommand::kChat);
    menu.addSeparator();
    AddCommand(menu, QStringLiteral("대화 차단(&B)"), TreeCommand::kBlock);
    AddCommand(menu, QStringLiteral("차단 해제(&U)"), TreeCommand::kUnblock);
    AddCommand(menu, QStringLiteral("친구 삭제(&D)"), TreeCommand::kDeleteContact);
    menu.addSeparator();
    AddCommand(menu, QStringLiteral("친구 대화명 바꾸기(&R)"), TreeCommand::kRenameContact);
    AddCommand(menu, QStringLiteral("채팅 예약(&S)"), TreeCommand::kBookChat);
}

void CTreeFriend::OnKey(int key) {
    if (key != kTreeKeyEnter)
        return;
    if (ContactTreeHost* host = Host())
        host->OnTreeCommand(TreeCommand::kChat);
}

bool CTreeFriend::BeginLabelEdit(QString& text) {
    // The edit always starts from the custom name, which may be empty.
    text = m_record.customName;
    return true;
}

void CTreeFriend::EndLabelEdit(const QString& text) {
    if (ContactTreeHost* host = Host())
        host->SetCustomName(m_record.account, text);
}

void CTreeFriend::OnDropFiles(const QStringList& paths) {
    // Dropped files are only written to the debug trace.
    for (const QString& path : paths)
        DebugTrace(path + QLatin1Char('\n'));
}

}  // namespace quillon
