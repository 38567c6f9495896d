#pragma once

#include <QPixmap>

namespace quillon {

// The size of an emoticon picture in the conversation panes.
constexpr int kEmoticonSize = 19;

// The picture of emoticon cell `cell` (0 to 149, see CEmoticonTable) drawn at
// `size` logical pixels square for the device pixel ratio `dpr` and marked with
// it (0: the highest of the screens', see PictureRatio), on a transparent
// background: faces with their expressions for the smileys, small drawn
// objects for the rest. Null for an empty cell, an index outside 0 to 149 or a
// size below 1. Each picture is drawn once per cell, size and ratio and then
// kept; the copy returned is cheap.
QPixmap EmoticonPixmap(int cell, int size = kEmoticonSize, qreal dpr = 0);

}  // namespace quillon
