#include "resources/Picture.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cmath>

namespace quillon {

qreal PictureRatio(qreal dpr) {
    if (dpr > 0)
        return dpr;
    // devicePixelRatio() of the application is the highest of its screens.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return std::max<qreal>(1.0, qGuiApp->devicePixelRatio());
    return 1.0;
}

QPixmap DrawPicture(int size, qreal dpr, const std::function<bool(QPainter&)>& draw) {
    if (size < 1)
        return {};
    const qreal ratio = PictureRatio(dpr);
    // A tiny allowance so that 16 x 1.5 is 24, not 25, after rounding errors.
    const int device = int(std::ceil(size * ratio - 1e-6));
    QImage image(device, device, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        if (!draw(painter))
            return {};
    }
    return QPixmap::fromImage(std::move(image));
}

quint32 RatioKey(qreal dpr) {
    return quint32(std::lround(PictureRatio(dpr) * 100));
}

}  // namespace quillon
