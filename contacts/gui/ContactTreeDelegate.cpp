/*
 * Paints each row with the text its item fits to the available width, and draws the tree's drop
 * target as selected. In-place editing runs through a frameless line edit, which is filled once
 * from the tree's edit text; the edited text goes back to the tree.
 */
#include "contacts/gui/ContactTreeDelegate.h"

#include <QApplication>
#include <QLineEdit>
#include <QPainter>

#include "contacts/gui/CContactTree.h"
#include "contacts/gui/CTreeItem.h"

namespace quillon {

namespace {

// Set on an editor once it holds the text the item gave it, so that a redraw
// of the row while the user types does not put that text back.
const char kFilled[] = "quillonFilled";

}  // namespace

ContactTreeDelegate::ContactTreeDelegate(CContactTree& tree)
    : QStyledItemDelegate(&tree), m_tree(tree) {}

QString ContactTreeDelegate::Fit(const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    CTreeItem* item = m_tree.ItemOf(index);
    if (!item)
        return option.text;
    const QWidget* widget = option.widget;
    const QStyle* style = widget ? widget->style() : QApplication::style();
    const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &option, widget);
    // The style keeps this margin on either side of an item's text.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    // The text rect may run past the viewport, so its right edge is clamped to the tree's visible
    // width. For example, text from x 40 to 239 in a viewport 200 wide, with a margin of 3, leaves
    // 199 - 40 + 1 - 6 = 154 pixels.
    const int right = std::min(textRect.right(), m_tree.viewport()->width() - 1);
    const int width = right - textRect.left() + 1 - 2 * margin;
    return item->FittedLabel(QFontMetrics(option.font), width);
}

QString ContactTreeDelegate::FittedText(const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const {
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    return Fit(opt, index);
}

void ContactTreeDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    opt.text = Fit(opt, index);
    // The item has already fitted the text, so the style must not elide it a second time.
    opt.textElideMode = Qt::ElideNone;
    const CTreeItem* item = m_tree.ItemOf(index);
    // Marking the drop target as selected highlights it while something is dragged over it.
    if (item && item == m_tree.DropHighlight())
        opt.state |= QStyle::State_Selected;
    const QWidget* widget = opt.widget;
    const QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
}

QWidget* ContactTreeDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                           const QModelIndex&) const {
    auto* editor = new QLineEdit(parent);
    editor->setFrame(false);
    return editor;
}

void ContactTreeDelegate::setEditorData(QWidget* editor, const QModelIndex&) const {
    auto* line = qobject_cast<QLineEdit*>(editor);
    if (!line || line->property(kFilled).toBool())
        return;
    line->setText(m_tree.LabelEditText());
    // Selecting all of the text lets the first keystroke replace it.
    line->selectAll();
    line->setProperty(kFilled, true);
}

void ContactTreeDelegate::setModelData(QWidget* editor, QAbstractItemModel*,
                                       const QModelIndex&) const {
    // The tree, not the model, takes the edited text.
    if (auto* line = qobject_cast<QLineEdit*>(editor))
        m_tree.FinishLabelEdit(line->text());
}

}  // namespace quillon
