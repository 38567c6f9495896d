// quillon: the messenger's executable. Any command-line argument other than
// "--settings FILE" (a settings file of the caller's, in INI form) and
// "--trace" (the protocol trace on standard error) keeps the program from
// signing in automatically.

#include <QApplication>
#include <QLibraryInfo>
#include <QLoggingCategory>
#include <QTimer>
#include <QTranslator>

#include "app/gui/CSignInForm.h"
#include "mainframe/CMainFrame.h"
#include "platform/ForegroundWindow.h"
#include "settings/SettingsStore.h"

using namespace quillon;

namespace {

// With QUILLON_QUIT_WHEN_SHOWN set (the start-up benchmark) the program ends
// once the main window has been painted for the first time. It watches every
// widget: the frame itself gets no paint event, its children cover it. exit()
// rather than quit(), which the frame's close box would refuse.
class QuitWhenPainted final : public QObject {
  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        return QObject::eventFilter(watched, event);
    }
};

QLoggingCategory::CategoryFilter previousFilter = nullptr;

// With --trace: whatever the logging rules say, the trace is written.
void TraceAlwaysOn(QLoggingCategory* category) {
    if (previousFilter)
        previousFilter(category);
    if (qstrcmp(category->categoryName(), "quillon.trace") == 0)
        category->setEnabled(QtDebugMsg, true);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quillon"));
    // The close box only hides the window; the program ends with 'EXIT'.
    QApplication::setQuitOnLastWindowClosed(false);

    // Qt's own buttons and dialogs speak Korean too, where the translation is installed.
    QTranslator qtKorean;
    if (qtKorean.load(QLocale(QLocale::Korean), QStringLiteral("qtbase"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtKorean);

    QStringList arguments = QApplication::arguments().mid(1);
    // The trace shows the protocol, so it is written only when the user asks:
    // --trace, or QT_LOGGING_RULES / QT_LOGGING_CONF, which Qt reads after
    // this rule and so outrank it. --trace outranks them in turn.
    const bool trace = arguments.removeAll(QStringLiteral("--trace")) > 0;
    if (trace)
        previousFilter = QLoggingCategory::installFilter(TraceAlwaysOn);
    else
        QLoggingCategory::setFilterRules(QStringLiteral("quillon.trace.debug=false"));
    QStringList restartArguments;
    if (trace)
        restartArguments << QStringLiteral("--trace");
    const qsizetype settingsAt = arguments.indexOf(QStringLiteral("--settings"));
    if (settingsAt >= 0 && settingsAt + 1 < arguments.size()) {
        const QString file = arguments.at(settingsAt + 1);
        InstallSettings(std::make_unique<SettingsStore>(file, file + QStringLiteral(".user")));
        Settings().CreateIniFile();
        restartArguments << QStringLiteral("--settings") << file;
        arguments.remove(settingsAt, 2);
    }

    // A restart (the sign-in form's) keeps the settings file and the trace.
    CSignInForm::SetRestartArguments(restartArguments);

    CMainFrame::Options options;
    options.hasArguments = !arguments.isEmpty();
    options.foreground = MakeX11ForegroundWindowQuery();
    CMainFrame frame(std::move(options));
    // Shown without taking the focus from what the user is doing.
    frame.setAttribute(Qt::WA_ShowWithoutActivating);
    QuitWhenPainted quitWhenPainted;
    if (qEnvironmentVariableIsSet("QUILLON_QUIT_WHEN_SHOWN"))
        app.installEventFilter(&quitWhenPainted);
    frame.show();
    return app.exec();
}
