#pragma once

#include <QObject>
#include <QRect>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "desktop/PopupPlacement.h"

namespace quillon {

class CTrayWndItem;

// The pop-ups on screen. It owns every item from Show until the item has run
// out its phases, places them in slots from the corner of the work area and
// frees a slot when its item is clicked away or gone. Placement and removal
// hold the list's lock.
class CTrayWndList : public QObject {
    Q_OBJECT

  public:
    enum ItemState : int { kPlaced = 0, kFullyShown = 1, kRemoved = 2 };
    using WorkArea = std::function<QRect()>;

    CTrayWndList();
    ~CTrayWndList() override;

    void Configure(bool fromBottom, int width, int height);
    const PopupSlotLayout& Layout() const { return m_layout; }
    // Where the work area is read; by default the primary screen's available area.
    void SetWorkArea(WorkArea workArea) { m_workArea = std::move(workArea); }

    // Takes the item and shows it: no slide, fading, no frame.
    CTrayWndItem* Show(std::unique_ptr<CTrayWndItem> item);
    CTrayWndItem* Show(std::unique_ptr<CTrayWndItem> item, int horizontalSlide, int verticalSlide,
                       bool layered, bool framed);

    // The item's rectangle and slot: the smallest free slot.
    void Place(CTrayWndItem& item, QRect& rect, int& slot);
    // Frees the item's slot (the item stays alive until it has run out).
    void Remove(CTrayWndItem& item);

    // Placed items, in order of placement.
    std::vector<CTrayWndItem*> Items() const;
    // Every item still alive, placed or running out after a click.
    int LiveCount() const { return static_cast<int>(m_owned.size()); }

    // An item reached a state: placed, fully shown or removed.
    virtual void OnItemState(CTrayWndItem& item, int state) {
        (void)item;
        (void)state;
    }

  private:
    friend class CTrayWndItem;
    // The item has run out its phases: it goes once its step has returned.
    void Finished(CTrayWndItem& item);
    void Destroy(CTrayWndItem* item);

    mutable std::mutex m_lock;
    PopupSlotLayout m_layout;
    WorkArea m_workArea;
    std::vector<CTrayWndItem*> m_items;
    std::vector<std::unique_ptr<CTrayWndItem>> m_owned;
};

}  // namespace quillon
