#include <gtest/gtest.h>
#include <QImage>

#include "markup/Emoticons.h"
#include "resources/EmoticonArt.h"
#include "tests/support/PictureCheck.h"

using namespace quillon;

namespace {

QImage Pixels(const QPixmap& pixmap) {
    return pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
}

int Covered(const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += qAlpha(image.pixel(x, y)) >= 128;
    return n;
}

// Pixels that a viewer would see differ: a clear change of colour or cover.
int VisiblyDifferent(const QImage& a, const QImage& b) {
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            const int d =
                std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                          std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
            n += d > 64;
        }
    return n;
}

TEST(EmoticonArtTest, EveryCellWithACodeHasItsOwnPicture) {
    QList<int> cells;
    QList<QImage> images;
    for (int cell = 0; cell < CEmoticonTable::kCells; ++cell) {
        SCOPED_TRACE(cell);
        const QPixmap pixmap = EmoticonPixmap(cell);
        if (!CEmoticonTable::HasCode(cell)) {
            // An empty cell has no picture, as it has no code to write.
            EXPECT_TRUE(pixmap.isNull());
            continue;
        }
        ASSERT_FALSE(pixmap.isNull());
        EXPECT_EQ(pixmap.size(), QSize(kEmoticonSize, kEmoticonSize));
        EXPECT_TRUE(pixmap.hasAlphaChannel());
        const QImage image = Pixels(pixmap);
        // Drawn across a fair part of the square, and not a filled square:
        // the text's background shows around it.
        const int covered = Covered(image);
        EXPECT_GT(covered, kEmoticonSize * kEmoticonSize / 6);
        EXPECT_LT(covered, kEmoticonSize * kEmoticonSize * 9 / 10);
        cells.append(cell);
        images.append(image);
    }
    EXPECT_EQ(cells.size(), 49);

    // No two pictures can be mistaken for each other: even the closest pair
    // (the smile and the wink) differ in a few visible pixels.
    for (int i = 0; i < images.size(); ++i)
        for (int j = i + 1; j < images.size(); ++j)
            EXPECT_GE(VisiblyDifferent(images[i], images[j]), 6)
                << CEmoticonTable::GetCode(cells[i]).toStdString() << " and "
                << CEmoticonTable::GetCode(cells[j]).toStdString();
}

TEST(EmoticonArtTest, PicturesScaleAndRefuseWhatDoesNotExist) {
    const int smile = 0;
    const QPixmap large = EmoticonPixmap(smile, 2 * kEmoticonSize);
    ASSERT_EQ(large.size(), QSize(2 * kEmoticonSize, 2 * kEmoticonSize));
    // The same drawing: shrunk back it matches the small picture closely.
    const QImage shrunk = Pixels(large).scaled(kEmoticonSize, kEmoticonSize, Qt::IgnoreAspectRatio,
                                               Qt::SmoothTransformation);
    EXPECT_LT(VisiblyDifferent(shrunk, Pixels(EmoticonPixmap(smile))), 20);

    // Kept: the second request hands out the same picture.
    EXPECT_EQ(EmoticonPixmap(smile).cacheKey(), EmoticonPixmap(smile).cacheKey());

    EXPECT_TRUE(EmoticonPixmap(-1).isNull());
    EXPECT_TRUE(EmoticonPixmap(150).isNull());
    EXPECT_TRUE(EmoticonPixmap(1).isNull());  // empty cell
    EXPECT_TRUE(EmoticonPixmap(smile, 0).isNull());
}

}  // namespace

namespace {

TEST(EmoticonArtTest, PicturesAreDrawnForTheDevicePixelRatio) {
    // The rich view shows a picture at its logical size: at 2x an emoticon
    // is 38 device pixels drawn on the finer grid, never the 19-pixel one
    // doubled; at 1.5x it is drawn on its own grid too.
    for (int cell = 0; cell < 150; ++cell) {
        const QPixmap one = EmoticonPixmap(cell, kEmoticonSize, 1.0);
        if (one.isNull())
            continue;
        SCOPED_TRACE(cell);
        const QPixmap two = EmoticonPixmap(cell, kEmoticonSize, 2.0);
        ASSERT_EQ(two.size(), QSize(38, 38));
        EXPECT_EQ(two.devicePixelRatio(), 2.0);
        EXPECT_EQ(two.deviceIndependentSize(), QSizeF(kEmoticonSize, kEmoticonSize));
        EXPECT_FALSE(test::IsPixelDoubled(Pixels(two)));
        EXPECT_NE(Pixels(two),
                  Pixels(one).scaled(38, 38, Qt::IgnoreAspectRatio, Qt::FastTransformation));
        const QPixmap half = EmoticonPixmap(cell, kEmoticonSize, 1.5);
        EXPECT_EQ(half.size(), QSize(29, 29));
        EXPECT_EQ(half.devicePixelRatio(), 1.5);
    }
}

}  // namespace
