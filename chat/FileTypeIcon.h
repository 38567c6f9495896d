#pragma once

#include <QPixmap>
#include <QString>

namespace quillon {

// The picture of a file's type, found by its name alone (the file is not
// touched): the desktop theme's icon for the type, or, without a theme, a page
// of our own with the extension written on it. `size` logical pixels square,
// drawn for the device pixel ratio `dpr` (0: the highest of the screens').
QPixmap FileTypeIcon(const QString& fileName, int size = 16, qreal dpr = 0);

}  // namespace quillon
