/*
 * Implements a group row of the tree. It sorts by its fixed key and by whether it has children,
 * shows its name followed by a child count, and hands renames, expansion changes and its context
 * menu's commands on to the main window through the host. UpdateCount() has to run after its
 * children change, since both the label and the sort key read the count suffix it sets.
 */
#include "contacts/gui/CTreeGroup.h"

#include <QMenu>

#include "contacts/ContactPlacement.h"
#include "contacts/ListCommands.h"
#include "contacts/gui/CContactTree.h"
#include "contacts/gui/ContactTreeHost.h"
#include "contacts/gui/TreeCommandIds.h"
#include "platform/DebugTrace.h"

namespace quillon {

namespace {

// Stores the command id as the action's data, which is how a menu entry carries its command.
QAction* AddCommand(QMenu& menu, const QString& text, int command) {
    QAction* action = menu.addAction(text);
    action->setData(command);
    return action;
}

}  // namespace

CTreeGroup::CTreeGroup(CContactTree& tree, const QString& key, QString name, bool fixed)
    : CTreeItem(tree, key, nullptr), m_name(std::move(name)), m_fixed(fixed) {}

QString CTreeGroup::ClassName() const {
    return QStringLiteral("CTreeGroup");
}

// Three fixed keys always sort as set here. Any other group sorts first ("01") while it has
// children and at "02" when empty, except the offline group with children, which sorts at "03".
// For example, an empty user group ties with kMine at "02" and is then ordered by label.
QString CTreeGroup::SortKey() const {
    const QString& key = Key();
    if (key == FixedKey::kMine)
        return QStringLiteral("02");
    if (key == FixedKey::kTheirs)
        return QStringLiteral("03");
    if (key == FixedKey::kWaiting)
        return QStringLiteral("04");
    if (m_countSuffix.isEmpty())
        return QStringLiteral("02");
    if (key == FixedKey::kOffline)
        return QStringLiteral("03");
    return QStringLiteral("01");
}

QString CTreeGroup::Label(int maxChars) const {
    if (maxChars < 0)
        return m_name + m_countSuffix;
    return m_name.left(maxChars) + m_countSuffix;
}

int CTreeGroup::Image(bool expanded) const {
    return expanded ? 0 : 1;
}

// Fixed groups take no drops. Others take an item that stands under some other group, but neither
// a top-level row nor one of their own children.
bool CTreeGroup::CanAcceptDrop(const CTreeItem& dragged) const {
    if (IsFixedGroupKey(Key()))
        return false;
    return dragged.Parent() != nullptr && dragged.Parent() != this;
}

void CTreeGroup::UpdateCount() {
    m_countSuffix = m_children.empty()
                        ? QString()
                        : QStringLiteral(" (") + QString::number(ChildCount()) + QLatin1Char(')');
}

void CTreeGroup::FillContextMenu(QMenu& menu) {
    AddCommand(menu, QStringLiteral("그룹 이름 바꾸기(&R)"), TreeCommand::kRenameGroup);
    AddCommand(menu, QStringLiteral("그룹 삭제(&D)"), TreeCommand::kDeleteGroup);
    menu.addSeparator();
    AddCommand(menu, QStringLiteral("그룹 추가(&A)"), TreeCommand::kAddGroup);
    AddCommand(menu, QStringLiteral("대화 상대 추가(&F)"), TreeCommand::kAddContact);
    menu.addSeparator();
    AddCommand(menu, QStringLiteral("그룹 채팅"), TreeCommand::kChat);
}

bool CTreeGroup::BeginLabelEdit(QString& text) {
    // Group 0 is the server's default group, which cannot be renamed.
    if (m_fixed || GroupId() == QLatin1String("0"))
        return false;
    text = m_name;
    return true;
}

// Empty or unchanged text is ignored. The rename goes to the host's list commands, and m_name is
// not changed here.
void CTreeGroup::EndLabelEdit(const QString& text) {
    if (text.isEmpty() || text == m_name)
        return;
    if (ContactTreeHost* host = Host())
        host->TreeListCommands().RenameGroup(GroupId(), text);
}

void CTreeGroup::OnDropFiles(const QStringList& paths) {
    for (const QString& path : paths)
        DebugTrace(path + QLatin1Char('\n'));
}

void CTreeGroup::OnExpandChanged() {
    if (ContactTreeHost* host = Host())
        host->OnGroupExpandChanged(Key());
}

}  // namespace quillon
