#pragma once

#include "contacts/ContactRecord.h"
#include "contacts/gui/CTreeItem.h"

namespace quillon {

// A contact under one group: a contact in several groups has one item in each.
// The record belongs to the contact model and outlives the item.
class CTreeFriend final : public CTreeItem {
  public:
    CTreeFriend(CContactTree& tree, const QString& key, CTreeGroup* parent,
                const ContactRecord& record);

    const ContactRecord& Record() const { return m_record; }

    QString ClassName() const override;
    QString SortKey() const override;
    // "<display name> (<status label>)", or the display name alone for a
    // status without a label; shortened, the name is cut and "..." follows it.
    QString Label(int maxChars = -1) const override;
    int Image(bool expanded) const override;
    bool IsBold() const override;
    bool CanDrag() const override;
    void DropOn(CTreeItem& target, Qt::KeyboardModifiers modifiers) override;
    void FillContextMenu(QMenu& menu) override;
    void OnKey(int key) override;
    bool BeginLabelEdit(QString& text) override;
    void EndLabelEdit(const QString& text) override;
    void OnDropFiles(const QStringList& paths) override;

  private:
    const ContactRecord& m_record;
};

}  // namespace quillon
