#include <gtest/gtest.h>
#include <QProcess>
#include <QStandardPaths>
#include <memory>

#include "platform/ForegroundWindow.h"
#include "tests/support/OwnXServer.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

using namespace quillon;
using quillon::test::OwnXServer;

namespace {

// The test's own client of the X server: it makes the windows and plays the
// window manager's part by setting _NET_ACTIVE_WINDOW on the root.
class ForegroundWindowTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        s_displayName = qgetenv("DISPLAY");
        if (s_displayName.isEmpty()) {
            s_server = new OwnXServer;
            if (s_server->Start(QSize(1024, 768)))
                s_displayName = s_server->Name();
        }
        // A server started without -noreset (xvfb-run's) resets, and refuses
        // connections meanwhile, whenever its last client leaves.
        if (!s_displayName.isEmpty())
            s_keepAlive = XOpenDisplay(s_displayName.constData());
    }
    static void TearDownTestSuite() {
        if (s_keepAlive)
            XCloseDisplay(s_keepAlive);
        s_keepAlive = nullptr;
        delete s_server;
        s_server = nullptr;
    }

    void SetUp() override {
        if (s_displayName.isEmpty())
            GTEST_SKIP() << "no X server: $DISPLAY is empty and Xvfb is not installed";
        m_display = XOpenDisplay(s_displayName.constData());
        ASSERT_NE(m_display, nullptr) << s_displayName.constData();
        m_root = DefaultRootWindow(m_display);
        m_query = MakeX11ForegroundWindowQuery(s_displayName);
    }
    void TearDown() override {
        if (!m_display)
            return;
        XDeleteProperty(m_display, m_root, Intern("_NET_ACTIVE_WINDOW"));
        XCloseDisplay(m_display);  // also destroys the test's windows
    }

    Atom Intern(const char* name) { return XInternAtom(m_display, name, False); }

    Window MakeWindow(const QRect& rect, Window parent = 0) {
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        const Window window =
            XCreateWindow(m_display, parent ? parent : m_root, rect.x(), rect.y(),
                          unsigned(rect.width()), unsigned(rect.height()), 0, CopyFromParent,
                          InputOutput, CopyFromParent, CWOverrideRedirect, &attributes);
        XMapWindow(m_display, window);
        XSync(m_display, False);
        return window;
    }

    void SetUtf8Title(Window window, const QString& title) {
        const QByteArray utf8 = title.toUtf8();
        XChangeProperty(m_display, window, Intern("_NET_WM_NAME"), Intern("UTF8_STRING"), 8,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(utf8.constData()),
                        int(utf8.size()));
        XSync(m_display, False);
    }

    void SetFrameExtents(Window window, long left, long right, long top, long bottom) {
        const long extents[4] = {left, right, top, bottom};
        XChangeProperty(m_display, window, Intern("_NET_FRAME_EXTENTS"), XA_CARDINAL, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(extents), 4);
        XSync(m_display, False);
    }

    void Activate(Window window) {
        const long value = long(window);
        XChangeProperty(m_display, m_root, Intern("_NET_ACTIVE_WINDOW"), XA_WINDOW, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(&value), 1);
        XSync(m_display, False);
    }

    static inline QByteArray s_displayName;
    static inline OwnXServer* s_server = nullptr;
    static inline Display* s_keepAlive = nullptr;
    Display* m_display = nullptr;
    Window m_root = 0;
    std::unique_ptr<ForegroundWindowQuery> m_query;
};

TEST(ForegroundWindowNoDisplayTest, AnswersNothingWithoutAServer) {
    const QByteArray saved = qgetenv("DISPLAY");
    qunsetenv("DISPLAY");
    auto fromEnvironment = MakeX11ForegroundWindowQuery();
    if (!saved.isEmpty())
        qputenv("DISPLAY", saved);
    EXPECT_FALSE(fromEnvironment->Active());
    EXPECT_FALSE(fromEnvironment->ScreenSize());

    // A display that no server answers on, asked twice: still no answer.
    auto nowhere = MakeX11ForegroundWindowQuery(":4711");
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(nowhere->Active());
        EXPECT_FALSE(nowhere->ScreenSize());
    }
}

TEST_F(ForegroundWindowTest, ReportsTitleAndRootGeometryOfTheActiveWindow) {
    const Window window = MakeWindow(QRect(30, 40, 200, 100));
    SetUtf8Title(window, QString::fromUtf8("메신저 — 대화 창"));
    Activate(window);

    const auto info = m_query->Active();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->title, QString::fromUtf8("메신저 — 대화 창"));
    EXPECT_EQ(info->rect, QRect(30, 40, 200, 100));

    // A window manager's frame around the window counts as part of it.
    SetFrameExtents(window, 4, 6, 24, 8);
    const auto framed = m_query->Active();
    ASSERT_TRUE(framed);
    EXPECT_EQ(framed->rect, QRect(26, 16, 210, 132));
}

TEST_F(ForegroundWindowTest, PlacesAReparentedWindowInRootCoordinates) {
    // A reparenting window manager puts the client inside its frame window.
    const Window frame = MakeWindow(QRect(100, 50, 300, 200));
    const Window client = MakeWindow(QRect(10, 20, 280, 170), frame);
    Activate(client);

    const auto info = m_query->Active();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->rect, QRect(110, 70, 280, 170));
    EXPECT_TRUE(info->title.isEmpty());
}

TEST_F(ForegroundWindowTest, ReadsTheOldStyleTitleWhenThereIsNoUtf8One) {
    const Window window = MakeWindow(QRect(0, 0, 50, 50));
    XStoreName(m_display, window, "Caf\xe9 terminal");  // WM_NAME in Latin-1
    XSync(m_display, False);
    Activate(window);

    const auto info = m_query->Active();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->title, QString::fromUtf8("Café terminal"));

    // The UTF-8 title wins once the window has one.
    SetUtf8Title(window, QString::fromUtf8("한글 제목"));
    EXPECT_EQ(m_query->Active()->title, QString::fromUtf8("한글 제목"));
}

TEST_F(ForegroundWindowTest, AWindowOfScreenSizeCoversTheScreen) {
    const int screen = DefaultScreen(m_display);
    const QSize size(DisplayWidth(m_display, screen), DisplayHeight(m_display, screen));
    const auto screenSize = m_query->ScreenSize();
    ASSERT_TRUE(screenSize);
    EXPECT_EQ(*screenSize, size);
    if (s_server) {
        EXPECT_EQ(*screenSize, QSize(1024, 768));  // the server this test started
    }

    const Window full = MakeWindow(QRect(QPoint(0, 0), size));
    Activate(full);
    const auto info = m_query->Active();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->rect, QRect(QPoint(0, 0), *screenSize));

    // One pixel less is not the whole screen.
    const Window almost = MakeWindow(QRect(QPoint(0, 0), size - QSize(0, 1)));
    Activate(almost);
    EXPECT_NE(m_query->Active()->rect.size(), *screenSize);
}

TEST_F(ForegroundWindowTest, NoAnswerWithoutAnActiveWindowOrForAVanishedOne) {
    // No window manager: nobody sets _NET_ACTIVE_WINDOW.
    XDeleteProperty(m_display, m_root, Intern("_NET_ACTIVE_WINDOW"));
    XSync(m_display, False);
    EXPECT_FALSE(m_query->Active());

    // The property names the root (nothing active) or a window that is gone:
    // the X error is ours to absorb, and later questions are answered again.
    Activate(m_root);
    EXPECT_FALSE(m_query->Active());
    const Window gone = MakeWindow(QRect(0, 0, 10, 10));
    XDestroyWindow(m_display, gone);
    Activate(gone);
    EXPECT_FALSE(m_query->Active());
    EXPECT_FALSE(m_query->Active());

    const Window window = MakeWindow(QRect(5, 6, 70, 80));
    Activate(window);
    const auto info = m_query->Active();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->rect, QRect(5, 6, 70, 80));
}

TEST(ForegroundWindowServerLossTest, SurvivesTheServerGoingAwayAndReconnects) {
    // Xlib's default reaction to a lost connection is to end the process.
    OwnXServer server;
    if (!server.Start(QSize(640, 480)))
        GTEST_SKIP() << "Xvfb is not installed";
    auto query = MakeX11ForegroundWindowQuery(server.Name());
    ASSERT_EQ(query->ScreenSize(), QSize(640, 480));
    EXPECT_FALSE(query->Active());

    server.Stop();
    EXPECT_FALSE(query->Active());
    EXPECT_FALSE(query->Active());

    // A new server on the same display is found again.
    OwnXServer again;
    ASSERT_TRUE(again.Start(QSize(800, 600), server.Name()));
    EXPECT_EQ(query->ScreenSize(), QSize(800, 600));
    EXPECT_FALSE(query->Active());
}

}  // namespace
