// quillon: the messenger's executable. The command line is read in
// CommandLine: --help and --version answer without a window; any argument
// other than "--settings FILE" (a settings file of the caller's, in INI form)
// and "--trace" (the protocol trace on standard error) keeps the program from
// signing in automatically.

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLoggingCategory>
#include <QTimer>
#include <QTranslator>
#include <cstdio>
#include <optional>

#include "app/ProgramVersion.h"
#include "app/gui/AppStyle.h"
#include "app/gui/CSignInForm.h"
#include "desktop/gui/WindowSystem.h"
#include "mainframe/CMainFrame.h"
#include "mainframe/CommandLine.h"
#include "mainframe/SingleInstance.h"
#include "platform/AppPaths.h"
#include "platform/FontConfigWarmUp.h"
#include "platform/ForegroundWindow.h"
#include "settings/SettingsStore.h"

using namespace quillon;

namespace {

// With QUILLON_SAY_WHEN_SHOWN or QUILLON_QUIT_WHEN_SHOWN set (the start-up
// benchmark) the program writes "shown" on standard error once the main window
// has been painted for the first time, and with the second it ends then. It
// watches every widget: the frame itself gets no paint event, its children
// cover it. exit() rather than quit(), which the frame's close box would refuse.
class FirstPaint final : public QObject {
  public:
    explicit FirstPaint(bool quit) : m_quit(quit) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            std::fputs("shown\n", stderr);
            std::fflush(stderr);
            if (m_quit)
                QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    bool m_quit;
    bool m_seen = false;
};

QLoggingCategory::CategoryFilter previousFilter = nullptr;

// With --trace: whatever the logging rules say, the trace is written.
void TraceAlwaysOn(QLoggingCategory* category) {
    if (previousFilter)
        previousFilter(category);
    if (qstrcmp(category->categoryName(), "quillon.trace") == 0)
        category->setEnabled(QtDebugMsg, true);
}

// --help, --version and a command line that cannot be read: answered on the
// terminal, before any window (and without a display). Null when the program
// goes on.
std::optional<int> AnswerOnTerminal(int argc, char** argv, const CommandLine& line) {
    if (!line.help && !line.version && line.error.isEmpty())
        return std::nullopt;
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quillon"));
    if (!line.error.isEmpty()) {
        std::fprintf(stderr, "quillon: %s\n\n%s", qPrintable(line.error),
                     qPrintable(CommandLine::HelpText()));
        return 2;
    }
    if (line.help)
        std::fputs(qPrintable(CommandLine::HelpText()), stdout);
    else
        std::printf("quillon %s\n", qPrintable(ProgramVersion()));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QStringList rawArguments;
    for (int i = 0; i < argc; ++i)
        rawArguments << QString::fromLocal8Bit(argv[i]);
    const CommandLine line = CommandLine::Parse(rawArguments);
    if (const auto code = AnswerOnTerminal(argc, argv, line))
        return *code;

    // Read beside the set-up below; waited for before the first window.
    FontConfigWarmUp fonts;
    QApplication app(argc, argv);
    InstallAppStyle();
    QApplication::setApplicationName(QStringLiteral("quillon"));
    // Ties the windows to the menu entry (task bars, Wayland, notifications).
    QGuiApplication::setDesktopFileName(QStringLiteral("org.quillon.Quillon"));
    // The close box only hides the window; the program ends with 'EXIT'.
    QApplication::setQuitOnLastWindowClosed(false);

    // Qt's own buttons and dialogs speak Korean too, where the translation is installed.
    QTranslator qtKorean;
    if (qtKorean.load(QLocale(QLocale::Korean), QStringLiteral("qtbase"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtKorean);

    // The trace shows the protocol, so it is written only when the user asks:
    // --trace, or QT_LOGGING_RULES / QT_LOGGING_CONF, which Qt reads after
    // this rule and so outrank it. --trace outranks them in turn.
    if (line.trace)
        previousFilter = QLoggingCategory::installFilter(TraceAlwaysOn);
    else
        QLoggingCategory::setFilterRules(QStringLiteral("quillon.trace.debug=false"));
    QStringList restartArguments;
    if (line.trace)
        restartArguments << QStringLiteral("--trace");
    if (!line.settingsFile.isEmpty()) {
        const QString& file = line.settingsFile;
        InstallSettings(std::make_unique<SettingsStore>(file, file + QStringLiteral(".user")));
        // Custom names go beside the caller's settings, not into the user's folder.
        SetDataDirOverride(QFileInfo(file).absolutePath());
        Settings().CreateIniFile();
        restartArguments << QStringLiteral("--settings") << file;
    }

    // Custom names are written into it as soon as they are given.
    MakePrivateDir(DataDir());

    // One copy per settings file; a second start shows the first and ends.
    // The copy a restart starts waits for this one to end first.
    SingleInstance instance(Settings().IniPath());
    CMainFrame* running = nullptr;
    const auto wait =
        line.replace ? std::chrono::milliseconds(15000) : std::chrono::milliseconds(0);
    if (!instance.Claim(
            [&running] {
                if (running)
                    running->BringForward();
            },
            wait))
        return 0;
    // A restart (the sign-in form's) keeps the settings file and the trace.
    restartArguments << QStringLiteral("--replace");
    CSignInForm::SetRestartArguments(restartArguments);

    CMainFrame::Options options;
    options.hasArguments = line.hasOtherArguments;
    // Under Wayland no client may know which window is active or full
    // screen: automatic busy is not guessed there.
    if (!IsWaylandSession())
        options.foreground = MakeX11ForegroundWindowQuery();
    fonts.Wait();
    CMainFrame frame(std::move(options));
    running = &frame;
    const bool quitWhenShown = qEnvironmentVariableIsSet("QUILLON_QUIT_WHEN_SHOWN");
    FirstPaint firstPaint(quitWhenShown);
    if (quitWhenShown || qEnvironmentVariableIsSet("QUILLON_SAY_WHEN_SHOWN"))
        app.installEventFilter(&firstPaint);
    frame.ShowAtStart();
    return app.exec();
}
