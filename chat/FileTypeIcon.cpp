/*
 * Produces a square picture for a file type found from the name's extension only. It tries the
 * theme icon for the specific type, then the generic one. If neither yields a pixmap, it draws a
 * page tinted by the generic icon name, with the extension written on it.
 */
#include "chat/FileTypeIcon.h"

#include <QFileInfo>
#include <QIcon>
#include <QMimeDatabase>
#include <QPainter>
#include <QPainterPath>

#include "resources/Picture.h"

namespace quillon {

namespace {

// A sheet with a folded corner, tinted by the kind of file.
QPixmap DrawnPage(const QString& fileName, const QString& genericIcon, int size, qreal dpr) {
    // Default tint for any type not matched below. The tests run in order, so a generic name that
    // matches an earlier test never reaches a later one.
    QColor tint(0x6f, 0x86, 0xa6);
    if (genericIcon.startsWith(QLatin1String("image")))
        tint = QColor(0x3f, 0x9b, 0x5a);
    else if (genericIcon.startsWith(QLatin1String("audio")) ||
             genericIcon.startsWith(QLatin1String("video")))
        tint = QColor(0xb0, 0x5a, 0xc8);
    else if (genericIcon.startsWith(QLatin1String("package")) ||
             genericIcon.contains(QLatin1String("archive")))
        tint = QColor(0xc8, 0x8a, 0x2e);
    else if (genericIcon.contains(QLatin1String("executable")))
        tint = QColor(0xc8, 0x45, 0x3c);

    // All coordinates are fractions of `size`, so the page scales. The fold is 30% of the side; at
    // 16 px the page spans x 2.4 to 13.6 with a 4.8 px fold.
    return DrawPicture(size, dpr, [&](QPainter& painter) {
        const qreal s = size;
        const qreal fold = s * 0.3;
        QPainterPath page;
        page.moveTo(s * 0.15, s * 0.05);
        page.lineTo(s * 0.85 - fold, s * 0.05);
        page.lineTo(s * 0.85, s * 0.05 + fold);
        page.lineTo(s * 0.85, s * 0.95);
        page.lineTo(s * 0.15, s * 0.95);
        page.closeSubpath();
        // The outline is s/16 wide but at least 1 px; a 32 px page gets a 2 px pen.
        painter.setPen(QPen(tint.darker(140), qMax(1.0, s / 16)));
        painter.setBrush(Qt::white);
        painter.drawPath(page);
        QPainterPath corner;
        corner.moveTo(s * 0.85 - fold, s * 0.05);
        corner.lineTo(s * 0.85 - fold, s * 0.05 + fold);
        corner.lineTo(s * 0.85, s * 0.05 + fold);
        painter.setBrush(tint.lighter(150));
        painter.drawPath(corner);
        // A band in the type's colour across the lower half.
        painter.setPen(Qt::NoPen);
        painter.setBrush(tint);
        painter.drawRect(QRectF(s * 0.15, s * 0.55, s * 0.7, s * 0.28));
        // The extension is written only from 24 px up, cut to four upper-case letters, in a font
        // of size/5 but at least 6 px: 32 px gives 6 px and 48 px gives 9 px.
        if (size >= 24) {
            const QString suffix = QFileInfo(fileName).suffix().left(4).toUpper();
            QFont font = painter.font();
            font.setPixelSize(qMax(6, size / 5));
            font.setBold(true);
            painter.setFont(font);
            painter.setPen(Qt::white);
            painter.drawText(QRectF(s * 0.15, s * 0.55, s * 0.7, s * 0.28), Qt::AlignCenter,
                             suffix);
        }
        return true;
    });
}

}  // namespace

QPixmap FileTypeIcon(const QString& fileName, int size, qreal dpr) {
    // A size below 1 gives a null pixmap without any lookup.
    if (size < 1)
        return {};
    // Built once and shared by every later call.
    static const QMimeDatabase database;
    const QMimeType type = database.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    QIcon icon = QIcon::fromTheme(type.iconName());
    if (icon.isNull())
        icon = QIcon::fromTheme(type.genericIconName());
    if (!icon.isNull()) {
        const QPixmap themed = icon.pixmap(QSize(size, size), PictureRatio(dpr));
        // A theme icon that still renders to a null pixmap at this size falls through to the drawn
        // page.
        if (!themed.isNull())
            return themed;
    }
    return DrawnPage(fileName, type.genericIconName(), size, dpr);
}

}  // namespace quillon
