/*
 * Shows the contact model's groups and contacts in a tree view: sink calls go to ContactTreeModel,
 * which takes ownership of the items. While the tree is explicitly hidden, those changes gather in
 * a model batch that ends when the tree is shown or a model index is needed, after which the view
 * reopens the groups whose stored state is open. Each CTreeGroup keeps its own open state, and
 * only openings the user caused are reported to it. Clicks, keys, menus and drags go to the item
 * under them or, as command numbers, to the host.
 */
#include "contacts/gui/CContactTree.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QUrl>

#include "contacts/DisplayName.h"
#include "contacts/gui/CTreeFriend.h"
#include "contacts/gui/CTreeGroup.h"
#include "contacts/gui/ContactTreeDelegate.h"
#include "contacts/gui/ContactTreeHost.h"
#include "contacts/gui/ContactTreeModel.h"
#include "contacts/gui/TreeCommandIds.h"

namespace quillon {

namespace {

// The user's locale decides the order of names; without one (the C locale)
// the program's own language does, so Korean names still sort in Hangul order
// and Latin ones without regard to case.
QLocale CollationLocale() {
    QLocale locale;
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::Korean, QLocale::SouthKorea);
    return locale;
}

}  // namespace

CContactTree::CContactTree(QWidget* parent)
    : QTreeView(parent),
      m_model(new ContactTreeModel(*this)),
      m_delegate(new ContactTreeDelegate(*this)),
      m_collator(CollationLocale()) {
    // The mode is read before any item exists, so the first build's labels use it.
    ReadNameMode();
    // A separate bold copy of the widget font lets bold rows be drawn; changeEvent keeps it in
    // step.
    m_boldFont = font();
    m_boldFont.setBold(true);

    setModel(m_model);
    setItemDelegate(m_delegate);
    setAccessibleName(QStringLiteral("대화 상대 목록"));
    setHeaderHidden(true);
    header()->setStretchLastSection(true);
    setRootIsDecorated(false);
    // Groups open and close on a click of their own (mousePressEvent).
    setItemsExpandable(false);
    setExpandsOnDoubleClick(false);
    setUniformRowHeights(true);
    setAnimated(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextElideMode(Qt::ElideNone);
    setIconSize(QSize(16, 16));
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Labels are edited only through the rename commands.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::StrongFocus);
    setDragEnabled(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    // The drop target is marked through DropHighlight() instead of Qt's indicator line.
    setDropIndicatorShown(false);
    setAutoScroll(true);

    // Both user clicks and setExpanded() calls emit these, so OnExpansion tells them apart by
    // m_userExpanding.
    connect(this, &QTreeView::expanded, this,
            [this](const QModelIndex& index) { OnExpansion(index, true); });
    connect(this, &QTreeView::collapsed, this,
            [this](const QModelIndex& index) { OnExpansion(index, false); });
    // Starting hidden makes every change before the first show go into one batch (see Changing).
    hide();
}

CContactTree::~CContactTree() = default;

void CContactTree::ReadNameMode() {
    m_nameMode = CurrentNameMode();
}

void CContactTree::Changing() {
    // Explicitly hidden (signed out, or the list still coming): no view needs
    // to follow each change.
    if (isHidden())
        m_model->BeginBatch();
}

void CContactTree::EndBatch() {
    // Returns early when no batch was open; otherwise each top-level group whose CTreeGroup is
    // marked open is opened in the view again.
    if (!m_model->EndBatch())
        return;
    // The reset made the view forget which groups are open.
    for (CTreeItem* item : m_model->ChildrenOf(nullptr)) {
        auto* group = AsGroupOrNull(item);
        if (group && group->IsExpanded())
            setExpanded(m_model->IndexOf(*group), true);
    }
}

void CContactTree::InsertGroup(const QString& key, const QString& label, bool fixed,
                               bool expanded) {
    // A key already present is ignored, so a repeated sink call adds nothing twice.
    if (Exists(key))
        return;
    Changing();
    ReadNameMode();
    auto group = std::make_unique<CTreeGroup>(*this, key, label, fixed);
    // The reference is taken before the unique_ptr moves into the model, which then owns the
    // group.
    CTreeGroup& added = *group;
    m_model->Insert(std::move(group));
    // Opened with byUser false, so the group is not told and its saved state is left as is.
    if (expanded)
        SetGroupExpanded(added, true, false);
}

void CContactTree::InsertContact(const QString& key, const QString& parentKey,
                                 const ContactRecord& record) {
    if (Exists(key))
        return;
    Changing();
    // A contact filed under a group the server never named stands at the top.
    auto* parent = AsGroupOrNull(Find(parentKey));
    m_model->Insert(std::make_unique<CTreeFriend>(*this, key, parent, record));
}

void CContactTree::RenameGroup(const QString& key, const QString& label) {
    auto* group = AsGroupOrNull(Find(key));
    if (!group)
        return;
    Changing();
    // The label is set on the group directly; the model only redraws the row.
    group->m_name = label;
    m_model->Refresh(*group);
}

void CContactTree::Update(const QString& key) {
    CTreeItem* item = Find(key);
    if (!item)
        return;
    Changing();
    m_model->Refresh(*item);
    // After any change to one of its items, the parent group's count is recomputed and redrawn.
    if (CTreeGroup* parent = item->Parent()) {
        parent->UpdateCount();
        m_model->Refresh(*parent);
    }
}

void CContactTree::Delete(const QString& key) {
    // An empty key means every item.
    if (key.isEmpty()) {
        DeleteAll();
        return;
    }
    if (!Exists(key))
        return;
    Changing();
    m_model->Remove(key);
}

void CContactTree::DeleteAll() {
    Changing();
    ReadNameMode();
    m_model->RemoveAll();
    m_dropHighlightKey.clear();
}

bool CContactTree::Exists(const QString& key) const {
    return m_model->Find(key) != nullptr;
}

CTreeItem* CContactTree::SelectedItem() const {
    // During an open batch the view has not caught up with the model, so its selection is not
    // read.
    if (m_model->InBatch())
        return nullptr;
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? nullptr : ItemOf(rows.first());
}

CTreeItem* CContactTree::Find(const QString& key) const {
    return m_model->Find(key);
}

void CContactTree::EditSelectedLabel() {
    // Ending the batch first makes the view's selection and the index used below match the model.
    EndBatch();
    CTreeItem* item = SelectedItem();
    if (!item)
        return;
    QString text;
    // The item may refuse; when it agrees, it sets the starting text.
    if (!item->BeginLabelEdit(text))
        return;
    // The key is kept rather than the pointer, since the item may be deleted while the editor is
    // open; m_editText is what LabelEditText() returns.
    m_editKey = item->Key();
    m_editText = text;
    const QModelIndex index = IndexOf(*item);
    scrollTo(index);
    edit(index);
}

void CContactTree::FinishLabelEdit(const QString& text) {
    // std::exchange clears the key, so a second call for the same edit finds no item.
    const QString key = std::exchange(m_editKey, QString());
    if (CTreeItem* item = Find(key))
        item->EndLabelEdit(text);
    viewport()->update();
}

QStringList CContactTree::ExpandedUserGroupIds() const {
    QStringList ids;
    // Only top-level groups are looked at, and fixed groups are left out.
    for (const CTreeItem* item : m_model->ChildrenOf(nullptr)) {
        const auto* group = AsGroupOrNull(item);
        if (group && !group->IsFixed() && group->IsExpanded())
            ids.append(group->GroupId());
    }
    return ids;
}

QList<CTreeFriend*> CContactTree::Children(const CTreeGroup& group) const {
    QList<CTreeFriend*> friends;
    for (CTreeItem* item : m_model->ChildrenOf(&group))
        if (auto* contact = dynamic_cast<CTreeFriend*>(item))
            friends.append(contact);
    return friends;
}

int CContactTree::ItemCount() const {
    return m_model->Count();
}

QList<CTreeItem*> CContactTree::TopLevelItems() const {
    QList<CTreeItem*> items;
    for (CTreeItem* item : m_model->ChildrenOf(nullptr))
        items.append(item);
    return items;
}

void CContactTree::SetGroupExpanded(CTreeGroup& group, bool expanded, bool byUser) {
    // Asking for the state a group already has does nothing, so nothing is reported.
    if (group.IsExpanded() == expanded)
        return;
    if (m_model->InBatch()) {
        // Opened in the view when the batch ends.
        group.m_expanded = expanded;
        // setExpanded is not called during a batch, so OnExpansion never sees this change; the
        // user's change is reported here instead.
        if (byUser)
            group.OnExpandChanged();
        return;
    }
    // setExpanded emits expanded or collapsed, which are connected directly to OnExpansion and
    // handled before it returns, so m_userExpanding holds byUser for exactly that call and is
    // restored afterwards.
    const QScopedValueRollback<bool> guard(m_userExpanding, byUser);
    setExpanded(IndexOf(group), expanded);
}

void CContactTree::OnExpansion(const QModelIndex& index, bool expanded) {
    auto* group = AsGroupOrNull(ItemOf(index));
    // Rows that are not groups are ignored.
    if (!group)
        return;
    // The view's state is copied into the group, whichever side started the change.
    group->m_expanded = expanded;
    m_model->Redraw(*group);
    // Only the user's own opening and closing is reported: groups opened as
    // they arrive must not overwrite the saved state of those still to come.
    if (m_userExpanding)
        group->OnExpandChanged();
}

QString CContactTree::DisplayedLabel(const CTreeItem& item) const {
    if (m_model->InBatch())
        return item.ShownLabel();
    const QModelIndex index = IndexOf(item);
    const QRect rect = visualRect(index);
    // visualRect is invalid for a row the view does not lay out, such as one inside a closed
    // group; the whole label is returned then.
    if (!rect.isValid())
        return item.ShownLabel();
    // The option is filled as the view fills it for painting, with this row's rect, so the
    // delegate fits the text to the width it draws in.
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = rect;
    return m_delegate->FittedText(option, index);
}

CTreeItem* CContactTree::DropHighlight() const {
    // The highlight is kept as a key, so an item deleted during a drag reads back as null instead
    // of a stale pointer.
    return m_dropHighlightKey.isEmpty() ? nullptr : Find(m_dropHighlightKey);
}

CTreeItem* CContactTree::ItemOf(const QModelIndex& index) const {
    return m_model->ItemOf(index);
}

QModelIndex CContactTree::IndexOf(const CTreeItem& item) const {
    // An index of the view's model is one the view knows.
    const_cast<CContactTree*>(this)->EndBatch();
    return m_model->IndexOf(item);
}

QPixmap CContactTree::ImageAt(int index) const {
    // Drawn when first shown rather than at start, when the tree is hidden.
    QPixmap& image = m_images[qBound(0, index, kTreeImageCount - 1)];
    // Each pixmap is made on its first request and cached in the mutable array.
    if (image.isNull())
        image = TreeImage(qBound(0, index, kTreeImageCount - 1));
    return image;
}

void CContactTree::mousePressEvent(QMouseEvent* event) {
    QTreeView::mousePressEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    // After the base handles selection, a left press anywhere on a group row toggles the group,
    // and the change counts as the user's.
    if (auto* group = AsGroupOrNull(ItemOf(indexAt(event->position().toPoint()))))
        SetGroupExpanded(*group, !group->IsExpanded(), true);
}

void CContactTree::mouseDoubleClickEvent(QMouseEvent* event) {
    QTreeView::mouseDoubleClickEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    // A double click on any row acts like Enter on it.
    if (CTreeItem* item = ItemOf(indexAt(event->position().toPoint())))
        item->OnKey(kTreeKeyEnter);
}

void CContactTree::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // While a label is being edited, Enter and F2 fall through to the base, which serves the
    // editor.
    if (enter && state() != QAbstractItemView::EditingState) {
        if (CTreeItem* item = SelectedItem())
            item->OnKey(kTreeKeyEnter);
        // The key is accepted even with nothing selected, so Enter has no other effect.
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_F2 && state() != QAbstractItemView::EditingState) {
        EditSelectedLabel();
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

void CContactTree::contextMenuEvent(QContextMenuEvent* event) {
    // A menu opened from the keyboard is for the current row; one opened with the mouse is for the
    // row under the cursor.
    const QModelIndex index = event->reason() == QContextMenuEvent::Mouse
                                  ? indexAt(event->pos())
                                  : selectionModel()->currentIndex();
    CTreeItem* item = ItemOf(index);
    if (!item)
        return;
    // The row is made current before the menu shows, which in single selection also selects it.
    setCurrentIndex(index);
    QMenu menu(this);
    item->FillContextMenu(menu);
    const QList<QAction*> actions = menu.actions();
    for (QAction* action : actions) {
        // Actions without data give 0, like the disabled account line, and are not passed to the
        // host.
        const int command = action->data().toInt();
        if (command > 0 && m_host)
            m_host->UpdateCommandUi(command, *action);
    }
    const QPoint where = event->reason() == QContextMenuEvent::Mouse
                             ? event->globalPos()
                             : viewport()->mapToGlobal(visualRect(index).bottomLeft());
    const QAction* chosen = menu.exec(where);
    // The item may be gone by now; only the command is left to send.
    const int command = chosen ? chosen->data().toInt() : 0;
    if (command > 0 && m_host)
        m_host->OnTreeCommand(command);
}

void CContactTree::startDrag(Qt::DropActions) {
    // Qt's proposed actions are ignored; the current row is the one dragged.
    const CTreeItem* item = ItemOf(currentIndex());
    if (!item || !item->CanDrag())
        return;
    auto* drag = new QDrag(this);
    drag->setMimeData(MakeDragData(*item).release());
    drag->setPixmap(ImageAt(item->Image(false)));
    // The list changes only when the server echoes the requests: whatever
    // the drop did, nothing is removed here.
    drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
}

QByteArray CContactTree::DragOrigin() const {
    // For example, process 4321 and a tree at 0x7f10 give "4321:7f10:", and MakeDragData appends
    // the item key after it.
    return QByteArray::number(QCoreApplication::applicationPid()) + ':' +
           QByteArray::number(quintptr(this), 16) + ':';
}

std::unique_ptr<QMimeData> CContactTree::MakeDragData(const CTreeItem& item) const {
    auto data = std::make_unique<QMimeData>();
    data->setData(ContactTreeModel::kContactMimeType, DragOrigin() + item.Key().toUtf8());
    return data;
}

CTreeItem* CContactTree::DraggedItem(const QDropEvent& event) const {
    const QByteArray data = event.mimeData()->data(ContactTreeModel::kContactMimeType);
    const QByteArray origin = DragOrigin();
    // Data from another process or another tree fails this prefix test.
    if (!data.startsWith(origin))
        return nullptr;
    // A key whose item was removed after the drag began gives null.
    return Find(QString::fromUtf8(data.mid(origin.size())));
}

void CContactTree::dragEnterEvent(QDragEnterEvent* event) {
    QTreeView::dragEnterEvent(event);
    // This tree's own contacts and URLs such as files are accepted; anything else is refused on
    // entry.
    if (DraggedItem(*event) || event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void CContactTree::dragMoveEvent(QDragMoveEvent* event) {
    // The base scrolls when the cursor is near the top or bottom edge.
    QTreeView::dragMoveEvent(event);
    CTreeItem* target = ItemOf(indexAt(event->position().toPoint()));
    // URL drops from outside, carrying no contact data, are accepted over any row and never
    // highlight one.
    if (event->mimeData()->hasUrls() &&
        !event->mimeData()->hasFormat(ContactTreeModel::kContactMimeType)) {
        SetDropHighlight(nullptr);
        if (target)
            event->acceptProposedAction();
        else
            event->ignore();
        return;
    }
    const CTreeItem* dragged = DraggedItem(*event);
    // A contact drag is accepted only where the target item agrees to take it.
    const bool accepted = dragged && target && target->CanAcceptDrop(*dragged);
    SetDropHighlight(accepted ? target : nullptr);
    auto* group = AsGroupOrNull(target);
    // Hovering over a closed group that has contacts opens it, and the opening is reported as the
    // user's.
    if (group && !group->IsExpanded() && group->ChildCount() > 0)
        SetGroupExpanded(*group, true, true);
    if (accepted)
        event->acceptProposedAction();
    else
        event->ignore();
}

void CContactTree::dragLeaveEvent(QDragLeaveEvent* event) {
    QTreeView::dragLeaveEvent(event);
    SetDropHighlight(nullptr);
}

void CContactTree::dropEvent(QDropEvent* event) {
    // The base dropEvent is not called, so the auto-scroll and drag state it would reset are reset
    // here.
    stopAutoScroll();
    setState(QAbstractItemView::NoState);
    SetDropHighlight(nullptr);
    CTreeItem* target = ItemOf(indexAt(event->position().toPoint()));
    if (!target) {
        event->ignore();
        return;
    }
    const QMimeData* data = event->mimeData();
    // Contact data is checked before URLs.
    if (CTreeItem* dragged = DraggedItem(*event)) {
        if (!target->CanAcceptDrop(*dragged)) {
            event->ignore();
            return;
        }
        event->acceptProposedAction();
        dragged->DropOn(*target, event->modifiers());
        return;
    }
    if (data->hasUrls()) {
        QStringList paths;
        for (const QUrl& url : data->urls())
            paths.append(url.isLocalFile() ? url.toLocalFile() : url.toString());
        event->acceptProposedAction();
        target->OnDropFiles(paths);
        return;
    }
    event->ignore();
}

void CContactTree::SetDropHighlight(const CTreeItem* item) {
    const QString key = item ? item->Key() : QString();
    // dragMoveEvent calls this on every move, so the viewport repaints only when the highlighted
    // key changes.
    if (key == m_dropHighlightKey)
        return;
    m_dropHighlightKey = key;
    viewport()->update();
}

void CContactTree::showEvent(QShowEvent* event) {
    // The batch ends before the base show, so the first paint uses the complete list.
    EndBatch();
    QTreeView::showEvent(event);
}

void CContactTree::changeEvent(QEvent* event) {
    QTreeView::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // The bold copy follows font changes, so bold rows keep matching the rest.
        m_boldFont = font();
        m_boldFont.setBold(true);
    }
}

}  // namespace quillon
