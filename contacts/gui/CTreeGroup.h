#pragma once

#include "contacts/gui/CTreeItem.h"
#include "contacts/gui/ChildRows.h"

namespace quillon {

class ContactTreeModel;

// A group of the tree: one of the user's groups (key = its id) or one the
// program makes itself ("ONLINE", "LST_FL" ...; key = that fixed key).
class CTreeGroup final : public CTreeItem {
  public:
    CTreeGroup(CContactTree& tree, const QString& key, QString name, bool fixed);

    const QString& GroupId() const { return Key(); }
    const QString& Name() const { return m_name; }
    bool IsFixed() const { return m_fixed; }
    bool IsExpanded() const { return m_expanded; }
    // " (n)" with the number of children, empty without any.
    const QString& CountSuffix() const { return m_countSuffix; }
    int ChildCount() const { return m_children.size(); }

    QString ClassName() const override;
    CTreeGroup* AsGroup() override { return this; }
    QString SortKey() const override;
    QString Label(int maxChars = -1) const override;
    int Image(bool expanded) const override;
    bool CanAcceptDrop(const CTreeItem& dragged) const override;
    void UpdateCount() override;
    void FillContextMenu(QMenu& menu) override;
    bool BeginLabelEdit(QString& text) override;
    void EndLabelEdit(const QString& text) override;
    void OnDropFiles(const QStringList& paths) override;
    void OnExpandChanged() override;

  private:
    friend class ContactTreeModel;
    friend class CContactTree;

    QString m_countSuffix;
    QString m_name;
    bool m_fixed;
    bool m_expanded = false;
    // In display order; the model owns the items.
    ChildRows m_children{&CTreeItem::Before, &CTreeItem::OrderHeads};
};

}  // namespace quillon
