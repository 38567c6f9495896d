#pragma once

#include <QPixmap>
#include <functional>

class QPainter;

namespace quillon {

// The device pixel ratio a picture is drawn for when its caller names none
// (`dpr` 0 or below): the highest of the screens', so that no screen shows it
// enlarged; 1 without screens. A named ratio is kept as given.
qreal PictureRatio(qreal dpr = 0);

// A picture `size` logical pixels square, drawn for `dpr` (see PictureRatio)
// on a transparent background and marked with that ratio: `draw` paints in
// logical pixels on a canvas of size x dpr device pixels (rounded up), so
// every device pixel is drawn and none is a copy of its neighbour. Null when
// `size` is below 1 or `draw` answers false.
QPixmap DrawPicture(int size, qreal dpr, const std::function<bool(QPainter&)>& draw);

// The ratio as part of a cache key: hundredths, so 1, 1.25, 1.5 and 2 each
// keep their own pictures.
quint32 RatioKey(qreal dpr);

}  // namespace quillon
