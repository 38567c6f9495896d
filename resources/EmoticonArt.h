#pragma once

#include <QPixmap>

namespace quillon {

// The size of an emoticon picture in the conversation panes.
constexpr int kEmoticonSize = 19;

// The picture of emoticon cell `cell` (0 to 149, see CEmoticonTable) drawn at
// `size` pixels square, on a transparent background: faces with their
// expressions for the smileys, small drawn objects for the rest. Null for an
// empty cell, an index outside 0 to 149 or a size below 1. Each picture is
// drawn once per cell and size and then kept; the copy returned is cheap.
QPixmap EmoticonPixmap(int cell, int size = kEmoticonSize);

}  // namespace quillon
