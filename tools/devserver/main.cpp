// quillon-devserver: a stand-in messenger service on loopback for tests and demos.

#include <unistd.h>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cstdio>
#include <optional>

#include "tools/devserver/AccountStore.h"
#include "tools/devserver/ControlChannel.h"
#include "tools/devserver/DispatchServer.h"
#include "tools/devserver/NotificationServer.h"
#include "tools/devserver/PassportEndpoints.h"
#include "tools/devserver/PassportTickets.h"
#include "tools/devserver/SwitchboardCookies.h"
#include "tools/devserver/SwitchboardServer.h"
#include "tools/devserver/VersionEndpoint.h"
#include "tools/devserver/http/HttpsServer.h"
#include "tools/devserver/http/SelfSignedCert.h"

using namespace quillon::devserver;

namespace {

// Returns 1 so that main can pass the result straight back as the exit status.
int Fail(const QString& message) {
    std::fprintf(stderr, "quillon-devserver: %s\n", qUtf8Printable(message));
    return 1;
}

// Rejects text that is not an unsigned number and values above 65535, e.g. "70000" or "abc" give
// nullopt; "0" passes and means a free port.
std::optional<quint16> PortOption(const QCommandLineParser& parser, const QString& name) {
    bool ok = false;
    const uint value = parser.value(name).toUInt(&ok);
    if (!ok || value > 65535)
        return std::nullopt;
    return static_cast<quint16>(value);
}

// Used both for the help text and when --data is not given.
QString DefaultDataDir() {
    // Honours XDG_DATA_HOME and falls back to ~/.local/share.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/quillon-devserver");
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quillon-devserver"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral(
            "A local messenger service (MSNP8 dispatch, notification and switchboard servers, "
            "Passport over HTTPS) on 127.0.0.1, with a demo contact, echo@quillon.test, that "
            "answers every message.\nWhen it listens it prints one line: READY dispatch=<port> "
            "ns=<port> https=<port> nexus=<url> ca=<certificate file>\nList changes are "
            "written back to the accounts file.\n\n") +
        QString::fromLatin1(NotificationServer::controlHelp() + VersionEndpoint::controlHelp() +
                            SwitchboardServer::controlHelp()));
    parser.addHelpOption();
    parser.addOptions({
        {QStringLiteral("data"),
         QStringLiteral("Folder for the certificate and the default accounts file (default %1).")
             .arg(DefaultDataDir()),
         QStringLiteral("DIR")},
        {QStringLiteral("accounts"),
         QStringLiteral("Accounts file (default DIR/accounts.json, created with demo accounts)."),
         QStringLiteral("FILE")},
        {QStringLiteral("dispatch-port"),
         QStringLiteral("Dispatch server port (default 1863); 0 picks a free one."),
         QStringLiteral("N"), QStringLiteral("1863")},
        {QStringLiteral("ns-port"),
         QStringLiteral("Notification server port (default: a free one)."), QStringLiteral("N"),
         QStringLiteral("0")},
        {QStringLiteral("https-port"),
         QStringLiteral("Passport HTTPS port (default 8443); 0 picks a free one."),
         QStringLiteral("N"), QStringLiteral("8443")},
        {QStringLiteral("sb-port"), QStringLiteral("Switchboard port (default: a free one)."),
         QStringLiteral("N"), QStringLiteral("0")},
        {QStringLiteral("announce-version"),
         QStringLiteral(
             "The version the update path (https://127.0.0.1:<https port>/Ver/index.php) "
             "announces (default: the one the client asks with)."),
         QStringLiteral("VERSION")},
    });
    parser.process(app);  // --help prints the usage and exits with 0

    const auto dispatchPort = PortOption(parser, QStringLiteral("dispatch-port"));
    const auto nsPort = PortOption(parser, QStringLiteral("ns-port"));
    const auto httpsPort = PortOption(parser, QStringLiteral("https-port"));
    const auto sbPort = PortOption(parser, QStringLiteral("sb-port"));
    if (!dispatchPort || !nsPort || !httpsPort || !sbPort)
        return Fail(QStringLiteral("a port is a number from 0 to 65535"));

    // A relative --data path is made absolute against the current directory, so the ca= path
    // printed later is absolute.
    const QString dataDir =
        QFileInfo(parser.isSet(QStringLiteral("data")) ? parser.value(QStringLiteral("data"))
                                                       : DefaultDataDir())
            .absoluteFilePath();
    if (!QDir().mkpath(dataDir))
        return Fail(QStringLiteral("cannot create %1").arg(dataDir));

    // A file given with --accounts is never created; only the default path is seeded with the demo
    // accounts, and only when it does not exist yet.
    QString accountsPath = parser.value(QStringLiteral("accounts"));
    if (accountsPath.isEmpty()) {
        accountsPath = dataDir + QStringLiteral("/accounts.json");
        if (!QFileInfo::exists(accountsPath)) {
            QFile file(accountsPath);
            if (!file.open(QIODevice::WriteOnly) ||
                file.write(AccountStore::defaultAccountsJson()) < 0 || !file.flush())
                return Fail(QStringLiteral("cannot write %1").arg(accountsPath));
        }
    }
    AccountStore accounts;
    QString error;
    // On failure loadFile fills error with the message that is printed.
    if (!accounts.loadFile(accountsPath, &error))
        return Fail(error);

    // The same path is printed as ca= in the READY line, so clients can trust it.
    const QString certPath = dataDir + QStringLiteral("/cert.pem");
    const CertificateAndKey pair =
        LoadOrCreateCertificate(certPath, dataDir + QStringLiteral("/key.pem"));
    if (pair.isNull())
        return Fail(QStringLiteral("no usable certificate in %1").arg(dataDir));

    const QHostAddress loopback(QHostAddress::LocalHost);
    PassportTickets tickets;
    PassportEndpoints passport(accounts, tickets);
    VersionEndpoint versions;
    versions.setAnnounced(parser.value(QStringLiteral("announce-version")).toLatin1());
    // The handler captures versions and passport by reference; both are declared before https, so
    // they are destroyed after it. Requests the version endpoint claims go there, all others to
    // Passport.
    HttpsServer https(pair.certificate, pair.key, [&](const HttpRequest& request) {
        return VersionEndpoint::serves(request) ? versions.handle(request)
                                                : passport.handle(request);
    });
    // Listening on port 0 picks a free port, so the real port is known only after listen succeeds.
    if (!https.listen(loopback, *httpsPort))
        return Fail(QStringLiteral("cannot listen for HTTPS on port %1").arg(*httpsPort));
    // The endpoints learn the real HTTPS port only after listen, so any URLs they build from it
    // carry the port actually in use.
    passport.setPort(https.port());
    versions.setPort(https.port());

    SwitchboardCookies cookies;
    SwitchboardServer switchboard(accounts, cookies);
    // The switchboard listens first so that its real port can be given to the notification server
    // below.
    if (!switchboard.listen(loopback, *sbPort))
        return Fail(QStringLiteral("switchboard: %1").arg(switchboard.errorString()));

    NotificationServer notification(accounts, tickets, cookies);
    // The address uses the port the switchboard actually got, not the option value.
    notification.setSwitchboardAddress("127.0.0.1:" + QByteArray::number(switchboard.port()));
    if (!notification.listen(loopback, *nsPort))
        return Fail(QStringLiteral("notification server: %1").arg(notification.errorString()));
    // Set only once the notification server exists and is listening.
    switchboard.setNotificationServer(&notification);
    // Each control line from standard input goes to versions, then switchboard, then notification;
    // the first non-empty answer is returned.
    ControlChannel control(STDIN_FILENO, [&](const QByteArray& line) {
        QByteArray answer = versions.control(line);
        if (answer.isEmpty())
            answer = switchboard.control(line);
        return answer.isEmpty() ? notification.control(line) : answer;
    });

    DispatchServer dispatch;
    // The dispatch server hands out the notification server's real port, so the notification
    // server must be listening before this.
    dispatch.setNotificationServer("127.0.0.1:" + QByteArray::number(notification.port()));
    if (!dispatch.listen(loopback, *dispatchPort))
        return Fail(QStringLiteral("dispatch server: %1").arg(dispatch.errorString()));

    // Printed only after every server listens; the ports are the real ones, which differ from the
    // options when 0 was given.
    std::printf("READY dispatch=%u ns=%u https=%u nexus=%s ca=%s\n", unsigned(dispatch.port()),
                unsigned(notification.port()), unsigned(https.port()),
                qUtf8Printable(passport.nexusUrl()), qUtf8Printable(certPath));
    // Flushed at once because stdout to a pipe is fully buffered, and a reader waits for this
    // line.
    std::fflush(stdout);
    // The event loop serves all servers and the control channel from here on.
    return app.exec();
}
