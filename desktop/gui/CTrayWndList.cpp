/*
 * Keeps the pop-ups on screen: m_owned holds every item from Show until it is destroyed, and
 * m_items holds only those still occupying a slot. Place and Remove change m_items under m_lock
 * and then call OnItemState outside it. An item's last step calls Finished, which queues Destroy.
 * The destructor detaches the surviving items before freeing them.
 */
#include "desktop/gui/CTrayWndList.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

#include "desktop/gui/CTrayWndItem.h"

namespace quillon {

namespace {

QRect PrimaryWorkArea() {
    if (QScreen* screen = QGuiApplication::primaryScreen())
        return screen->availableGeometry();
    // With no primary screen, placement falls back to a 1024 by 768 area.
    return QRect(0, 0, 1024, 768);
}

}  // namespace

CTrayWndList::CTrayWndList() : m_workArea(PrimaryWorkArea) {}

CTrayWndList::~CTrayWndList() {
    {
        std::lock_guard lock(m_lock);
        m_items.clear();
    }
    // Each item is detached before it is freed, so its destructor does not call Remove on this
    // list while the list is being destroyed.
    for (auto& item : m_owned)
        item->Detach();
    m_owned.clear();
}

void CTrayWndList::Configure(bool fromBottom, int width, int height) {
    std::lock_guard lock(m_lock);
    m_layout = {fromBottom, width, height};
}

CTrayWndItem* CTrayWndList::Show(std::unique_ptr<CTrayWndItem> item) {
    return Show(std::move(item), 0, 0, true, false);
}

CTrayWndItem* CTrayWndList::Show(std::unique_ptr<CTrayWndItem> item, int horizontalSlide,
                                 int verticalSlide, bool layered, bool framed) {
    if (!item)
        return nullptr;
    CTrayWndItem* shown = item.get();
    // The list takes ownership before the item is shown, so an item that finishes or is clicked
    // always has an owner to destroy it.
    m_owned.push_back(std::move(item));
    shown->Show(this, horizontalSlide, verticalSlide, layered, framed);
    return shown;
}

void CTrayWndList::Place(CTrayWndItem& item, QRect& rect, int& slot) {
    // The work-area callback runs before the lock is taken, so it may call back into the list
    // without deadlocking.
    const QRect workArea = m_workArea ? m_workArea() : PrimaryWorkArea();
    {
        std::lock_guard lock(m_lock);
        std::vector<int> used;
        used.reserve(m_items.size());
        // The slots of placed items only; an item that was clicked away has already left m_items,
        // so its slot can be reused at once.
        for (const CTrayWndItem* placed : m_items)
            used.push_back(placed->Slot());
        slot = FirstFreeSlot(used);
        rect = PopupSlotRect(slot, workArea, m_layout);
        item.SetSlot(slot);
        m_items.push_back(&item);
    }
    // Told outside the lock, so that a subclass may place or remove in turn.
    OnItemState(item, kPlaced);
}

void CTrayWndList::Remove(CTrayWndItem& item) {
    {
        std::lock_guard lock(m_lock);
        const auto found = std::find(m_items.begin(), m_items.end(), &item);
        // An item that is not placed is ignored, so a click followed by the final step reports
        // removal once.
        if (found == m_items.end())
            return;
        m_items.erase(found);
    }
    OnItemState(item, kRemoved);
}

std::vector<CTrayWndItem*> CTrayWndList::Items() const {
    std::lock_guard lock(m_lock);
    // A copy, so callers can iterate it without holding the lock.
    return m_items;
}

void CTrayWndList::Finished(CTrayWndItem& item) {
    // The item is inside its own step: it goes once that has returned.
    QMetaObject::invokeMethod(
        this, [this, target = &item] { Destroy(target); }, Qt::QueuedConnection);
}

void CTrayWndList::Destroy(CTrayWndItem* item) {
    const auto found = std::find_if(m_owned.begin(), m_owned.end(),
                                    [item](const auto& owned) { return owned.get() == item; });
    // An item already freed, or never owned here, is ignored.
    if (found == m_owned.end())
        return;
    // Moved out and erased first, so the item's destructor runs with m_owned already updated, even
    // if it calls back into the list.
    std::unique_ptr<CTrayWndItem> gone = std::move(*found);
    m_owned.erase(found);
}

}  // namespace quillon
