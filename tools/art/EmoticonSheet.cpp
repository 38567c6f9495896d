// quillon-emoticon-sheet: draws the 150 emoticon cells, page by page, at
// twice their size with the code below each, and at their own size beside
// it, on one PNG to look at.
//   quillon-emoticon-sheet [out.png]   (default /tmp/emoticon-sheet.png)
#include <QGuiApplication>
#include <QPainter>

#include "markup/Emoticons.h"
#include "resources/EmoticonArt.h"

using namespace quillon;

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : "/tmp/emoticon-sheet.png";

    const int big = 2 * kEmoticonSize;
    const int cellW = 48;
    const int cellH = big + 40;
    const int columns = 15;
    // Integer division: a page fills whole rows of 15 cells only when kCellsPerPage is a multiple
    // of 15, and the sheet height below reserves exactly rowsPerPage rows for each page.
    const int rowsPerPage = CEmoticonTable::kCellsPerPage / columns;
    QImage sheet(columns * cellW, CEmoticonTable::kPages * rowsPerPage * cellH,
                 QImage::Format_ARGB32);
    sheet.fill(Qt::white);
    QPainter p(&sheet);
    QFont font = p.font();
    font.setPixelSize(10);
    p.setFont(font);
    for (int cell = 0; cell < CEmoticonTable::kCells; ++cell) {
        const int page = cell / CEmoticonTable::kCellsPerPage;
        const int i = cell % CEmoticonTable::kCellsPerPage;
        const int x = (i % columns) * cellW;
        // The page's block of rows comes first, then the row inside the page, so each page starts
        // on a fresh row even when the previous page ended on a partly filled one.
        const int y = (page * rowsPerPage + i / columns) * cellH;
        // Every other page is tinted, so page boundaries show on the sheet.
        if (page % 2)
            p.fillRect(QRect(x, y, cellW, cellH), QColor(0xf2, 0xf4, 0xf8));
        p.setPen(QColor(0xb0, 0xb0, 0xb0));
        p.drawText(QRect(x, y, cellW, 10), Qt::AlignCenter, QString::number(cell));
        const QPixmap large = EmoticonPixmap(cell, big);
        // A cell with no picture keeps only its grey number.
        if (large.isNull())
            continue;
        p.drawPixmap(x + (cellW - big) / 2, y + 11, large);
        // The native-size picture goes at the left under the enlarged one; the code text starts at
        // x + 20, to its right.
        p.drawPixmap(x + 2, y + 11 + big + 1, EmoticonPixmap(cell));
        p.setPen(Qt::black);
        p.drawText(QRect(x + 20, y + 11 + big + 4, cellW - 20, 14), Qt::AlignLeft,
                   CEmoticonTable::GetCode(cell));
    }
    p.end();
    return sheet.save(out) ? 0 : 1;
}
