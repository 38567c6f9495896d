// Writes the program's icon, drawn by resources/Art, as PNG files for the
// desktop's icon theme: quillon-icons <folder> writes
// <folder>/<n>x<n>/apps/quillon.png for each size the theme uses.
#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <cstdio>

#include "resources/Art.h"

int main(int argc, char** argv) {
    // Drawing needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: quillon-icons <folder>\n");
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]);
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(root).arg(size);
        const QPixmap picture = quillon::ArtPixmap(quillon::ArtId::kOnline, size);
        if (!QDir().mkpath(folder) || picture.isNull() ||
            !picture.save(folder + QStringLiteral("/quillon.png"))) {
            std::fprintf(stderr, "quillon-icons: cannot write %s\n", qPrintable(folder));
            return 1;
        }
    }
    return 0;
}
