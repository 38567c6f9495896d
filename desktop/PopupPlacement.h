#pragma once

#include <QRect>
#include <QSize>
#include <vector>

namespace quillon {

// Where pop-ups go: slot 0 in the bottom-right corner of the work area, the
// next ones stacked upwards (or downwards from the top when not from the
// bottom), and a full column continuing in a new column to its left.
struct PopupSlotLayout {
    bool fromBottom = true;
    int width = 170;
    int height = 120;
};

// The smallest slot number that no placed pop-up uses.
int FirstFreeSlot(const std::vector<int>& used);

// How many pop-ups one column holds; at least one, so a work area lower than
// a pop-up still gets a column.
int PopupRows(const QRect& workArea, int itemHeight);

// The rectangle of a slot inside the work area, measured from its right and
// bottom edges (a taskbar on the left or at the top shifts the stack with them).
QRect PopupSlotRect(int slot, const QRect& workArea, const PopupSlotLayout& layout);

}  // namespace quillon
