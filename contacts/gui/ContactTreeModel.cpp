/*
 * Presents the tree items as a Qt item model. It owns every item in a map by key, keeps each
 * parent's children in a ChildRows in display order, and gives each index its item as the internal
 * pointer. Insert(), Refresh() and Remove() keep that order and signal the views. Between
 * BeginBatch() and EndBatch() the views are reset once, changes send no row signals, and new items
 * stay unsorted until their rows are read.
 */
#include "contacts/gui/ContactTreeModel.h"

#include <QMimeData>
#include <algorithm>

#include "contacts/StatusLabel.h"
#include "contacts/gui/CContactTree.h"
#include "contacts/gui/CTreeFriend.h"
#include "contacts/gui/CTreeGroup.h"

namespace quillon {

const QString ContactTreeModel::kContactMimeType =
    QStringLiteral("application/x-quillon-contact-item");

ContactTreeModel::ContactTreeModel(CContactTree& tree) : QAbstractItemModel(&tree), m_tree(tree) {
    // Sized for a large list, so that it grows without rehashing at sign-in.
    m_items.reserve(4096);
}

ContactTreeModel::~ContactTreeModel() = default;

QModelIndex ContactTreeModel::index(int row, int column, const QModelIndex& parent) const {
    // Only column 0 exists, and a parent that is not a group has no rows.
    if (column != 0 || row < 0)
        return {};
    const CTreeGroup* group = nullptr;
    if (parent.isValid()) {
        group = AsGroupOrNull(ItemOf(parent));
        if (!group)
            return {};
    }
    const ChildRows& children = ChildrenOf(group);
    if (row >= children.size())
        return {};
    return createIndex(row, 0, children.at(row));
}

QModelIndex ContactTreeModel::parent(const QModelIndex& child) const {
    const CTreeItem* item = ItemOf(child);
    if (!item || !item->Parent())
        return {};
    // A group is constructed with no parent, so the parent index found here is always a top-level
    // row.
    return IndexOf(*item->Parent());
}

int ContactTreeModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid())
        return m_top.size();
    if (parent.column() != 0)
        return 0;
    const auto* group = AsGroupOrNull(ItemOf(parent));
    return group ? group->ChildCount() : 0;
}

int ContactTreeModel::columnCount(const QModelIndex&) const {
    return 1;
}

namespace {

QString AccessibleStatus(const ContactRecord& record) {
    QString text = record.status == Presence::kOnline    ? QStringLiteral("온라인")
                   : record.status == Presence::kOffline ? QStringLiteral("오프라인")
                                                         : StatusLabel(record.status);
    if (record.lists & kListBL)
        text += QStringLiteral(", 차단됨");
    return text;
}

}  // namespace

QVariant ContactTreeModel::data(const QModelIndex& index, int role) const {
    const CTreeItem* item = ItemOf(index);
    if (!item)
        return {};
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            return item->ShownLabel();
        case Qt::DecorationRole: {
            const auto* group = AsGroupOrNull(item);
            // Groups report whether they are expanded so their image can differ; other items
            // always pass false.
            return m_tree.ImageAt(item->Image(group && group->IsExpanded()));
        }
        case Qt::FontRole:
            return item->IsBold() ? QVariant(m_tree.BoldFont()) : QVariant();
        case Qt::ToolTipRole:
            return item->Tooltip().left(CTreeItem::kTooltipChars);
        case Qt::AccessibleTextRole:
            // The whole label, however narrow the tree.
            return item->Label();
        case Qt::AccessibleDescriptionRole:
            // A contact's status is an icon to the eye; a screen reader says it.
            if (const auto* contact = dynamic_cast<const CTreeFriend*>(item))
                return AccessibleStatus(contact->Record());
            return {};
        default:
            return {};
    }
}

Qt::ItemFlags ContactTreeModel::flags(const QModelIndex& index) const {
    const CTreeItem* item = ItemOf(index);
    if (!item)
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
    if (item->CanDrag())
        flags |= Qt::ItemIsDragEnabled;
    // Only groups take drops. Every other row is marked as never having children, so the view
    // draws no expander for it.
    if (AsGroupOrNull(item))
        flags |= Qt::ItemIsDropEnabled;
    else
        flags |= Qt::ItemNeverHasChildren;
    return flags;
}

QStringList ContactTreeModel::mimeTypes() const {
    return {kContactMimeType, QStringLiteral("text/uri-list")};
}

Qt::DropActions ContactTreeModel::supportedDropActions() const {
    return Qt::MoveAction | Qt::CopyAction | Qt::LinkAction;
}

bool ContactTreeModel::canDropMimeData(const QMimeData* data, Qt::DropAction, int, int,
                                       const QModelIndex&) const {
    // Any target is accepted here, as long as the data is a dragged item or a list of URLs.
    return data && (data->hasFormat(kContactMimeType) || data->hasUrls());
}

CTreeItem* ContactTreeModel::Find(const QString& key) const {
    const auto it = m_items.find(key);
    return it == m_items.end() ? nullptr : it->second.get();
}

CTreeItem* ContactTreeModel::ItemOf(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != this)
        return nullptr;
    return static_cast<CTreeItem*>(index.internalPointer());
}

QModelIndex ContactTreeModel::IndexOf(const CTreeItem& item) const {
    const int row = RowOf(item);
    return row < 0 ? QModelIndex() : createIndex(row, 0, const_cast<CTreeItem*>(&item));
}

const ChildRows& ContactTreeModel::ChildrenOf(const CTreeGroup* group) const {
    return group ? group->m_children : m_top;
}

ChildRows& ContactTreeModel::Siblings(const CTreeItem& item) {
    return item.Parent() ? item.Parent()->m_children : m_top;
}

int ContactTreeModel::RowOf(const CTreeItem& item) const {
    return ChildrenOf(item.Parent()).RowOf(&item);
}

bool ContactTreeModel::Insert(std::unique_ptr<CTreeItem> item) {
    CTreeItem* added = item.get();
    // On a duplicate key, the map is left as it is and try_emplace does not move from `item`. The
    // new item is then destroyed on return, and the one already listed stays.
    if (!m_items.try_emplace(added->Key(), std::move(item)).second)
        return false;
    // The sort data has to be current before LowerBound() places the item.
    added->RefreshSortData();
    ChildRows& siblings = Siblings(*added);
    CTreeGroup* parent = added->Parent();
    if (m_batch) {
        // No view follows: the rows are put in order when next asked for.
        siblings.Add(added);
    } else {
        const int row = siblings.LowerBound(added);
        beginInsertRows(parent ? IndexOf(*parent) : QModelIndex(), row, row);
        siblings.Insert(row, added);
        endInsertRows();
    }
    // The parent's count suffix changes its label and possibly its sort key, so the group may move
    // among the top rows.
    if (parent)
        CountChanged(parent);
    return true;
}

void ContactTreeModel::Refresh(CTreeItem& item) {
    ChildRows& siblings = Siblings(item);
    // The row is looked up before RefreshSortData(), while the item still sorts by the data it was
    // placed with.
    const int row = RowOf(item);
    if (row < 0)
        return;
    item.RefreshSortData();
    // The item is out of place when its previous neighbour no longer stands before it, or when it
    // no longer stands before its next neighbour.
    const bool before = row > 0 && !CTreeItem::Before(siblings.at(row - 1), &item);
    const bool after = row < siblings.size() - 1 && !CTreeItem::Before(&item, siblings.at(row + 1));
    if (before || after) {
        // Its new place is where it sorts among the others; the views are
        // told the move with the rows as they stand before it.
        siblings.Erase(row);
        const int to = siblings.LowerBound(&item);
        // Outside a batch, the item goes back to its old row, so that the move below can be
        // announced from the rows as they were.
        siblings.Insert(m_batch ? to : row, &item);
        if (!m_batch && to != row) {
            const QModelIndex parent = item.Parent() ? IndexOf(*item.Parent()) : QModelIndex();
            // Qt names the destination as the row, in the old list, before which the item goes;
            // when moving down, that is one past the final row. For example, moving from row 2 to
            // final row 5 gives destination 6.
            beginMoveRows(parent, row, row, parent, to > row ? to + 1 : to);
            siblings.Erase(row);
            siblings.Insert(to, &item);
            endMoveRows();
        }
    }
    Redraw(item);
}

void ContactTreeModel::Redraw(const CTreeItem& item) {
    if (m_batch)
        return;
    const QModelIndex index = IndexOf(item);
    if (index.isValid())
        emit dataChanged(index, index);
}

void ContactTreeModel::CountChanged(CTreeGroup* group) {
    group->UpdateCount();
    // UpdateCount() can change both the label and the sort key, and Refresh() takes up both. For
    // example, a user group gaining its first child moves from "02" to "01".
    Refresh(*group);
}

void ContactTreeModel::Remove(const QString& key) {
    const auto it = m_items.find(key);
    if (it == m_items.end())
        return;
    CTreeItem* item = it->second.get();
    ChildRows& siblings = Siblings(*item);
    // The row and parent are taken before the item leaves its siblings.
    const int row = RowOf(*item);
    CTreeGroup* parent = item->Parent();

    // Destroyed once the views have let go of them.
    std::vector<std::unique_ptr<CTreeItem>> doomed;
    if (!m_batch)
        beginRemoveRows(parent ? IndexOf(*parent) : QModelIndex(), row, row);
    siblings.Erase(row);
    if (auto* group = AsGroupOrNull(item)) {
        // Iterating settles the children first. Only the group's direct children are taken out of
        // the map.
        for (CTreeItem* child : group->m_children) {
            const auto childIt = m_items.find(child->Key());
            doomed.push_back(std::move(childIt->second));
            m_items.erase(childIt);
        }
        group->m_children.Clear();
    }
    doomed.push_back(std::move(it->second));
    m_items.erase(it);
    if (!m_batch)
        endRemoveRows();
    if (parent)
        CountChanged(parent);
}

void ContactTreeModel::RemoveAll() {
    if (!m_batch)
        beginResetModel();
    // The items stay alive until after endResetModel(), and clear() puts the moved-from map in a
    // known empty state. Every item, groups and contacts alike, is freed when `doomed` goes out of
    // scope.
    const auto doomed = std::move(m_items);
    m_items.clear();
    m_top.Clear();
    if (!m_batch)
        endResetModel();
}

void ContactTreeModel::BeginBatch() {
    if (m_batch)
        return;
    // This beginResetModel() and the endResetModel() in EndBatch() enclose the whole batch. A
    // second BeginBatch() while one is open does nothing, and EndBatch() without an open batch
    // returns false.
    beginResetModel();
    m_batch = true;
}

bool ContactTreeModel::EndBatch() {
    if (!m_batch)
        return false;
    m_batch = false;
    endResetModel();
    return true;
}

}  // namespace quillon
