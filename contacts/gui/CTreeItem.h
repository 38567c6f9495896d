#pragma once

#include <QString>
#include <QStringList>
#include <Qt>

#include "contacts/gui/NameCollator.h"

class QFontMetrics;
class QMenu;

namespace quillon {

class CContactTree;
class CTreeGroup;
class ContactTreeHost;

// One row of the contact tree. The item decides how it looks, where it sorts
// and what the user's clicks, keys, drags and edits on it do; the tree only
// forwards them. Items show model data and own none of it.
class CTreeItem {
  public:
    CTreeItem(CContactTree& tree, QString key, CTreeGroup* parent);
    virtual ~CTreeItem();

    CTreeItem(const CTreeItem&) = delete;
    CTreeItem& operator=(const CTreeItem&) = delete;

    const QString& Key() const { return m_key; }
    // The group it stands under; null at the top of the tree.
    CTreeGroup* Parent() const { return m_parent; }
    CContactTree& Tree() const { return m_tree; }
    // The main window the tree reports to; null when none is set.
    ContactTreeHost* Host() const;

    virtual QString ClassName() const;
    // This item as a group, or null; cheaper than a dynamic_cast on the paths
    // the view runs for every row.
    virtual CTreeGroup* AsGroup() { return nullptr; }
    const CTreeGroup* AsGroup() const { return const_cast<CTreeItem*>(this)->AsGroup(); }
    // Order among siblings, by the sort key and label of the last
    // RefreshSortData(): equal sort keys order by full label in the locale's
    // collation, otherwise the sort keys decide. Items that tie on both order
    // by key, so every item has exactly one place.
    int Compare(const CTreeItem& other) const;
    // Whether `a` stands before `b` among their siblings.
    static bool Before(const CTreeItem* a, const CTreeItem* b) { return a->Compare(*b) < 0; }
    // Two numbers that order items as Compare() does wherever they differ
    // (where they are equal, Compare() decides); false when the sort key is
    // too long to be held in a number.
    static bool OrderHeads(const CTreeItem* item, quint64& sortHead, quint64& nameHead);
    virtual QString SortKey() const;
    // The label; with `maxChars` >= 0 the shortened form that the tree shows
    // when the full label does not fit.
    virtual QString Label(int maxChars = -1) const;
    // Index into the tree's image list (TreeImage).
    virtual int Image(bool expanded) const;
    virtual bool IsBold() const;
    // The full label; the tree shows at most its first kTooltipChars.
    virtual QString Tooltip() const;
    virtual bool CanDrag() const;
    virtual bool CanAcceptDrop(const CTreeItem& dragged) const;
    // `dragged` was dropped on `target`; Ctrl in `modifiers` copies.
    virtual void DropOn(CTreeItem& target, Qt::KeyboardModifiers modifiers);
    virtual void UpdateCount();
    // Entries carry their command id as the action's data (none: no command).
    virtual void FillContextMenu(QMenu& menu);
    virtual void OnKey(int key);
    // Whether in-place editing may start; fills `text` with what to edit.
    virtual bool BeginLabelEdit(QString& text);
    virtual void EndLabelEdit(const QString& text);
    virtual void OnDropFiles(const QStringList& paths);
    virtual void OnExpandChanged();

    static constexpr int kTooltipChars = 79;

    // Takes the current label and sort key as what the item sorts and is
    // drawn by. Siblings are kept in order of these, so only the tree calls
    // it, when it re-sorts the item.
    void RefreshSortData();
    const QString& ShownLabel() const { return m_label; }

    // The label as shown in `width` pixels of `metrics`: the full label when
    // it fits, else the longest shortened form that fits (at least the
    // shortest one). Remembered for the last width.
    const QString& FittedLabel(const QFontMetrics& metrics, int width);

  private:
    const NameKey& CollationKey() const;

    CContactTree& m_tree;
    QString m_key;
    CTreeGroup* m_parent;

    QString m_label;
    QString m_sortKey;
    // A sort key of up to four units without a zero, packed so that the
    // numbers compare as the keys do (the keys in use are two digits).
    quint64 m_sortHead = 0;
    bool m_sortHeadWhole = false;
    // Made when first compared, from m_label.
    mutable NameKey m_collationKey;
    mutable bool m_hasCollationKey = false;
    int m_fitWidth = -1;
    QString m_fitText;
};

inline CTreeGroup* AsGroupOrNull(CTreeItem* item) {
    return item ? item->AsGroup() : nullptr;
}
inline const CTreeGroup* AsGroupOrNull(const CTreeItem* item) {
    return item ? item->AsGroup() : nullptr;
}

}  // namespace quillon
