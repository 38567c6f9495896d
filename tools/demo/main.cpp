// Signs one account in to a messenger service through the notification
// session, prints every event, the contact list and the protocol trace, and,
// when asked, opens a conversation with one contact and says something.
// With FILE_ACCEPT (section CONFIG) at 1 it receives the files offered to it
// into FILE_PATH, as the conversation window would. With --stay it stays
// signed in until interrupted, keeps the connection alive and signs in again
// when it is lost.

#include <unistd.h>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QSocketNotifier>
#include <QTextStream>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <optional>

#include "app/ServiceConfig.h"
#include "contacts/ContactModel.h"
#include "contacts/KeySetTree.h"
#include "contacts/SockNsListCommands.h"
#include "conv/CFileTrans.h"
#include "conv/ConversationView.h"
#include "conv/SwitchboardRouter.h"
#include "ftp/SOCK_RECV.h"
#include "net/SOCK_NS.h"
#include "net/TraceRedaction.h"
#include "net/WireText.h"
#include "platform/UserEvent.h"
#include "session/Connectivity.h"
#include "settings/PasswordScramble.h"
#include "settings/SettingsStore.h"

using namespace quillon;

namespace {

// Codes up to 0xFFFF print as numbers; larger ones are read as up to four packed characters, high
// byte first, with zero bytes skipped. Example: 0x43484700 gives 'C', 'H', 'G' from shifts 24, 16
// and 8, skips the 0 at shift 0, and prints "CHG".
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

// Flushed after each line so the output keeps pace with the events when stdout is a pipe or a
// file.
void Print(const QString& line) {
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

// The contact list as lines of text instead of a tree.
class PrintedTree : public KeySetTree {
  public:
    // The base class is filled first, and then the line is printed, so the printed tree and the
    // stored keys stay in step.
    void InsertGroup(const QString& key, const QString& label, bool fixed, bool expanded) override {
        KeySetTree::InsertGroup(key, label, fixed, expanded);
        Print(QStringLiteral("group   %1 %2").arg(key, label));
    }
    void InsertContact(const QString& key, const QString& parent,
                       const ContactRecord& record) override {
        KeySetTree::InsertContact(key, parent, record);
        Print(QStringLiteral("contact %1 (%2) in %3, %4")
                  .arg(record.account, record.friendlyName, parent, PresenceToWire(record.status)));
    }
    // Only prints the new label; the call does not reach KeySetTree.
    void RenameGroup(const QString& key, const QString& label) override {
        Print(QStringLiteral("group   %1 renamed %2").arg(key, label));
    }
};

// A conversation printed line by line; the first answer ends the demo, or
// the first file received when it waits for files, once no transfer runs.
class PrintedConversation : public ConversationView {
  public:
    bool waitForFile = false;
    bool stay = false;  // nothing ends the demo but an interrupt

    void OnOwnMessage(const MessageRecord& m) override { Print(QStringLiteral("me: ") + m.text); }
    // Any incoming message counts as the answer, whoever sends it.
    void OnMessage(const MessageRecord& m) override {
        Print(QStringLiteral("%1: %2").arg(m.senderName, m.text));
        m_answered = true;
        ExitWhenDone();
    }
    // Each offer is counted here. Only completion, cancellation or failure lowers the count, and
    // ExitWhenDone waits for it to reach zero.
    void OnFileOffered(const CFileTrans& t) override {
        ++m_transfers;
        Print(QStringLiteral("file offered: %1 (%2 bytes)").arg(t.fileName).arg(t.fileSize));
    }
    // Outgoing transfers return before the count changes, because only incoming offers were
    // counted.
    void OnTransferComplete(const CFileTrans& t) override {
        if (t.outgoing)
            return;
        Print(QStringLiteral("file received: %1").arg(QDir(t.folder).filePath(t.fileName)));
        --m_transfers;
        m_received = true;
        ExitWhenDone();
    }
    void OnTransferCancelled(const CFileTrans& t) override {
        if (t.outgoing)
            return;
        Print(QStringLiteral("file not received: %1 (%2)").arg(t.fileName, t.cancelCode));
        --m_transfers;
        ExitWhenDone();
    }
    void OnTransferFailed(const CFileTrans& t) override {
        Print(QStringLiteral("file not saved: %1 (%2)").arg(t.fileName, t.cancelCode));
        --m_transfers;
        ExitWhenDone();
    }
    void OnStatus(StatusKind, const QString& text) override { Print(text.trimmed()); }
    void OnJoined(const Participant&, bool) override {}
    void OnLeft(const Participant&, bool, bool) override {}
    void OnParticipantChanged(const Participant&) override {}
    // Each reason is printed as a number: kInviteFailed and kSwitchboardRefused have their own,
    // and every other reason shares 913. Without --stay the demo ends with code 4.
    void OnError(ConversationError reason, const QString&) override {
        const char* what = reason == ConversationError::kInviteFailed         ? "217"
                           : reason == ConversationError::kSwitchboardRefused ? "800"
                                                                              : "913";
        Print(QStringLiteral("conversation error %1").arg(QLatin1String(what)));
        if (!stay)
            QCoreApplication::exit(4);
    }
    void OnClosed() override {}
    void OnNotDelivered(const MessageRecord& m) override {
        Print(QStringLiteral("message not delivered: %1").arg(m.text));
    }

  private:
    // Exits with 0 only if the demo is not staying, no incoming transfer is still open, and the
    // awaited event has happened: a received file when waitForFile is set, otherwise an answer.
    // Example: with --receive, an incoming message sets m_answered, but the demo keeps running
    // until m_received is set.
    void ExitWhenDone() {
        if (!stay && m_transfers <= 0 && (waitForFile ? m_received : m_answered))
            QCoreApplication::exit(0);
    }
    int m_transfers = 0;  // offered to us and not yet ended
    bool m_answered = false;
    bool m_received = false;
};

// The main window's file side, as far as receiving goes: it names the
// received-files folder when it exists (the demo never asks for one).
class FileHost : public QObject {
  protected:
    // Answers the kReceiveFolder request through setResult. An empty result refuses the file when
    // FILE_PATH is empty or names no existing folder. Every other event is ignored.
    void customEvent(QEvent* event) override {
        UserEvent* e = AsUserEvent(event);
        if (!e || e->code() != Conversation::kReceiveFolder)
            return;
        const QString folder = Settings().Get(Key::kFilePath);
        const bool usable = !folder.isEmpty() && QDir(folder).exists();
        if (!usable)
            Print(QStringLiteral("FILE_PATH (%1) is not a folder: file refused").arg(folder));
        e->setResult(usable ? folder : QString());
    }
};

// Stands in for the main window: the session's events go to the model and
// the switchboard router.
class DemoOwner : public QObject {
  public:
    // Members are built in declaration order: session before commands, and tree and commands
    // before model, which is what this initializer list relies on. The body runs after every
    // member exists, so taking the addresses of router, files and view here is fine.
    DemoOwner() : commands(session), model(tree, commands, this) {
        session.SetOwner(this);
        model.SetPresenceObserver(&router);
        // Every conversation the router creates reports to the one shared PrintedConversation.
        router.SetCreatedHandler([this](Conversation& c) { c.SetView(&view); });
        router.SetFileHost(&files);
        // Incoming files are fetched under the signed-in account, using the cookie and the
        // candidates from the offer.
        router.SetReceiveStarter([this](CFileTrans& transfer, const QString& cookie,
                                        const QList<TransferCandidate>& candidates) {
            SOCK_RECV::Start(transfer, cookie, session.Account(), candidates);
        });
    }

    Presence status = Presence::kOnline;
    QString talkTo;
    QString say;
    QString account;
    QString password;
    bool stay = false;
    SOCK_NS session;
    PrintedTree tree;
    SockNsListCommands commands;
    ContactModel model;
    // The router asks for a switchboard through the notification session. That is why router is
    // declared after session and model.
    SwitchboardRouter router{model, [this] { return session.RequestSwitchboard(); }};
    PrintedConversation view;
    FileHost files;
    bool listComplete = false;
    bool signedIn = false;

    // The flags are cleared so that a new sign-in again waits for its own list before a CHG counts
    // as signed in.
    bool Connect() {
        listComplete = false;
        signedIn = false;
        return session.Connect(account, password);
    }

    // Once a second: a server that owes an answer too long has lost the
    // connection; a quiet one hears a PNG now and then, and at once after the
    // machine slept.
    void OnTick() {
        // Woke is asked on every tick, before either early return below.
        const bool woke = m_sleep.Woke();
        // A true result from CheckAnswer ends the tick. Before sign-in completes, nothing is
        // pinged.
        if (session.CheckAnswer() || !signedIn)
            return;
        // kKeepAliveMs is 300000 ms, five minutes. The tick is marked before the PNG goes out, so
        // the next PNG is due five minutes after this one unless the machine sleeps again.
        if (woke || Clock::System().Now() - model.LastPresenceTick() > kKeepAliveMs) {
            model.MarkPresenceTick();
            session.Ping();
        }
    }

    // Ctrl+C or SIGTERM: the server hears a sign-out, not a dropped connection.
    void Interrupted() {
        Print(QStringLiteral("interrupted; signing out"));
        session.SignOut();
        QCoreApplication::exit(0);
    }

  protected:
    // Every event is printed first, with its text redacted. The contact model then gets first
    // pick, and an event it consumes goes no further.
    void customEvent(QEvent* event) override {
        UserEvent* e = AsUserEvent(event);
        if (!e)
            return;
        Print(QStringLiteral("event %1 (%2) %3")
                  .arg(CodeName(e->code()), e->posted() ? "posted" : "sent",
                       RedactForTrace(e->text())));
        if (model.ApplySessionEvent(e->code(), e->text()))
            return;
        switch (e->code()) {
            // The session asks which status to sign in with; the answer is the value parsed from
            // --status.
            case EV("STAT"):
                e->setResult(QVariant::fromValue(status));
                break;
            case SOCK_NS::kSignedIn:
                signedIn = true;
                model.MarkPresenceTick();
                // The keep-alive clock starts at sign-in. The router learns the account and its
                // friendly name, with the spaces in the text decoded.
                router.SetOwnIdentity(session.Account(), DecodeSpaces(e->text()));
                break;
            case SOCK_NS::kListComplete:
                listComplete = true;
                break;
            case EV("CHG"):
                // A CHG before the list is complete is ignored. The first CHG after it finishes
                // the sign-in, and Signedin clears listComplete, so later status changes only
                // print.
                if (listComplete)
                    Signedin(e->text());
                break;
            case EV("XFR"):
                router.OnReferral(e->text());
                break;
            case EV("RNG"):
                router.OnInvitation(e->text());
                break;
            case EV("800"):
            case EV("913"):
                // The conversation waiting for a switchboard says why it has none.
                router.OnSwitchboardRefused(e->code(), e->text());
                break;
            case EV("OUT"):
                Print(QStringLiteral("signed out by the server %1").arg(e->text()).trimmed());
                QCoreApplication::exit(6);
                break;
            // With --stay the demo retries; otherwise it exits with 1. Exit codes are 0 done, 1
            // connection, 2 authentication, 3 time-out, 4 conversation error, 5 unknown contact
            // and 6 signed out by the server.
            case SOCK_NS::kConnectionLost:
                Print(QStringLiteral("connection failed or lost"));
                if (stay)
                    SignInAgain();
                else
                    QCoreApplication::exit(1);
                break;
            case SOCK_NS::kAuthFailed:
                Print(QStringLiteral("authentication failed"));
                // An unreachable Passport service is a connection problem.
                if (stay && e->data().toInt() == SOCK_NS::kAuthUnreachable)
                    SignInAgain();
                else
                    QCoreApplication::exit(2);
                break;
            default:
                break;
        }
    }

  private:
    static constexpr quint64 kKeepAliveMs = 300000;
    static constexpr int kRetryMs = 1000;

    // The router and the model are emptied so the next sign-in rebuilds the list from nothing.
    void SignInAgain() {
        signedIn = false;
        listComplete = false;
        router.Clear();
        model.Clear();
        // The retry comes one second later. If Connect cannot even start, kConnectionLost is
        // posted back to this object, which lands in SignInAgain again, so attempts repeat once a
        // second until one starts.
        QTimer::singleShot(kRetryMs, this, [this] {
            Print(QStringLiteral("signing in again"));
            if (!Connect())
                PostUserEvent(this, SOCK_NS::kConnectionLost);
        });
    }

    void Signedin(const QString& ownStatus) {
        listComplete = false;
        Print(QStringLiteral("signed in; %1 contacts, %2 groups; status %3")
                  .arg(model.Contacts().size())
                  .arg(model.Groups().size())
                  .arg(ownStatus));
        // With no --say text the demo only waits: for a file, or for an interrupt under --stay.
        // Otherwise it ends here with 0.
        if (say.isEmpty()) {
            if (view.waitForFile)
                Print(QStringLiteral("waiting for a file"));
            else if (stay)
                Print(QStringLiteral("staying signed in until interrupted"));
            else
                QCoreApplication::exit(0);
            return;
        }
        // A null result means talkTo is not on the contact list, and the demo ends with 5.
        Conversation* conversation = router.OpenConversation(talkTo);
        if (!conversation) {
            Print(QStringLiteral("%1 is not on the contact list").arg(talkTo));
            QCoreApplication::exit(5);
            return;
        }
        // The demo then runs until PrintedConversation sees the answer or the transfers it waits
        // for.
        conversation->Send(say);
    }

    SleepWatch m_sleep;
};

// The write end of the pipe that carries signals into the event loop.
int g_signalPipe = -1;

// The handler does nothing but write one byte to the pipe, leaving all real work to the event
// loop.
void OnSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe, &byte, 1);
}

// SIGINT and SIGTERM reach `interrupted` on the event loop; false when
// they cannot be caught.
bool CatchInterrupts(QObject* parent, std::function<void()> interrupted) {
    // The read end is watched on the event loop and the write end is used from the signal handler,
    // so the handler itself never touches Qt.
    int fds[2];
    if (::pipe(fds) != 0)
        return false;
    g_signalPipe = fds[1];
    auto* notifier = new QSocketNotifier(fds[0], QSocketNotifier::Read, parent);
    // Each wake-up drains up to 16 bytes and calls interrupted once, so signals that arrive close
    // together may lead to a single call.
    QObject::connect(notifier, &QSocketNotifier::activated, parent,
                     [fd = fds[0], interrupted = std::move(interrupted)] {
                         char bytes[16];
                         [[maybe_unused]] const ssize_t read = ::read(fd, bytes, sizeof bytes);
                         interrupted();
                     });
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART makes system calls cut short by the signal resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    // True only if both SIGINT and SIGTERM were installed; the pipe and the notifier stay in place
    // either way.
    return sigaction(SIGINT, &action, nullptr) == 0 && sigaction(SIGTERM, &action, nullptr) == 0;
}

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
    const QCommandLineOption passwordOption(
        QStringLiteral("password"),
        QStringLiteral("Password; \"-\" reads it from the first line of standard input, where "
                       "other users cannot see it as they can see arguments."),
        QStringLiteral("password"));
    const QCommandLineOption statusOption(
        QStringLiteral("status"), QStringLiteral("First status (NLN, HDN ...)."),
        QStringLiteral("code"), QString(PresenceToWire(Presence::kOnline)));
    const QCommandLineOption toOption(
        QStringLiteral("to"), QStringLiteral("Contact to talk to after signing in."),
        QStringLiteral("account"), QStringLiteral("echo@quillon.test"));
    const QCommandLineOption sayOption(QStringLiteral("say"),
                                       QStringLiteral("Text to send to that contact."),
                                       QStringLiteral("text"));
    const QCommandLineOption receiveOption(
        QStringLiteral("receive"),
        QStringLiteral("Stay signed in until a file has been received (FILE_ACCEPT must be 1)."));
    const QCommandLineOption stayOption(
        QStringLiteral("stay"),
        QStringLiteral("Stay signed in until interrupted (Ctrl+C or SIGTERM signs out): print "
                       "what arrives, keep the connection alive and sign in again when it is "
                       "lost."));
    const QCommandLineOption answerOption(
        QStringLiteral("answer-timeout"),
        QStringLiteral("Seconds the server may leave a sign-in step or a keep-alive unanswered "
                       "before the connection counts as lost."),
        QStringLiteral("seconds"), QString::number(SOCK_NS::kAnswerBoundMs / 1000));
    const QCommandLineOption rememberOption(
        QStringLiteral("remember"),
        QStringLiteral("Only remember the account and password in the settings, scrambled as the "
                       "sign-in form keeps them, for quillon's automatic sign-in; then exit."));
    parser.addOptions({settingsOption, accountOption, passwordOption, statusOption, toOption,
                       sayOption, receiveOption, stayOption, answerOption, rememberOption});
    parser.process(app);
    if (!parser.isSet(accountOption) || !parser.isSet(passwordOption)) {
        std::fprintf(stderr, "--account and --password are required\n");
        return 64;
    }

    QString password = parser.value(passwordOption);
    // A password of "-" takes the first line of standard input instead.
    if (password == QStringLiteral("-")) {
        QTextStream in(stdin);
        password = in.readLine();
    }

    // The settings store is installed before --remember and ServiceConfig::Read below use
    // Settings(); user values go to a companion file with ".user" appended.
    if (parser.isSet(settingsOption)) {
        const QString ini = parser.value(settingsOption);
        InstallSettings(std::make_unique<SettingsStore>(ini, ini + QStringLiteral(".user")));
    }
    if (parser.isSet(rememberOption)) {
        const QString account = parser.value(accountOption);
        // The && chain stops at the first Set that fails. The password is scrambled together with
        // the account text placed before it.
        const bool stored = Settings().Set(Key::kSaveAccount, 1) &&
                            Settings().Set(Key::kSavePassword, 1) &&
                            Settings().Set(Key::kAccount, account) &&
                            Settings().Set(Key::kPassword, ScramblePassword(account + password));
        Print(stored ? QStringLiteral("remembered %1").arg(account)
                     : QStringLiteral("could not write the settings"));
        return stored ? 0 : 1;
    }

    const QString statusCode = parser.value(statusOption);
    const std::optional<Presence> status = PresenceFromWire(statusCode);
    // The round trip rejects any code that does not map back to exactly the same text.
    if (!status || PresenceToWire(*status) != statusCode) {
        std::fprintf(stderr, "--status: %s is not a status code\n", qPrintable(statusCode));
        return 64;
    }

    bool answerOk = false;
    const uint answerSeconds = parser.value(answerOption).toUInt(&answerOk);
    // toUInt fails on text that is not a plain unsigned number; zero and anything above an hour
    // are rejected too.
    if (!answerOk || answerSeconds == 0 || answerSeconds > 3600) {
        std::fprintf(stderr, "--answer-timeout: 1 to 3600 seconds\n");
        return 64;
    }

    DemoOwner owner;
    owner.status = *status;
    owner.talkTo = parser.value(toOption);
    owner.say = parser.value(sayOption);
    owner.account = parser.value(accountOption);
    owner.password = password;
    owner.stay = parser.isSet(stayOption);
    owner.view.waitForFile = parser.isSet(receiveOption);
    owner.view.stay = owner.stay;
    // The seconds are turned into milliseconds, as SetAnswerBound takes them.
    owner.session.SetAnswerBound(answerSeconds * 1000ull);
    // Installed before connecting, so an interrupt during sign-in also signs out. The lambda holds
    // owner by reference, and owner outlives the event loop.
    if (!CatchInterrupts(&owner, [&owner] { owner.Interrupted(); })) {
        std::fprintf(stderr, "cannot catch interrupts\n");
        return 1;
    }
    const ServiceConfig config = ServiceConfig::Read(Settings());
    // The session is configured from the settings before Connect, and the host and port printed
    // below come from the same config.
    ConfigureSession(owner.session, config);
    Print(QStringLiteral("connecting to %1:%2").arg(config.dispatchHost).arg(config.dispatchPort));
    if (!owner.Connect()) {
        Print(QStringLiteral("could not start connecting"));
        return 1;
    }
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &owner, [&owner] { owner.OnTick(); });
    tick.start(1000);
    // Without --stay the whole run is capped at 90 seconds and ends with 3.
    if (!owner.stay) {
        QTimer::singleShot(90000, &app, [] {
            Print(QStringLiteral("timed out"));
            QCoreApplication::exit(3);
        });
    }
    const int rc = app.exec();
    // After the loop ends, open conversations are cleared before the notification session closes.
    owner.router.Clear();
    owner.session.Close();
    return rc;
}
