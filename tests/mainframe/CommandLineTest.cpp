/*
 * Checks command-line parsing in two ways. First, CommandLine::Parse is fed argument lists and
 * each parsed field is compared against a table. Second, the built program is started as a child
 * process with every display variable removed, to show that help, version and a parse error each
 * answer and exit before any window is made. The columns of a table row follow the struct's fields
 * in order. SCOPED_TRACE labels each failure with the joined arguments, so the failing row can be
 * told apart.
 */
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include "app/ProgramVersion.h"
#include "mainframe/CommandLine.h"

using namespace quillon;

namespace {

// Per the table, an unknown option, a lone "-" or a bare word sets hasOtherArguments without an
// error. Other options on the same line are still parsed, as the "--bogus --trace" row shows with
// trace set. Only "--settings" with nothing after it is an error.
TEST(CommandLineTest, OptionsAndWhatKeepsTheProgramFromSigningInByItself) {
    // One row of expectations for one argument list. settings is compared as UTF-8 text, and an
    // empty string there means no settings file was given.
    struct Case {
        QStringList arguments;  // after the program's name
        bool help, version, trace;
        const char* settings;
        bool other;
        bool error;
    };
    const Case cases[] = {
        {{}, false, false, false, "", false, false},
        {{"--trace"}, false, false, true, "", false, false},
        {{"--settings", "/tmp/q.ini", "--trace"}, false, false, true, "/tmp/q.ini", false, false},
        {{"--settings=/tmp/q.ini"}, false, false, false, "/tmp/q.ini", false, false},
        {{"-"}, false, false, false, "", true, false},
        {{"-", "--trace"}, false, false, true, "", true, false},
        {{"--bogus", "--trace"}, false, false, true, "", true, false},
        {{"hello"}, false, false, false, "", true, false},
        {{"--help"}, true, false, false, "", false, false},
        {{"-h"}, true, false, false, "", false, false},
        {{"--version"}, false, true, false, "", false, false},
        {{"--settings"}, false, false, false, "", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        // Parse receives the list as argv holds it, with the program name first, so the table rows
        // leave that name out.
        const CommandLine line = CommandLine::Parse(QStringList{"quillon"} + c.arguments);
        EXPECT_EQ(line.help, c.help);
        EXPECT_EQ(line.version, c.version);
        EXPECT_EQ(line.trace, c.trace);
        EXPECT_EQ(line.settingsFile, QString::fromUtf8(c.settings));
        EXPECT_EQ(line.hasOtherArguments, c.other);
        // Only whether an error was reported is checked here; its wording is checked against the
        // real program in the next test.
        EXPECT_EQ(!line.error.isEmpty(), c.error);
    }
}

// The program itself with no display at all: it answers and ends, so no
// window (and no display connection) was ever made.
TEST(CommandLineTest, HelpAndVersionAnswerWithoutADisplay) {
    struct Case {
        QStringList arguments;
        int exitCode;
        QByteArray out;  // contained in standard output, or else standard error
        bool onStdout;
    };
    // The error row expects exit code 2 and its message on standard error; the other rows exit 0
    // and print to standard output. The version row builds the exact line "quillon <version>\n"
    // from ProgramVersion(), so the built program and this test must report the same version.
    const Case cases[] = {
        {{"--help"}, 0, "--settings <FILE>", true},
        {{"-h"}, 0, "--trace", true},
        {{"--version"}, 0, "quillon " + ProgramVersion().toUtf8() + "\n", true},
        {{"--settings"}, 2, "Missing value after '--settings'", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        QProcess program;
        // A copy of the current environment loses DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM, so
        // the child has no display to reach. These cases pass only if it answers without one.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(QUILLON_PROGRAM_BUILT_AT), c.arguments);
        // The 30-second bound turns a hang into a failure, and ASSERT ends the test there instead
        // of reading from a process that is still running.
        ASSERT_TRUE(program.waitForFinished(30000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), c.exitCode);
        const QByteArray out = program.readAllStandardOutput();
        const QByteArray err = program.readAllStandardError();
        // On failure both streams are printed, so a message that went to the wrong stream is
        // visible.
        EXPECT_TRUE((c.onStdout ? out : err).contains(c.out)) << out.constData() << err.constData();
    }
}

}  // namespace
