#include <gtest/gtest.h>
#include <QGuiApplication>
#include <QImage>
#include <QSet>
#include <functional>

#include "resources/Art.h"
#include "tests/support/PictureCheck.h"

using namespace quillon;

namespace {

QImage Pixels(const QPixmap& pixmap) {
    return pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
}

// How many pixels are at least half opaque: a drawn picture covers a fair
// part of its square, an empty or stray one does not.
int Covered(const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += qAlpha(image.pixel(x, y)) >= 128;
    return n;
}

// The mean colour of the opaque pixels.
QColor MeanColour(const QImage& image) {
    double r = 0, g = 0, b = 0;
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb px = image.pixel(x, y);
            if (qAlpha(px) < 200)
                continue;
            r += qRed(px);
            g += qGreen(px);
            b += qBlue(px);
            ++n;
        }
    return n ? QColor(int(r / n), int(g / n), int(b / n)) : QColor();
}

TEST(ArtTest, EveryIdHasAnIconInEveryTraySize) {
    const QList<int> ids = ArtIds();
    for (int id : {ArtId::kAway, ArtId::kOffline, ArtId::kOnline, ArtId::kBusy, ArtId::kMail})
        EXPECT_TRUE(ids.contains(id)) << id;
    for (int id = ArtId::kTrayFirst; id <= ArtId::kTrayLast; ++id)
        EXPECT_TRUE(ids.contains(id)) << id;

    for (int id : ids) {
        SCOPED_TRACE(id);
        const QIcon icon = ArtIcon(id);
        ASSERT_FALSE(icon.isNull());
        for (int size : {16, 22, 32, 48}) {
            const QPixmap pixmap = icon.pixmap(size, size);
            EXPECT_EQ(pixmap.size(), QSize(size, size));
            const QPixmap direct = ArtPixmap(id, size);
            ASSERT_EQ(direct.size(), QSize(size, size));
            EXPECT_TRUE(direct.hasAlphaChannel());
            // Drawn, not blank, and not a filled square: the corners stay clear.
            const QImage image = Pixels(direct);
            EXPECT_GT(Covered(image), size * size / 8) << size;
            EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << size;
        }
    }
}

TEST(ArtTest, DistinctIdsAndTreeImagesGiveDistinctPictures) {
    QSet<QByteArray> seen;
    auto key = [](const QPixmap& pixmap) {
        const QImage image = Pixels(pixmap);
        return QByteArray(reinterpret_cast<const char*>(image.constBits()),
                          qsizetype(image.sizeInBytes()));
    };
    for (int id : ArtIds()) {
        const QByteArray k = key(ArtPixmap(id, 16));
        EXPECT_FALSE(seen.contains(k)) << "id " << id << " looks like an earlier one";
        seen.insert(k);
    }
    int treeDistinct = 0;
    QSet<QByteArray> tree;
    for (int i = 0; i < kTreeImageCount; ++i) {
        const QPixmap image = TreeImage(i);
        ASSERT_EQ(image.size(), QSize(16, 16)) << i;
        EXPECT_GT(Covered(Pixels(image)), 16) << i;
        treeDistinct += !tree.contains(key(image));
        tree.insert(key(image));
    }
    EXPECT_EQ(treeDistinct, kTreeImageCount);
}

TEST(ArtTest, UnknownIdsAndIndexesGiveNothing) {
    for (int id : {0, 1, 129, 131, 132, 144, 151, 157, -1, 100000}) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(ArtIcon(id).isNull());
        EXPECT_TRUE(ArtPixmap(id).isNull());
    }
    EXPECT_TRUE(ArtPixmap(ArtId::kOnline, 0).isNull());
    EXPECT_TRUE(ArtPixmap(ArtId::kOnline, -16).isNull());
    for (int index : {-1, kTreeImageCount, 100})
        EXPECT_TRUE(TreeImage(index).isNull()) << index;
}

TEST(ArtTest, StatusPicturesReadAsTheirStatus) {
    // The colour a user tells the statuses apart by, and the tree's contact
    // images agree with the window and tray icons of the same status.
    struct Case {
        int id;
        int treeIndex;
        const char* name;
        std::function<bool(const QColor&)> looks;
    };
    const Case cases[] = {
        {ArtId::kOnline, 3, "green",
         [](const QColor& c) { return c.green() > c.red() + 40 && c.green() > c.blue() + 40; }},
        {ArtId::kBusy, 5, "red",
         [](const QColor& c) { return c.red() > c.green() + 60 && c.red() > c.blue() + 60; }},
        {ArtId::kAway, 4, "amber",
         [](const QColor& c) { return c.red() > c.blue() + 60 && c.green() > c.blue() + 30; }},
        {ArtId::kOffline, 2, "grey", [](const QColor& c) { return c.saturation() < 30; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QColor icon = MeanColour(Pixels(ArtPixmap(c.id, 16)));
        EXPECT_TRUE(c.looks(icon)) << icon.name().toStdString();
        const QColor tree = MeanColour(Pixels(TreeImage(c.treeIndex)));
        EXPECT_TRUE(c.looks(tree)) << tree.name().toStdString();
    }
    // The tray's first frame is the offline icon, its third the online one,
    // its fifth the busy one, so the animation passes through them.
    EXPECT_EQ(Pixels(ArtPixmap(ArtId::kTrayFirst, 16)), Pixels(ArtPixmap(ArtId::kOffline, 16)));
    EXPECT_EQ(Pixels(ArtPixmap(ArtId::kTrayFirst + 2, 16)), Pixels(ArtPixmap(ArtId::kOnline, 16)));
    EXPECT_EQ(Pixels(ArtPixmap(ArtId::kTrayFirst + 4, 16)), Pixels(ArtPixmap(ArtId::kBusy, 16)));
}

TEST(ArtTest, PicturesAreKeptBetweenCalls) {
    // The tree asks for its images on every paint: the same pixmap comes back.
    EXPECT_EQ(TreeImage(3).cacheKey(), TreeImage(3).cacheKey());
    EXPECT_EQ(ArtPixmap(ArtId::kMail, 48).cacheKey(), ArtPixmap(ArtId::kMail, 48).cacheKey());
    EXPECT_NE(ArtPixmap(ArtId::kMail, 16).cacheKey(), ArtPixmap(ArtId::kMail, 48).cacheKey());
}

}  // namespace

namespace {

TEST(ArtTest, PicturesAreDrawnForTheDevicePixelRatio) {
    // At 2x and 1.5x every picture is drawn afresh on the finer grid, marked
    // with its ratio and the same size in logical pixels; at 2x it is never
    // the 1x picture blown up.
    struct Picture {
        QString name;
        std::function<QPixmap(qreal)> draw;
    };
    std::vector<Picture> pictures;
    for (int id : ArtIds())
        pictures.push_back(
            {QString::number(id), [id](qreal dpr) { return ArtPixmap(id, 16, dpr); }});
    for (int i = 0; i < kTreeImageCount; ++i)
        pictures.push_back(
            {QString("tree %1").arg(i), [i](qreal dpr) { return TreeImage(i, dpr); }});
    for (const Picture& picture : pictures) {
        SCOPED_TRACE(picture.name.toStdString());
        const QPixmap one = picture.draw(1.0);
        ASSERT_EQ(one.size(), QSize(16, 16));
        EXPECT_EQ(one.devicePixelRatio(), 1.0);
        for (const qreal dpr : {1.5, 2.0}) {
            const QPixmap fine = picture.draw(dpr);
            const int device = dpr == 2.0 ? 32 : 24;
            ASSERT_EQ(fine.size(), QSize(device, device)) << dpr;
            EXPECT_EQ(fine.devicePixelRatio(), dpr);
            EXPECT_EQ(fine.deviceIndependentSize(), QSizeF(16, 16));
            const QImage blownUp =
                Pixels(one).scaled(device, device, Qt::IgnoreAspectRatio, Qt::FastTransformation);
            EXPECT_NE(Pixels(fine), blownUp) << dpr;
        }
        EXPECT_FALSE(test::IsPixelDoubled(Pixels(picture.draw(2.0))));
    }
    // The whole square is drawn: 16 at 2x is the 32-pixel picture.
    EXPECT_EQ(Pixels(ArtPixmap(ArtId::kAway, 16, 2.0)), Pixels(ArtPixmap(ArtId::kAway, 32, 1.0)));
    EXPECT_EQ(Pixels(TreeImage(5, 1.5)), Pixels(ArtPixmap(ArtId::kBusy, 24, 1.0)));

    // The icons the tray and the window manager ask for: drawn at the ratio.
    const QPixmap icon = ArtIcon(ArtId::kOnline).pixmap(QSize(16, 16), 2.0);
    EXPECT_EQ(icon.size(), QSize(32, 32));
    EXPECT_EQ(icon.devicePixelRatio(), 2.0);
    EXPECT_EQ(Pixels(icon), Pixels(ArtPixmap(ArtId::kOnline, 32, 1.0)));
    EXPECT_FALSE(test::IsPixelDoubled(Pixels(icon)));
    const QPixmap odd = ArtIcon(ArtId::kBusy).pixmap(QSize(24, 24), 1.5);
    EXPECT_EQ(odd.size(), QSize(36, 36));

    // Without a ratio named, the highest of the screens' (1 offscreen).
    EXPECT_EQ(ArtPixmap(ArtId::kMail).devicePixelRatio(), qApp->devicePixelRatio());
    EXPECT_NE(ArtPixmap(ArtId::kMail, 16, 2.0).cacheKey(),
              ArtPixmap(ArtId::kMail, 16, 1.0).cacheKey());
}

}  // namespace
