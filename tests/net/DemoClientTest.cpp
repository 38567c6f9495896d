#include <gtest/gtest.h>
#include <QProcess>

#include "tests/support/LocalService.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/TestUtil.h"

using namespace quillon;
using namespace quillon::test;

namespace {

constexpr char kDemo[] = "demo@quillon.test";

// The scripted client, run on the service's settings, with what it printed.
class DemoRun {
  public:
    explicit DemoRun(const LocalService& service, QStringList arguments) {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(QUILLON_DEMO_BUILT_AT),
                        QStringList{"--settings", service.dir.filePath("quillon_unicode.ini"),
                                    "--account", kDemo, "--password", "demo"} +
                            arguments);
    }
    ~DemoRun() {
        m_process.kill();
        m_process.waitForFinished();
    }

    // Waits until `text` has been printed `times` times in all.
    bool WaitFor(const QByteArray& text, qsizetype times = 1, int timeoutMs = 30000) {
        return WaitUntil(
            [&] {
                printed += m_process.readAllStandardOutput();
                return printed.count(text) >= times;
            },
            timeoutMs);
    }
    // Waits for the end; its exit code, or -1 when it goes on.
    int WaitForExit(int timeoutMs = 30000) {
        const bool ended = WaitUntil(
            [&] {
                printed += m_process.readAllStandardOutput();
                return m_process.state() == QProcess::NotRunning;
            },
            timeoutMs);
        printed += m_process.readAllStandardOutput();
        return ended && m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }
    QProcess& Process() { return m_process; }

    QByteArray printed;

  private:
    QProcess m_process;
};

}  // namespace

// Hidden, the service gives no switchboard (913): the conversation says so
// and the client ends at once instead of waiting for its time-out.
TEST(DemoClientTest, AHiddenUserRefusedASwitchboardIsToldAtOnce) {
    LocalService service;
    ASSERT_TRUE(service.started);
    DemoRun demo(service, {"--status", "HDN", "--say", "hello"});
    EXPECT_EQ(demo.WaitForExit(), 4) << demo.printed.constData();
    EXPECT_TRUE(demo.printed.contains("conversation error 913")) << demo.printed.constData();
}

// --stay: signed in until interrupted, signed in again after the server drops
// the connection, and signed out properly (OUT) when interrupted.
TEST(DemoClientTest, StaysSignedInThroughALostConnectionUntilInterrupted) {
    LocalService service;
    ASSERT_TRUE(service.started);
    DemoRun demo(service, {"--stay"});
    ASSERT_TRUE(demo.WaitFor("staying signed in until interrupted")) << demo.printed.constData();

    ASSERT_TRUE(service.server.sendControl(QByteArray("drop ") + kDemo));
    ASSERT_TRUE(demo.WaitFor("staying signed in until interrupted", 2)) << demo.printed.constData();
    EXPECT_TRUE(demo.printed.contains("connection failed or lost\nsigning in again\n"));

    demo.Process().terminate();
    EXPECT_EQ(demo.WaitForExit(), 0) << demo.printed.constData();
    EXPECT_TRUE(demo.printed.contains("interrupted; signing out"));
    // The server heard a sign-out, not a dropped connection.
    ASSERT_TRUE(WaitUntil(
        [&] { return ReadAll(service.server.dataDir() + "/devserver.log").contains("< OUT"); }));
}

// A dispatch server that takes the connection and never answers: the client
// gives up after --answer-timeout, and with --stay tries again.
TEST(DemoClientTest, ASilentServerIsLeftAfterTheAnswerTimeout) {
    LocalService service;
    ASSERT_TRUE(service.started);
    ScriptedServer silent;
    Settings().SetInt("CONFIG", "NS_PORT", silent.port());
    {
        DemoRun demo(service, {"--answer-timeout", "1"});
        EXPECT_EQ(demo.WaitForExit(), 1) << demo.printed.constData();
        EXPECT_TRUE(demo.printed.contains("connection failed or lost"));
        ASSERT_TRUE(silent.waitForConnection(0));
        EXPECT_TRUE(silent.waitForDisconnect(0));
    }
    DemoRun demo(service, {"--answer-timeout", "1", "--stay"});
    ASSERT_TRUE(silent.waitForConnection(1));
    ASSERT_TRUE(silent.waitForDisconnect(1, 10000));
    ASSERT_TRUE(silent.waitForConnection(2, 10000));
    EXPECT_TRUE(demo.WaitFor("signing in again")) << demo.printed.constData();
    EXPECT_EQ(demo.Process().state(), QProcess::Running);
}
