#pragma once

#include <QAbstractItemModel>
#include <memory>
#include <unordered_map>

#include "contacts/gui/CTreeItem.h"
#include "contacts/gui/ChildRows.h"

namespace quillon {

class CContactTree;
class CTreeGroup;

// The contact tree's items as a Qt item model. It owns every item, finds them
// by key and keeps each parent's children in Compare order: an insert or a
// re-sort places one item by binary search into chunked rows instead of
// sorting again, so lists of tens of thousands of contacts stay quick.
class ContactTreeModel final : public QAbstractItemModel {
  public:
    explicit ContactTreeModel(CContactTree& tree);
    ~ContactTreeModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Contacts dragged inside the tree, and files from outside.
    QStringList mimeTypes() const override;
    Qt::DropActions supportedDropActions() const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;

    // What a contact dragged inside the tree carries: its item key.
    static const QString kContactMimeType;

    CTreeItem* Find(const QString& key) const;
    CTreeItem* ItemOf(const QModelIndex& index) const;
    QModelIndex IndexOf(const CTreeItem& item) const;
    // Children of `group`, or the top-level items for null, in display order.
    const ChildRows& ChildrenOf(const CTreeGroup* group) const;
    int Count() const { return int(m_items.size()); }

    // Places the item among its parent's children; false (and the item is
    // dropped) when its key is taken.
    bool Insert(std::unique_ptr<CTreeItem> item);
    // The item's label or sort place may have changed: re-sort and redraw it.
    void Refresh(CTreeItem& item);
    // Removes the item and its children.
    void Remove(const QString& key);
    void RemoveAll();
    // Redraws the item without moving it (its picture changed).
    void Redraw(const CTreeItem& item);

    // While no view shows the tree (a list download into the hidden tree),
    // the changes are made without telling the views row by row: they learn
    // of them as one reset at EndBatch(), which is true when a batch ended.
    // The items, their order and the lookups stay current throughout.
    void BeginBatch();
    bool EndBatch();
    bool InBatch() const { return m_batch; }

  private:
    ChildRows& Siblings(const CTreeItem& item);
    int RowOf(const CTreeItem& item) const;
    void CountChanged(CTreeGroup* group);

    CContactTree& m_tree;
    // Keys are looked up several times per contact placed: their hashes are
    // kept rather than worked out again for every entry of a bucket.
    struct KeyHash {
        std::size_t operator()(const QString& key) const { return qHash(key); }
    };
    std::unordered_map<QString, std::unique_ptr<CTreeItem>, KeyHash> m_items;
    ChildRows m_top{&CTreeItem::Before, &CTreeItem::OrderHeads};
    bool m_batch = false;
};

}  // namespace quillon
