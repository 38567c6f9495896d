#include "resources/Art.h"

#include <QPainter>

namespace quillon {

namespace {

QColor ColourOf(int id) {
    switch (id) {
        case ArtId::kOnline:
            return QColor(0x3c, 0xb3, 0x4a);
        case ArtId::kBusy:
            return QColor(0xd9, 0x3b, 0x3b);
        case ArtId::kAway:
            return QColor(0xe8, 0xa3, 0x17);
        default:
            return QColor(0x9a, 0x9a, 0x9a);
    }
}

}  // namespace

QPixmap ArtPixmap(int id, int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(ColourOf(id));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRectF(1, 1, size - 2, size - 2));
    return pixmap;
}

QIcon ArtIcon(int id) {
    QIcon icon;
    for (int size : {16, 22, 32, 48})
        icon.addPixmap(ArtPixmap(id, size));
    return icon;
}

QPixmap TreeImage(int index) {
    static const int ids[kTreeImageCount] = {ArtId::kOnline, ArtId::kOffline, ArtId::kOffline,
                                             ArtId::kOnline, ArtId::kAway,    ArtId::kBusy,
                                             ArtId::kBusy,   ArtId::kOffline};
    return ArtPixmap(ids[qBound(0, index, kTreeImageCount - 1)], 16);
}

}  // namespace quillon
