#include <gtest/gtest.h>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <memory>

#include "desktop/IdleLibrary.h"
#include "tests/support/OwnXServer.h"
#include "tests/support/TestUtil.h"

using namespace quillon;
using namespace quillon::test;

namespace {

const QString kBuilt = QStringLiteral(QUILLON_AWAY_BUILT_AT);

// Moves the pointer on the display through the XTEST extension, as a user would.
bool MovePointer(const QByteArray& display, int x, int y) {
    QProcess xdotool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display));
    xdotool.setProcessEnvironment(env);
    xdotool.start(QStringLiteral("xdotool"), {"mousemove", QString::number(x), QString::number(y)});
    return xdotool.waitForFinished(10000) && xdotool.exitCode() == 0;
}

class IdleLibraryXTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            GTEST_SKIP() << "xdotool is not installed";
        if (!m_server.Start())
            GTEST_SKIP() << "Xvfb is not installed or did not start";
        m_oldDisplay = qgetenv("DISPLAY");
        m_oldWayland = qgetenv("WAYLAND_DISPLAY");
        qputenv("DISPLAY", m_server.Name());
        qunsetenv("WAYLAND_DISPLAY");
    }
    void TearDown() override {
        if (m_server.Name().isEmpty())
            return;
        qputenv("DISPLAY", m_oldDisplay);
        if (!m_oldWayland.isEmpty())
            qputenv("WAYLAND_DISPLAY", m_oldWayland);
    }

    std::unique_ptr<IdleLibrary> Load() {
        QString why;
        auto library = IdleLibrary::Load(kBuilt, &why);
        EXPECT_TRUE(library) << why.toStdString();
        return library;
    }

    OwnXServer m_server;
    QByteArray m_oldDisplay;
    QByteArray m_oldWayland;
};

TEST_F(IdleLibraryXTest, IdleGrowsWithoutInputAndEndsWithIt) {
    auto library = Load();
    ASSERT_TRUE(library);
    EXPECT_TRUE(library->Watching());
    // Just started: not idle, even for a threshold of no time at all.
    EXPECT_FALSE(library->IsAway(0));

    // No input: after a little more than a second it counts as idle for 1 s.
    ASSERT_TRUE(WaitUntil([&] { return library->IsAway(1); }, 10000));
    EXPECT_FALSE(library->IsAway(3600));

    // Restarted while the server has seen no input for over a second: a
    // fresh start is still not idle at once.
    library.reset();
    library = Load();
    ASSERT_TRUE(library);
    EXPECT_FALSE(library->IsAway(1));
    ASSERT_TRUE(WaitUntil([&] { return library->IsAway(1); }, 10000));

    // A pointer movement ends it at once.
    ASSERT_TRUE(MovePointer(m_server.Name(), 100, 120));
    EXPECT_FALSE(library->IsAway(1));
    EXPECT_FALSE(library->IsAway(0));
}

TEST_F(IdleLibraryXTest, AServerThatGoesAwayLeavesNoAnswerAndNoCrash) {
    auto library = Load();
    ASSERT_TRUE(library);
    ASSERT_TRUE(WaitUntil([&] { return library->IsAway(1); }, 10000));
    m_server.Stop();
    EXPECT_FALSE(library->IsAway(1));
    EXPECT_FALSE(library->IsAway(0));
    // A new server on the same display name would answer again; none now.
    EXPECT_FALSE(library->IsAway(0));
}

}  // namespace
