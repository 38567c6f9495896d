// quillon-art-sheet: draws every picture of the program at 16 and 48 pixels,
// and the 16-pixel forms enlarged four times, on one PNG to look at.
//   quillon-art-sheet [out.png]   (default /tmp/art-sheet.png)
#include <QGuiApplication>
#include <QPainter>

#include "resources/Art.h"

using namespace quillon;

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : "/tmp/art-sheet.png";

    struct Entry {
        QString label;
        QPixmap small;
        QPixmap large;
    };
    QList<Entry> entries;
    for (int id : ArtIds())
        entries.append({QString::number(id), ArtPixmap(id, 16), ArtPixmap(id, 48)});
    for (int i = 0; i < kTreeImageCount; ++i)
        entries.append({QString("T%1").arg(i), TreeImage(i), {}});

    const int columns = 10;
    const int cell = 80;
    const int rows = int((entries.size() + columns - 1) / columns);
    QImage sheet(columns * cell, rows * 2 * cell, QImage::Format_ARGB32);
    sheet.fill(Qt::white);
    QPainter p(&sheet);
    for (int i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        const int x = (i % columns) * cell;
        const int y = (i / columns) * 2 * cell;
        p.setPen(Qt::black);
        p.drawText(QRect(x, y, cell, 14), Qt::AlignCenter, e.label);
        p.drawPixmap(x + 4, y + 18, e.small);
        if (!e.large.isNull())
            p.drawPixmap(x + 26, y + 18, e.large);
        // The 16-pixel form, four times, pixel by pixel.
        p.drawImage(QRect(x + 8, y + 72, 64, 64), e.small.toImage());
        // On a dark background too (tray and dark themes).
        p.fillRect(QRect(x + 4, y + 40, 20, 20), QColor(0x30, 0x30, 0x30));
        p.drawPixmap(x + 6, y + 42, e.small);
    }
    p.end();
    return sheet.save(out) ? 0 : 1;
}
