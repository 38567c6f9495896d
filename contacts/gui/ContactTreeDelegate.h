#pragma once

#include <QStyledItemDelegate>

namespace quillon {

class CContactTree;

// Draws the contact tree's rows with their labels fitted to the room left
// between the item's text and the right edge of the tree, and hosts in-place
// label editing, which the items decide on.
class ContactTreeDelegate final : public QStyledItemDelegate {
  public:
    explicit ContactTreeDelegate(CContactTree& tree);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;

    // The label as drawn in `option` (the view's option for the row, with
    // its rect).
    QString FittedText(const QStyleOptionViewItem& option, const QModelIndex& index) const;

  private:
    // `option` already set up for the index.
    QString Fit(const QStyleOptionViewItem& option, const QModelIndex& index) const;

    CContactTree& m_tree;
};

}  // namespace quillon
