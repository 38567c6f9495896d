// Signs one account in to a messenger service through the notification
// session and prints every event and the protocol trace, then signs out.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTimer>
#include <cstdio>

#include "app/ServiceConfig.h"
#include "app/SettingsStore.h"
#include "net/SOCK_NS.h"
#include "platform/UserEvent.h"

using namespace quillon;

namespace {

QString CodeName(EventCode code) {
    if (code <= 0xFFFF)
        return QString::number(code);
    QString letters;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = static_cast<char>((code >> shift) & 0xFF);
        if (c)
            letters += QLatin1Char(c);
    }
    return letters;
}

class DemoOwner : public QObject {
  public:
    QString status = QStringLiteral("NLN");
    bool listComplete = false;

  protected:
    void customEvent(QEvent* event) override {
        UserEvent* e = AsUserEvent(event);
        if (!e)
            return;
        std::printf("event %s (%s) %s\n", qPrintable(CodeName(e->code())),
                    e->posted() ? "posted" : "sent", qPrintable(e->text()));
        std::fflush(stdout);
        switch (e->code()) {
            case EV("STAT"):
                e->setResult(status);
                break;
            case SOCK_NS::kListComplete:
                listComplete = true;
                break;
            case EV("CHG"):
                if (listComplete) {
                    std::printf("signed in; contact list complete; status %s\n",
                                qPrintable(e->text()));
                    QCoreApplication::exit(0);
                }
                break;
            case SOCK_NS::kConnectionLost:
                std::printf("connection failed or lost\n");
                QCoreApplication::exit(1);
                break;
            case SOCK_NS::kAuthFailed:
                std::printf("authentication failed\n");
                QCoreApplication::exit(2);
                break;
            default:
                break;
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Signs an account in and prints the trace."));
    parser.addHelpOption();
    const QCommandLineOption settingsOption(QStringLiteral("settings"),
                                            QStringLiteral("Settings (INI) file to use."),
                                            QStringLiteral("file"));
    const QCommandLineOption accountOption(QStringLiteral("account"), QStringLiteral("Account."),
                                           QStringLiteral("account"));
    const QCommandLineOption passwordOption(QStringLiteral("password"), QStringLiteral("Password."),
                                            QStringLiteral("password"));
    const QCommandLineOption statusOption(QStringLiteral("status"),
                                          QStringLiteral("First status (NLN, HDN ...)."),
                                          QStringLiteral("code"), QStringLiteral("NLN"));
    parser.addOptions({settingsOption, accountOption, passwordOption, statusOption});
    parser.process(app);
    if (!parser.isSet(accountOption) || !parser.isSet(passwordOption)) {
        std::fprintf(stderr, "--account and --password are required\n");
        return 64;
    }

    if (parser.isSet(settingsOption)) {
        const QString ini = parser.value(settingsOption);
        InstallSettings(std::make_unique<SettingsStore>(ini, ini + QStringLiteral(".user")));
    }

    DemoOwner owner;
    owner.status = parser.value(statusOption);
    SOCK_NS session(&owner);
    const ServiceConfig config = ServiceConfig::Read(Settings());
    ConfigureSession(session, config);
    std::printf("connecting to %s:%u\n", qPrintable(config.dispatchHost), config.dispatchPort);
    if (!session.Connect(parser.value(accountOption), parser.value(passwordOption))) {
        std::printf("could not start connecting\n");
        return 1;
    }
    QTimer::singleShot(90000, &app, [] {
        std::printf("timed out\n");
        QCoreApplication::exit(3);
    });
    const int rc = app.exec();
    session.Close();
    return rc;
}
