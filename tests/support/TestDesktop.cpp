#include "tests/support/TestDesktop.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QThread>
#include <functional>
#include <string>
#include <vector>

// After Qt: Xlib defines Status and Bool.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace quillon::test {

namespace {

// Runs a program with DISPLAY set (when `display` is not empty); `keepFd`
// stays open in the child. The child is told to end when we do.
pid_t Spawn(const std::vector<std::string>& args, const QByteArray& display, int keepFd = -1) {
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent)
        _exit(1);
    for (int fd = 3; fd < 1024; ++fd)
        if (fd != keepFd)
            close(fd);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    if (!display.isEmpty())
        setenv("DISPLAY", display.constData(), 1);
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
}

void End(pid_t& pid) {
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

bool Exited(pid_t pid) {
    return waitpid(pid, nullptr, WNOHANG) == pid;
}

// Polls `ready` on a connection of our own until it holds, the child dies or
// the time is up. (The processes are ours to start; no event loop runs yet.)
bool WaitFor(const QByteArray& display, pid_t child, int timeoutMs,
             const std::function<bool(Display*)>& ready) {
    Display* x = XOpenDisplay(display.constData());
    if (!x)
        return false;
    QElapsedTimer timer;
    timer.start();
    bool ok = false;
    while (!(ok = ready(x)) && timer.elapsed() < timeoutMs && !Exited(child))
        QThread::msleep(20);
    XCloseDisplay(x);
    return ok;
}

bool HasWindowManager(Display* x) {
    const Atom check = XInternAtom(x, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(x, DefaultRootWindow(x), check, 0, 1, False, XA_WINDOW,
                                          &type, &format, &count, &after, &data);
    const bool present = status == Success && type == XA_WINDOW && count == 1;
    if (data)
        XFree(data);
    return present;
}

// Openbox names its check window before it manages windows, and a window
// mapped in between is never framed: a window of our own that it frames
// (reparents) shows that it does. A probe it missed gives way to a new one.
bool FramesWindows(const QByteArray& display, pid_t windowManager, int timeoutMs) {
    Display* x = XOpenDisplay(display.constData());
    if (!x)
        return false;
    QElapsedTimer timer;
    timer.start();
    bool framed = false;
    while (!framed && timer.elapsed() < timeoutMs && !Exited(windowManager)) {
        const Window probe = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 10, 10, 0, 0, 0);
        XSelectInput(x, probe, StructureNotifyMask);
        XMapWindow(x, probe);
        XFlush(x);
        QElapsedTimer attempt;
        attempt.start();
        while (!framed && attempt.elapsed() < 1000) {
            while (!framed && XPending(x) > 0) {
                XEvent event;
                XNextEvent(x, &event);
                framed = event.type == ReparentNotify && event.xreparent.window == probe &&
                         event.xreparent.parent != DefaultRootWindow(x);
            }
            if (!framed)
                QThread::msleep(20);
        }
        XDestroyWindow(x, probe);
        XSync(x, True);
    }
    XCloseDisplay(x);
    return framed;
}

bool HasTray(Display* x) {
    const Atom selection = XInternAtom(x, "_NET_SYSTEM_TRAY_S0", False);
    return XGetSelectionOwner(x, selection) != None;
}

}  // namespace

bool TestDesktop::Fail(const QString& why) {
    m_why = why;
    Stop();
    return false;
}

bool TestDesktop::Start(QSize screen, bool tray) {
    for (const char* program : {"Xvfb", "openbox"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty())
            return Fail(QStringLiteral("needs %1").arg(QLatin1String(program)));
    if (tray && QStandardPaths::findExecutable(QStringLiteral("trayer")).isEmpty())
        return Fail(QStringLiteral("needs trayer"));

    int fds[2];
    if (pipe(fds) != 0)
        return Fail(QStringLiteral("no pipe"));
    // No reset when the last client leaves: the window manager's restarts and
    // our own short connections would each reset the server.
    const std::string size =
        std::to_string(screen.width()) + "x" + std::to_string(screen.height()) + "x24";
    m_server = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", size,
                      "-nolisten", "tcp", "-noreset"},
                     {}, fds[1]);
    close(fds[1]);
    // The number may come in pieces; the line ends it. The pipe stays open
    // while the server runs: it may write to it again.
    std::string number;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    m_serverPipe = fds[0];
    if (number.empty())
        return Fail(QStringLiteral("Xvfb did not start"));
    m_display = QByteArray(":") + QByteArray::fromStdString(number);

    m_windowManager = Spawn({"openbox", "--sm-disable"}, m_display);
    if (!WaitFor(m_display, m_windowManager, 15000, HasWindowManager) ||
        !FramesWindows(m_display, m_windowManager, 15000))
        return Fail(QStringLiteral("openbox did not take the screen"));
    if (tray) {
        m_tray = Spawn({"trayer", "--edge", "bottom", "--align", "right", "--widthtype", "request",
                        "--height", "24", "--SetDockType", "true", "--transparent", "false"},
                       m_display);
        if (!WaitFor(m_display, m_tray, 15000, HasTray))
            return Fail(QStringLiteral("trayer offered no tray"));
    }
    return true;
}

void TestDesktop::Stop() {
    End(m_tray);
    End(m_windowManager);
    End(m_server);
    if (m_serverPipe >= 0) {
        close(m_serverPipe);
        m_serverPipe = -1;
    }
}

}  // namespace quillon::test
