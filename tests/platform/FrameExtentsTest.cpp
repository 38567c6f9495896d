// The frame a window manager announces, asked of a real one (openbox) on an X
// server of the test's own, and the answer without one.
#include <gtest/gtest.h>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>

#include "platform/FrameExtents.h"
#include "tests/support/OwnXServer.h"
#include "tests/support/TestUtil.h"

#include <X11/Xlib.h>

using namespace quillon;
using quillon::test::OwnXServer;
using quillon::test::WaitUntil;

namespace {

// Asked on a connection the caller holds, as the main window asks on the toolkit's.
bool AnswersOnOwnConnection(const QByteArray& name) {
    Display* display = XOpenDisplay(name.constData());
    if (!display)
        return false;
    const bool answers = WindowManagerAnswersFrameRequests(display);
    XCloseDisplay(display);
    return answers;
}

TEST(FrameExtentsTest, NoDisplayOrNoWindowManagerGivesNoFrameAtOnce) {
    EXPECT_FALSE(WindowManagerFrame(QByteArray()).has_value());
    EXPECT_FALSE(WindowManagerFrame(QByteArray(":9999")).has_value());

    OwnXServer server;
    if (!server.Start())
        GTEST_SKIP() << "no Xvfb";
    QElapsedTimer timer;
    timer.start();
    // A bare server: nobody announces frames, and nobody is waited for.
    EXPECT_FALSE(WindowManagerFrame(server.Name(), 5000).has_value());
    EXPECT_LT(timer.elapsed(), 2000);
    EXPECT_FALSE(AnswersOnOwnConnection(server.Name()));
    EXPECT_FALSE(WindowManagerAnswersFrameRequests(nullptr));
}

TEST(FrameExtentsTest, AWindowManagerAnnouncesItsCaptionAndBorders) {
    const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
    if (openbox.isEmpty())
        GTEST_SKIP() << "no openbox";
    OwnXServer server;
    if (!server.Start())
        GTEST_SKIP() << "no Xvfb";
    QProcess manager;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(server.Name()));
    manager.setProcessEnvironment(environment);
    manager.start(openbox, {QStringLiteral("--sm-disable")});
    ASSERT_TRUE(manager.waitForStarted());

    std::optional<QMargins> frame;
    ASSERT_TRUE(WaitUntil(
        [&] { return (frame = WindowManagerFrame(server.Name(), 200)).has_value(); }, 15000));
    // A caption on top, borders around; all of them modest.
    EXPECT_GT(frame->top(), frame->bottom());
    EXPECT_GE(frame->top(), 10);
    for (int side : {frame->left(), frame->top(), frame->right(), frame->bottom()}) {
        EXPECT_GE(side, 0);
        EXPECT_LT(side, 100);
    }
    EXPECT_TRUE(AnswersOnOwnConnection(server.Name()));
    // Asked again, the same answer.
    EXPECT_EQ(WindowManagerFrame(server.Name(), 1000), frame);

    manager.terminate();
    manager.waitForFinished(5000);
}

}  // namespace
