/*
 * Computes pop-up slot numbers and their rectangles in a work area.
 */
#include "desktop/PopupPlacement.h"

#include <algorithm>

namespace quillon {

// Counts up from 0: used {0, 1, 3} gives 2.
int FirstFreeSlot(const std::vector<int>& used) {
    int slot = 0;
    while (std::find(used.begin(), used.end(), slot) != used.end())
        ++slot;
    return slot;
}

int PopupRows(const QRect& workArea, int itemHeight) {
    if (itemHeight <= 0)
        return 1;
    return std::max(1, workArea.height() / itemHeight);
}

// Work area 1920x1040 at the origin, 120 high: 8 rows, so slot 9 is column 1, row 1, at left 1580
// and top 800.
QRect PopupSlotRect(int slot, const QRect& workArea, const PopupSlotLayout& layout) {
    const int rows = PopupRows(workArea, layout.height);
    const int column = slot / rows;
    const int row = slot % rows;
    const int right = workArea.x() + workArea.width();
    const int bottom = workArea.y() + workArea.height();
    const int left = right - layout.width * (column + 1);
    const int top =
        layout.fromBottom ? bottom - layout.height * (row + 1) : workArea.y() + layout.height * row;
    return QRect(left, top, layout.width, layout.height);
}

}  // namespace quillon
