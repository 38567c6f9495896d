/*
 * Helpers for the screenshot tools: SaveWindowShot waits until the window is exposed, repaints and
 * syncs it, then grabs its frame area from the screen, falling back to the widget's own rendering.
 */
#include "tools/shots/WindowShot.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPixmap>
#include <QScreen>
#include <QTemporaryDir>
#include <QWidget>
#include <QWindow>
#include <cstdio>
#include <memory>

#include "settings/SettingsStore.h"

namespace quillon {

namespace {

// Each pass handles events for at most 20 ms, so the loop ends close to the deadline.
void ProcessFor(int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

}  // namespace

bool SaveWindowShot(QWidget& window, const QString& path) {
    // Mapping and drawing are asynchronous on X: a grab right after show()
    // can catch the window before the server drew it.
    QElapsedTimer waited;
    waited.start();
    // Gives up after 5 seconds, and then grabs the window anyway.
    while ((!window.windowHandle() || !window.windowHandle()->isExposed()) &&
           waited.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    window.repaint();
    QGuiApplication::sync();
    ProcessFor(300);

    QPixmap shot;
    if (QScreen* screen = window.screen();
        screen && !QGuiApplication::platformName().contains(QLatin1String("offscreen"))) {
        // The frame geometry includes the window decorations.
        const QRect area = window.frameGeometry();
        shot = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    }
    // Covers a missing screen, an offscreen platform and a failed screen grab.
    if (shot.isNull())
        shot = window.grab();
    const bool saved = shot.save(path);
    std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
    return saved;
}

QString PrepareShotTool(int argc, char** argv, const QTemporaryDir& dir) {
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(out);
    // Both files live in the temporary directory, so each run starts from fresh settings.
    InstallSettings(std::make_unique<SettingsStore>(dir.filePath("quillon_unicode.ini"),
                                                    dir.filePath("user.json")));
    Settings().CreateIniFile();
    return out;
}

}  // namespace quillon
