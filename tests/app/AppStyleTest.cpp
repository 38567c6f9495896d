// The program's style: the desktop's style, but a menu bar costs no image
// plugins, and its overflow arrow is drawn, sharp at every ratio.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QMainWindow>
#include <QMenuBar>
#include <QPixmap>
#include <QProxyStyle>
#include <QStyle>

#include "app/gui/AppStyle.h"

using namespace quillon;

namespace {

bool ImagePluginLoaded() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/imageformats/");
}

// The pixels of `pixmap` that are not transparent.
int Drawn(const QPixmap& pixmap) {
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    int drawn = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            drawn += qAlpha(image.pixel(x, y)) > 0;
    return drawn;
}

TEST(AppStyleTest, AMenuBarLoadsNoImagePlugin) {
    // Each test runs in a process of its own: nothing has read an image yet.
    ASSERT_FALSE(ImagePluginLoaded());
    const QString desktopStyle = QApplication::style()->name();
    InstallAppStyle();
    const auto* proxy = qobject_cast<QProxyStyle*>(QApplication::style());
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->baseStyle()->name(), desktopStyle);
    QMainWindow window;
    window.menuBar()->addMenu(QStringLiteral("파일(&F)"));
    window.resize(200, 100);
    window.show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(ImagePluginLoaded());
}

TEST(AppStyleTest, OverflowArrowsAreDrawnForEachRatio) {
    AppStyle style;
    for (const auto which :
         {QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_ToolBarVerticalExtensionButton}) {
        const QIcon icon = style.standardIcon(which);
        ASSERT_FALSE(icon.isNull());
        for (const qreal ratio : {1.0, 2.0}) {
            const QPixmap pixmap = icon.pixmap(QSize(16, 16), ratio);
            EXPECT_EQ(pixmap.deviceIndependentSize(), QSizeF(16, 16)) << ratio;
            EXPECT_EQ(pixmap.size(), QSize(16, 16) * ratio) << ratio;
            // Strokes, not a blank or a filled square.
            const int drawn = Drawn(pixmap);
            EXPECT_GT(drawn, 8 * ratio * ratio) << ratio;
            EXPECT_LT(drawn, pixmap.width() * pixmap.height() / 2) << ratio;
        }
    }
    // Other pictures are still the desktop style's.
    EXPECT_FALSE(style.standardIcon(QStyle::SP_DialogOkButton).isNull());
}

}  // namespace
