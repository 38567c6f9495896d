// The main of the tests that need a desktop: they run on a real X server of
// their own with the openbox window manager (and a tray with
// --desktop-tray=1 or QUILLON_TEST_TRAY=1), at the scale --desktop-scale=N
// or QT_SCALE_FACTOR names. Without Xvfb or openbox every test is skipped,
// saying why.
#include <gtest/gtest.h>
#include <QApplication>
#include <cstring>

#include "tests/support/TestDesktop.h"

namespace {

class SkipAll final : public ::testing::Environment {
  public:
    explicit SkipAll(std::string why) : m_why(std::move(why)) {}
    void SetUp() override { GTEST_SKIP() << m_why; }

  private:
    std::string m_why;
};

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    bool listing = false;
    bool tray = qEnvironmentVariableIntValue("QUILLON_TEST_TRAY") != 0;
    for (int i = 1; i < argc; ++i) {
        listing = listing || std::strcmp(argv[i], "--gtest_list_tests") == 0;
        if (std::strncmp(argv[i], "--desktop-scale=", 16) == 0)
            qputenv("QT_SCALE_FACTOR", argv[i] + 16);
        else if (std::strncmp(argv[i], "--desktop-tray=", 15) == 0)
            tray = std::strcmp(argv[i] + 15, "0") != 0;
    }

    quillon::test::TestDesktop desktop;
    // Room for windows at 2x: 1600 x 1200 is 800 x 600 logical pixels.
    const bool started = !listing && desktop.Start(QSize(1600, 1200), tray);
    if (started) {
        qputenv("DISPLAY", desktop.Display());
        qputenv("QT_QPA_PLATFORM", "xcb");
    } else {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        if (!listing)
            ::testing::AddGlobalTestEnvironment(new SkipAll(desktop.Why().toStdString()));
    }
    // The desktop's own theme would make the tests depend on who runs them.
    qunsetenv("QT_QPA_PLATFORMTHEME");
    int result = 0;
    {
        QApplication app(argc, argv);
        result = RUN_ALL_TESTS();
    }
    desktop.Stop();
    return result;
}
