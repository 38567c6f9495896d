/*
 * Checks that SingleInstance lets only one holder run per settings file. In one process, a second
 * Claim on the same file fails and calls the first holder's callback, while a different file
 * claims freely. Against the built program, it checks three things: a second start exits, a copy
 * killed with SIGKILL leaves no lock that keeps the next start out, and --replace takes over. The
 * process checks read the lock file named by SingleInstance::LockPath, whose first line holds the
 * process id of the copy that runs.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include "mainframe/SingleInstance.h"
#include "tests/support/TestUtil.h"

using namespace quillon;
using quillon::test::WaitUntil;

namespace {

TEST(SingleInstanceTest, SecondClaimRaisesTheFirstAndOtherSettingsRunBeside) {
    QTemporaryDir dir;
    const QString settings = dir.filePath(QStringLiteral("a.ini"));
    SingleInstance first(settings);
    int raised = 0;
    ASSERT_TRUE(first.Claim([&raised] { ++raised; }));

    SingleInstance second(settings);
    EXPECT_FALSE(second.Claim([] { ADD_FAILURE() << "the second copy was raised"; }));
    // The first holder's callback may come later than the failed Claim returns, so the count is
    // polled rather than checked at once.
    EXPECT_TRUE(WaitUntil([&raised] { return raised == 1; }));

    SingleInstance other(dir.filePath(QStringLiteral("b.ini")));
    // A different settings file means a different lock, so this claim succeeds although first
    // still holds its own; an empty callback is enough here.
    EXPECT_TRUE(other.Claim({}));
}

// The program itself: a second start ends at once and leaves the first
// running; a copy killed with -9 does not keep the next start out; a restart
// (--replace) waits for the running copy to end and then runs.
TEST(SingleInstanceTest, TheProgramRunsOnceEvenAfterACrash) {
    QTemporaryDir dir;
    const QString settings = dir.filePath(QStringLiteral("quillon_unicode.ini"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
    const QStringList arguments{QStringLiteral("--settings"), settings, QStringLiteral("-")};
    // Every copy gets the same environment and settings file, so all of them compete for one lock;
    // extra arguments go after the fixed ones.
    auto start = [&](QProcess& program, QStringList extra = {}) {
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(QUILLON_PROGRAM_BUILT_AT), arguments + extra);
        return program.waitForStarted(10000);
    };
    // The copy that runs is the one whose process the lock file names.
    auto runs = [&](const QProcess& program) {
        return WaitUntil(
            [&] {
                QFile lock(SingleInstance::LockPath(settings));
                return lock.open(QIODevice::ReadOnly) &&
                       lock.readLine().trimmed().toLongLong() == program.processId();
            },
            30000);
    };
    // The runs check computes LockPath in this process, so this process needs the same runtime
    // directory the children were given to find their lock file.
    qputenv("XDG_RUNTIME_DIR", dir.path().toLocal8Bit());

    QProcess first;
    ASSERT_TRUE(start(first));
    ASSERT_TRUE(runs(first));

    QProcess second;
    ASSERT_TRUE(start(second));
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);

    ::kill(static_cast<pid_t>(first.processId()), SIGKILL);
    ASSERT_TRUE(first.waitForFinished(10000));
    QProcess third;
    ASSERT_TRUE(start(third));
    EXPECT_TRUE(runs(third)) << "a crashed copy kept the program out";

    QProcess restarted;
    // The restarted copy starts while third still runs and holds the lock, and only then is third
    // stopped, so the restarted copy must wait for it rather than quit as the second copy did.
    ASSERT_TRUE(start(restarted, {QStringLiteral("--replace")}));
    third.terminate();
    ASSERT_TRUE(third.waitForFinished(10000));
    EXPECT_TRUE(runs(restarted)) << "the restarted copy did not take over";
    EXPECT_EQ(restarted.state(), QProcess::Running);
    restarted.kill();
    restarted.waitForFinished(10000);
}

}  // namespace
