#pragma once

#include <sys/types.h>
#include <QByteArray>
#include <QSize>
#include <QString>

namespace quillon::test {

// A person's desktop for the GUI tests that depend on one: an X server of our
// own (Xvfb on a free display), the openbox window manager (frames, focus,
// the work area it announces) and, when asked, a tray host (trayer at the
// bottom right). Every process started ends with the desktop, and with the
// test process should it die first.
class TestDesktop {
  public:
    TestDesktop() = default;
    ~TestDesktop() { Stop(); }
    TestDesktop(const TestDesktop&) = delete;
    TestDesktop& operator=(const TestDesktop&) = delete;

    // Starts the server, then the window manager, and waits until each has
    // taken its place (the window manager its check window, the tray its
    // selection). False, with Why() saying why, when a program is missing or
    // does not come up within its time.
    bool Start(QSize screen, bool tray);
    void Stop();

    // The display to connect to (":N"), empty before Start.
    QByteArray Display() const { return m_display; }
    QString Why() const { return m_why; }

  private:
    bool Fail(const QString& why);

    pid_t m_server = -1;
    pid_t m_windowManager = -1;
    pid_t m_tray = -1;
    int m_serverPipe = -1;
    QByteArray m_display;
    QString m_why;
};

}  // namespace quillon::test
