// The baseline for the start-up benchmark: the least a Qt Widgets program
// does to put a window on the screen, the size of quillon's first window.
// It writes "shown" on standard error once the window has been painted, and
// with QUILLON_QUIT_WHEN_SHOWN set it ends right after that, as quillon does.

#include <QApplication>
#include <QEvent>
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
    FirstPaint firstPaint(qEnvironmentVariableIsSet("QUILLON_QUIT_WHEN_SHOWN"));
    // Watched the way quillon watches its window, whose children cover it.
    app.installEventFilter(&firstPaint);
    window.show();
    return app.exec();
}
