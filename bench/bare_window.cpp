// The baseline for the start-up benchmark: the least a Qt Widgets program
// does to put a window on the screen, the size of quillon's first window.
// With --text the window shows one line of Korean and Latin text, the least
// any window of quillon's shows (the toolkit then reads the font
// configuration, lists the fonts, finds a font for Hangul and shapes text).
// It writes "shown" on standard error once the window has been painted, and
// with QUILLON_QUIT_WHEN_SHOWN set it ends right after that, as quillon does.

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QTimer>
#include <QWidget>
#include <cstdio>

namespace {

class FirstPaint final : public QObject {
  public:
    explicit FirstPaint(bool quit) : m_quit(quit) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            std::fputs("shown\n", stderr);
            std::fflush(stderr);
            // After the paint pass has finished and reached the backing store.
            if (m_quit)
                QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    bool m_quit;
    bool m_seen = false;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("bare"));
    window.resize(200, 300);
    if (app.arguments().contains(QStringLiteral("--text")))
        (new QLabel(QStringLiteral("아이디 (예: name@example.com)"), &window))->move(10, 10);
    FirstPaint firstPaint(qEnvironmentVariableIsSet("QUILLON_QUIT_WHEN_SHOWN"));
    // Watched the way quillon watches its window, whose children cover it.
    app.installEventFilter(&firstPaint);
    window.show();
    return app.exec();
}
