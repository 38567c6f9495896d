#pragma once

#include <QColor>
#include <QHash>
#include <QImage>
#include <QRect>

#include "resources/Contrast.h"

namespace quillon::test {

// Whether a picture is a smaller one blown up to twice its size: every pair
// of rows and columns starting at an even pixel holds one colour. A picture
// drawn for the ratio has edges that fall inside such blocks.
inline bool IsPixelDoubled(const QImage& picture) {
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    if (image.width() < 2 || image.height() < 2)
        return false;
    for (int y = 0; y + 1 < image.height(); y += 2)
        for (int x = 0; x + 1 < image.width(); x += 2) {
            const QRgb p = image.pixel(x, y);
            if (image.pixel(x + 1, y) != p || image.pixel(x, y + 1) != p ||
                image.pixel(x + 1, y + 1) != p)
                return false;
        }
    return true;
}

// The contrast of what is painted in `region`: its most common colour is the
// background, the pixel farthest from it the text (the core of a glyph's
// stroke carries the text's full colour).
inline double PaintedContrast(const QImage& picture, QRect region) {
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    region &= image.rect();
    QHash<QRgb, int> counts;
    for (int y = region.top(); y <= region.bottom(); ++y)
        for (int x = region.left(); x <= region.right(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    double best = 1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        best = std::max(best, ContrastRatio(QColor(background), QColor(it.key())));
    return best;
}

}  // namespace quillon::test
