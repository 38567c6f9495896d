#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include "settings/PasswordScramble.h"
#include "tests/support/LocalService.h"
#include "tests/support/TestUtil.h"

using namespace quillon;
using namespace quillon::test;

namespace {

const QString kAccount = QStringLiteral("demo@quillon.test");
const QString kPassword = QStringLiteral("demo");

struct Case {
    const char* what;
    QStringList extraArguments;
    const char* loggingRules;  // QT_LOGGING_RULES, or none
    bool traced;
};

// quillon itself against the devserver, with the demo account remembered
// and automatic sign-in on, as scripts/demo.sh starts it.
class TraceOptionTest : public ::testing::TestWithParam<Case> {
  protected:
    TraceOptionTest() {
        EXPECT_TRUE(service.started);
        Settings().Set(Key::kAutoSignIn, 1);
        Settings().Set(Key::kSaveAccount, 1);
        Settings().Set(Key::kSavePassword, 1);
        Settings().Set(Key::kAccount, kAccount);
        Settings().Set(Key::kPassword, ScramblePassword(kAccount + kPassword));
    }
    ~TraceOptionTest() override {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(10000);
        }
    }

    void Start(const Case& c) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_LOGGING_RULES"));
        env.remove(QStringLiteral("QT_LOGGING_CONF"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        if (c.loggingRules)
            env.insert(QStringLiteral("QT_LOGGING_RULES"), QString::fromUtf8(c.loggingRules));
        program.setProcessEnvironment(env);
        program.setProgram(QStringLiteral(QUILLON_PROGRAM_BUILT_AT));
        program.setArguments(
            QStringList{QStringLiteral("--settings"), service.dir.filePath("quillon_unicode.ini")} +
            c.extraArguments);
        program.start();
    }
    QByteArray ErrorOutput() {
        errors += program.readAllStandardError();
        return errors;
    }
    // The server knows the account as signed in: it takes a challenge for it.
    bool SignedIn() { return service.server.sendControl("challenge " + kAccount.toUtf8()); }

    LocalService service;
    QProcess program;
    QByteArray errors;
};

}  // namespace

TEST_P(TraceOptionTest, TraceOnlyWhenAskedAndAutomaticSignInEitherWay) {
    const Case& c = GetParam();
    Start(c);
    ASSERT_TRUE(program.waitForStarted(10000));
    // Signed in automatically: --trace is not an argument that stops it.
    ASSERT_TRUE(WaitUntil([&] { return SignedIn(); }, 30000)) << ErrorOutput().constData();
    if (c.traced) {
        // The status answer after the list, and the challenge's answer, are traced.
        ASSERT_TRUE(WaitUntil([&] { return ErrorOutput().contains("N<<CHG "); }, 10000));
        ASSERT_TRUE(WaitUntil([&] { return ErrorOutput().contains("N<<QRY "); }, 10000));
        EXPECT_TRUE(ErrorOutput().contains("TWN S <hidden>"));
    } else {
        // The challenge answered is the last thing the program does here.
        ASSERT_TRUE(WaitUntil([&] { return SignedIn(); }, 10000));
        program.terminate();
        ASSERT_TRUE(program.waitForFinished(10000));
        EXPECT_FALSE(ErrorOutput().contains("quillon.trace")) << ErrorOutput().constData();
        EXPECT_FALSE(ErrorOutput().contains("N<<")) << ErrorOutput().constData();
    }
    EXPECT_FALSE(ErrorOutput().contains(("pwd=" + kPassword).toUtf8()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TraceOptionTest,
    ::testing::Values(
        Case{"default", {}, nullptr, false},
        Case{"option", {QStringLiteral("--trace")}, nullptr, true},
        Case{"rules", {}, "quillon.trace=true", true},
        // What the user types outranks what the environment says.
        Case{"option over rules", {QStringLiteral("--trace")}, "quillon.trace=false", true},
        Case{"rules off", {}, "quillon.trace=false", false}),
    [](const ::testing::TestParamInfo<Case>& info) {
        QString name = QString::fromUtf8(info.param.what);
        name.replace(u' ', u'_');
        return name.toStdString();
    });
