// The tray under a real X server with a tray host: Xvfb and Debian's trayer.
// Skipped where either is missing.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QStandardPaths>
#include <QSystemTrayIcon>

#include "desktop/gui/CTrayIcon.h"
#include "desktop/gui/CTrayNoticeItem.h"
#include "desktop/gui/CTrayWndList.h"
#include "net/PopupItem.h"
#include "resources/Art.h"
#include "tests/mainframe/MainFrameFixture.h"

namespace quillon::test {
namespace {

QString g_skip;          // why the X tests cannot run, or empty
int g_displayPipe = -1;  // where Xvfb told its display number

pid_t Spawn(const std::vector<std::string>& args, int keepFd = -1) {
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        for (int fd = 3; fd < 256; ++fd)
            if (fd != keepFd)
                close(fd);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

void Stop(pid_t pid) {
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

// Starts Xvfb on a free display; returns its number or -1.
int StartXvfb(pid_t& pid) {
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    // No reset when the last client leaves: a reset writes the display number
    // again, and fails once nobody reads.
    pid = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1024x768x24",
                 "-nolisten", "tcp", "-noreset"},
                fds[1]);
    close(fds[1]);
    // The number may come in pieces; the line ends it. The pipe stays open
    // while the server runs: it may write to it again.
    std::string number;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    g_displayPipe = fds[0];
    return number.empty() ? -1 : atoi(number.c_str());
}

using TrayXTest = MainFrameTest;

CTrayIcon& DockedTray(CMainFrame& frame) {
    EXPECT_TRUE(WaitUntil(
        [&] {
            return frame.Tray()->IsInTray() && !frame.Tray()->SystemIcon().geometry().isEmpty();
        },
        10000))
        << "the icon is docked in trayer";
    return *frame.Tray();
}

// The window Qt made for the icon inside the tray host.
QWidget* TrayIconWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (qstrcmp(widget->metaObject()->className(), "QSystemTrayIconSys") == 0 &&
            widget->isVisible())
            return widget;
    return nullptr;
}

void Click(QWidget& widget, const QPoint& at, Qt::MouseButton button) {
    const QPointF global = widget.mapToGlobal(QPointF(at));
    QMouseEvent move(QEvent::MouseMove, at, global, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &move);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, button, button, Qt::NoModifier);
    QApplication::sendEvent(&widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, button, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(&widget, &release);
}

TEST_F(TrayXTest, IconAppearsAnimatesWhileSigningInAndItsMenuSignsOut) {
    if (!g_skip.isEmpty())
        GTEST_SKIP() << g_skip.toStdString();
    CTrayIcon& tray = DockedTray(Frame());
    EXPECT_EQ(tray.IconId(), ArtId::kOffline);
    ASSERT_NE(TrayIconWindow(), nullptr);

    TypeAndSignIn(kDemo, "demo");
    EXPECT_TRUE(WaitUntil([&] { return tray.IsAnimating(); })) << "animates while signing in";
    ASSERT_TRUE(WaitUntil(
        [&] {
            return Frame().State() == CMainFrame::kSignedIn && Frame().Tree().isVisible() &&
                   Frame().OwnStatus() == Presence::kOnline;
        },
        30000));
    EXPECT_FALSE(tray.IsAnimating());
    EXPECT_EQ(tray.IconId(), ArtId::kOnline);

    // The close box hides the window into the tray; a left click brings it back.
    Frame().close();
    EXPECT_TRUE(WaitUntil([&] { return !Frame().isVisible(); }));
    QWidget* icon = TrayIconWindow();
    ASSERT_NE(icon, nullptr);
    Click(*icon, icon->rect().center(), Qt::LeftButton);
    EXPECT_TRUE(WaitUntil([&] { return Frame().isVisible(); }));

    // A right click on the icon in the tray opens the menu; its sign-out signs out.
    Click(*icon, icon->rect().center(), Qt::RightButton);
    ASSERT_TRUE(WaitUntil([&] { return tray.Menu().isVisible(); }));
    QAction* signOut = nullptr;
    for (QAction* action : tray.Menu().actions())
        if (action->text() == "로그아웃(&O)")
            signOut = action;
    ASSERT_NE(signOut, nullptr);
    ASSERT_TRUE(signOut->isEnabled());
    Click(tray.Menu(), tray.Menu().actionGeometry(signOut).center(), Qt::LeftButton);
    EXPECT_TRUE(WaitUntil([&] { return Frame().State() == CMainFrame::kSignedOut; }));
    EXPECT_TRUE(WaitUntil([&] { return tray.IconId() == ArtId::kOffline; }));
}

TEST_F(TrayXTest, PopUpsLeaveTheKeyboardWithTheWindowInUse) {
    if (!g_skip.isEmpty())
        GTEST_SKIP() << g_skip.toStdString();
    QLineEdit typing;
    typing.setWindowTitle("typing");
    typing.show();
    typing.activateWindow();
    typing.setFocus();
    ASSERT_TRUE(WaitUntil([&] { return typing.hasFocus(); }, 10000));

    CTrayWndList list;
    list.SetWorkArea([] { return QRect(0, 0, 1024, 768); });
    CTrayWndItem* item = list.Show(std::make_unique<CTrayNoticeItem>(
        std::make_unique<PopupItem>("친구\n\n로그인 하셨습니다")));
    ASSERT_TRUE(WaitUntil([&] { return item->isVisible(); }));
    EXPECT_EQ(item->geometry(), QRect(854, 648, 170, 120));
    // Give the server time to move the focus, were it to.
    WaitUntil([] { return false; }, 300);
    EXPECT_TRUE(typing.hasFocus());
    EXPECT_EQ(QApplication::activeWindow(), &typing);
}

}  // namespace
}  // namespace quillon::test

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    pid_t xvfb = -1;
    pid_t trayer = -1;
    const bool listing = GTEST_FLAG_GET(list_tests);
    if (listing) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    } else if (QStandardPaths::findExecutable("Xvfb").isEmpty() ||
               QStandardPaths::findExecutable("trayer").isEmpty()) {
        quillon::test::g_skip = "needs Xvfb and trayer";
        qputenv("QT_QPA_PLATFORM", "offscreen");
    } else if (const int display = quillon::test::StartXvfb(xvfb); display < 0) {
        quillon::test::g_skip = "Xvfb did not start";
        qputenv("QT_QPA_PLATFORM", "offscreen");
    } else {
        qputenv("DISPLAY", QByteArray(":") + QByteArray::number(display));
        qputenv("QT_QPA_PLATFORM", "xcb");
        // The X11 tray, not a desktop's StatusNotifierItem host on the session bus.
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        trayer = quillon::test::Spawn({"trayer", "--edge", "bottom", "--align", "right",
                                       "--widthtype", "pixel", "--width", "120", "--heighttype",
                                       "pixel", "--height", "24", "--transparent", "false"});
    }
    int status = 0;
    {
        QApplication app(argc, argv);
        if (trayer > 0 && !quillon::test::WaitUntil(
                              [] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 10000))
            quillon::test::g_skip = "trayer offered no tray";
        status = RUN_ALL_TESTS();
    }
    quillon::test::Stop(trayer);
    quillon::test::Stop(xvfb);
    if (quillon::test::g_displayPipe >= 0)
        close(quillon::test::g_displayPipe);
    return status;
}
