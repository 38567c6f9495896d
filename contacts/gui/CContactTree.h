#pragma once

#include <QFont>
#include <QList>
#include <QPixmap>
#include <QStringList>
#include <QTreeView>
#include <array>
#include <memory>

#include "contacts/ContactTreeSink.h"
#include "contacts/gui/NameCollator.h"
#include "resources/Art.h"

class QMimeData;

namespace quillon {

class CTreeFriend;
class CTreeGroup;
class CTreeItem;
class ContactTreeDelegate;
class ContactTreeHost;
class ContactTreeModel;

// The main window's contact list: the groups and contacts that the contact
// model places through ContactTreeSink, shown without lines or root
// decorations. A left click opens or closes a group; Enter and a double click
// open the item (command 32824); right click shows the item's menu; contacts
// are dragged between groups; labels are edited in place. What the user asks
// for goes to the host. Created hidden: the main window shows it once the
// list has arrived.
class CContactTree final : public QTreeView, public ContactTreeSink {
    Q_OBJECT

  public:
    explicit CContactTree(QWidget* parent = nullptr);
    ~CContactTree() override;

    void SetHost(ContactTreeHost* host) { m_host = host; }
    ContactTreeHost* Host() const { return m_host; }

    // ContactTreeSink
    void InsertGroup(const QString& key, const QString& label, bool fixed, bool expanded) override;
    void InsertContact(const QString& key, const QString& parentKey,
                       const ContactRecord& record) override;
    void RenameGroup(const QString& key, const QString& label) override;
    void Update(const QString& key) override;
    void Delete(const QString& key) override;
    void DeleteAll() override;
    bool Exists(const QString& key) const override;

    // Null when nothing is selected.
    CTreeItem* SelectedItem() const;
    CTreeItem* Find(const QString& key) const;
    // Commands 32784 and 32841: edits the selected item's label in place when
    // the item allows it.
    void EditSelectedLabel();
    // Ids of the user's groups that are open, in display order (for EXPAND).
    QStringList ExpandedUserGroupIds() const;
    // The contacts under `group`, in display order.
    QList<CTreeFriend*> Children(const CTreeGroup& group) const;
    // Groups and contacts.
    int ItemCount() const;
    // The top-level items, in display order.
    QList<CTreeItem*> TopLevelItems() const;

    // Opens or closes a group as the user's click does (reported to the host
    // when `byUser`).
    void SetGroupExpanded(CTreeGroup& group, bool expanded, bool byUser);
    // The label as the tree draws it now, fitted to the width it has.
    QString DisplayedLabel(const CTreeItem& item) const;
    // The group highlighted as the target of a contact being dragged.
    CTreeItem* DropHighlight() const;
    // What a drag of `item` carries: its key, marked as coming from this tree
    // of this process, so that nothing else is taken for one of its contacts.
    std::unique_ptr<QMimeData> MakeDragData(const CTreeItem& item) const;

    // For the items, the model and the delegate.
    CTreeItem* ItemOf(const QModelIndex& index) const;
    QModelIndex IndexOf(const CTreeItem& item) const;
    const NameCollator& Collator() const { return m_collator; }
    // NAME_TYPE as read by the last DeleteAll() or InsertGroup(): a change of
    // display mode always rebuilds the tree, so the labels of one build agree.
    int NameMode() const { return m_nameMode; }
    QPixmap ImageAt(int index) const;
    const QFont& BoldFont() const { return m_boldFont; }
    const QString& LabelEditText() const { return m_editText; }
    void FinishLabelEdit(const QString& text);

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    // Before every change of the items; see ContactTreeModel::BeginBatch().
    void Changing();
    // The view catches up with a batch of changes, if one is open.
    void EndBatch();
    void OnExpansion(const QModelIndex& index, bool expanded);
    void SetDropHighlight(const CTreeItem* item);
    // The contact that a drag from this tree carries; null for anything else.
    CTreeItem* DraggedItem(const QDropEvent& event) const;
    QByteArray DragOrigin() const;
    void ReadNameMode();

    ContactTreeModel* m_model;
    ContactTreeDelegate* m_delegate;
    ContactTreeHost* m_host = nullptr;
    NameCollator m_collator;
    int m_nameMode = 0;
    mutable std::array<QPixmap, kTreeImageCount> m_images;
    QFont m_boldFont;
    bool m_userExpanding = false;
    QString m_dropHighlightKey;
    QString m_editKey;
    QString m_editText;
};

}  // namespace quillon
