/*
 * Gives a tree row its default behaviour and the sort data its siblings are ordered by.
 * RefreshSortData() copies the label and sort key, and Compare() and OrderHeads() read that copy.
 * The collation key and the fitted label are cached from it until the label changes.
 */
#include "contacts/gui/CTreeItem.h"

#include <QFontMetrics>

#include "contacts/gui/CContactTree.h"

namespace quillon {

CTreeItem::CTreeItem(CContactTree& tree, QString key, CTreeGroup* parent)
    : m_tree(tree), m_key(std::move(key)), m_parent(parent) {}

CTreeItem::~CTreeItem() = default;

ContactTreeHost* CTreeItem::Host() const {
    return m_tree.Host();
}

QString CTreeItem::ClassName() const {
    return QStringLiteral("CTreeItem");
}

QString CTreeItem::SortKey() const {
    return QString();
}

QString CTreeItem::Label(int) const {
    return m_key;
}

int CTreeItem::Image(bool) const {
    return 0;
}

bool CTreeItem::IsBold() const {
    return false;
}

QString CTreeItem::Tooltip() const {
    return Label();
}

bool CTreeItem::CanDrag() const {
    return false;
}

bool CTreeItem::CanAcceptDrop(const CTreeItem&) const {
    return false;
}

void CTreeItem::DropOn(CTreeItem&, Qt::KeyboardModifiers) {}

void CTreeItem::UpdateCount() {}

void CTreeItem::FillContextMenu(QMenu&) {}

void CTreeItem::OnKey(int) {}

bool CTreeItem::BeginLabelEdit(QString&) {
    return false;
}

void CTreeItem::EndLabelEdit(const QString&) {}

void CTreeItem::OnDropFiles(const QStringList&) {}

void CTreeItem::OnExpandChanged() {}

void CTreeItem::RefreshSortData() {
    QString label = Label();
    m_sortKey = SortKey();
    m_sortHead = 0;
    // Each of the first four UTF-16 units takes 16 bits, and shorter keys are padded with zeros,
    // so "02" packs to 0x0030003200000000. The packed number stands for the whole key only when
    // nothing was cut off and no zero unit inside the key could be mistaken for padding.
    m_sortHeadWhole = m_sortKey.size() <= 4 && !m_sortKey.contains(QChar(0));
    for (int i = 0; i < 4; ++i)
        m_sortHead = (m_sortHead << 16) | (i < m_sortKey.size() ? m_sortKey.at(i).unicode() : 0u);
    // A new label invalidates the collation key and the remembered fitted text; an unchanged label
    // keeps both.
    if (label != m_label) {
        m_label = std::move(label);
        m_hasCollationKey = false;
        m_fitWidth = -1;
    }
}

const NameKey& CTreeItem::CollationKey() const {
    if (!m_hasCollationKey) {
        m_collationKey = m_tree.Collator().Key(m_label);
        m_hasCollationKey = true;
    }
    return m_collationKey;
}

int CTreeItem::Compare(const CTreeItem& other) const {
    // Sort keys are two digits, where collation and code order agree.
    if (m_sortHeadWhole && other.m_sortHeadWhole) {
        if (m_sortHead != other.m_sortHead)
            return m_sortHead < other.m_sortHead ? -1 : 1;
    } else if (const int bySortKey = m_sortKey.compare(other.m_sortKey)) {
        return bySortKey;
    }
    if (const int byLabel = CollationKey().Compare(other.CollationKey()))
        return byLabel;
    return m_key.compare(other.m_key);
}

bool CTreeItem::OrderHeads(const CTreeItem* item, quint64& sortHead, quint64& nameHead) {
    sortHead = item->m_sortHead;
    nameHead = item->CollationKey().Head();
    return item->m_sortHeadWhole;
}

const QString& CTreeItem::FittedLabel(const QFontMetrics& metrics, int width) {
    if (width == m_fitWidth)
        return m_fitText;
    m_fitWidth = width;
    if (metrics.horizontalAdvance(m_label) <= width) {
        m_fitText = m_label;
        return m_fitText;
    }
    // The widest shortened form that fits, by halving: a longer cut is never
    // narrower. The shortest form stands when nothing fits.
    int low = 1;
    int high = int(m_label.size());
    int best = 1;
    // For example, take a label of 10 units where Label(6) fits and Label(7) does not: mid 5 fits,
    // 8 does not, 6 fits and 7 does not, leaving best at 6.
    while (low <= high) {
        const int mid = low + (high - low) / 2;
        if (metrics.horizontalAdvance(Label(mid)) <= width) {
            best = mid;
            low = mid + 1;
        } else {
            high = mid - 1;
        }
    }
    m_fitText = Label(best);
    return m_fitText;
}

}  // namespace quillon
