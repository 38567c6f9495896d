// Signs one account in to a messenger service through the notification
// session, prints every event, the contact list and the protocol trace, and,
// when asked, opens a conversation with one contact and says something.
// With FILE_ACCEPT (section CONFIG) at 1 it receives the files offered to it
// into FILE_PATH, as the conversation window would.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QTextStream>
#include <QTimer>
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
#include "settings/PasswordScramble.h"
#include "settings/SettingsStore.h"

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

void Print(const QString& line) {
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

// The contact list as lines of text instead of a tree.
class PrintedTree : public KeySetTree {
  public:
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
    void RenameGroup(const QString& key, const QString& label) override {
        Print(QStringLiteral("group   %1 renamed %2").arg(key, label));
    }
};

// A conversation printed line by line; the first answer ends the demo, or
// the first file received when it waits for files, once no transfer runs.
class PrintedConversation : public ConversationView {
  public:
    bool waitForFile = false;

    void OnOwnMessage(const MessageRecord& m) override { Print(QStringLiteral("me: ") + m.text); }
    void OnMessage(const MessageRecord& m) override {
        Print(QStringLiteral("%1: %2").arg(m.senderName, m.text));
        m_answered = true;
        ExitWhenDone();
    }
    void OnFileOffered(const CFileTrans& t) override {
        ++m_transfers;
        Print(QStringLiteral("file offered: %1 (%2 bytes)").arg(t.fileName).arg(t.fileSize));
    }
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
    void OnError(ConversationError reason, const QString&) override {
        const char* what = reason == ConversationError::kInviteFailed         ? "217"
                           : reason == ConversationError::kSwitchboardRefused ? "800"
                                                                              : "913";
        Print(QStringLiteral("conversation error %1").arg(QLatin1String(what)));
        QCoreApplication::exit(4);
    }
    void OnClosed() override {}
    void OnNotDelivered(const MessageRecord& m) override {
        Print(QStringLiteral("message not delivered: %1").arg(m.text));
    }

  private:
    void ExitWhenDone() {
        if (m_transfers <= 0 && (waitForFile ? m_received : m_answered))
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
    DemoOwner() : commands(session), model(tree, commands, this) {
        session.SetOwner(this);
        model.SetPresenceObserver(&router);
        router.SetCreatedHandler([this](Conversation& c) { c.SetView(&view); });
        router.SetFileHost(&files);
        router.SetReceiveStarter([this](CFileTrans& transfer, const QString& cookie,
                                        const QList<TransferCandidate>& candidates) {
            SOCK_RECV::Start(transfer, cookie, session.Account(), candidates);
        });
    }

    Presence status = Presence::kOnline;
    QString talkTo;
    QString say;
    SOCK_NS session;
    PrintedTree tree;
    SockNsListCommands commands;
    ContactModel model;
    SwitchboardRouter router{model, [this] { return session.RequestSwitchboard(); }};
    PrintedConversation view;
    FileHost files;
    bool listComplete = false;

  protected:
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
            case EV("STAT"):
                e->setResult(QVariant::fromValue(status));
                break;
            case SOCK_NS::kSignedIn:
                router.SetOwnIdentity(session.Account(), DecodeSpaces(e->text()));
                break;
            case SOCK_NS::kListComplete:
                listComplete = true;
                break;
            case EV("CHG"):
                if (listComplete)
                    Signedin(e->text());
                break;
            case EV("XFR"):
                router.OnReferral(e->text());
                break;
            case EV("RNG"):
                router.OnInvitation(e->text());
                break;
            case SOCK_NS::kConnectionLost:
                Print(QStringLiteral("connection failed or lost"));
                QCoreApplication::exit(1);
                break;
            case SOCK_NS::kAuthFailed:
                Print(QStringLiteral("authentication failed"));
                QCoreApplication::exit(2);
                break;
            default:
                break;
        }
    }

  private:
    void Signedin(const QString& ownStatus) {
        listComplete = false;
        Print(QStringLiteral("signed in; %1 contacts, %2 groups; status %3")
                  .arg(model.Contacts().size())
                  .arg(model.Groups().size())
                  .arg(ownStatus));
        if (say.isEmpty()) {
            if (view.waitForFile)
                Print(QStringLiteral("waiting for a file"));
            else
                QCoreApplication::exit(0);
            return;
        }
        Conversation* conversation = router.OpenConversation(talkTo);
        if (!conversation) {
            Print(QStringLiteral("%1 is not on the contact list").arg(talkTo));
            QCoreApplication::exit(5);
            return;
        }
        conversation->Send(say);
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
    const QCommandLineOption rememberOption(
        QStringLiteral("remember"),
        QStringLiteral("Only remember the account and password in the settings, scrambled as the "
                       "sign-in form keeps them, for quillon's automatic sign-in; then exit."));
    parser.addOptions({settingsOption, accountOption, passwordOption, statusOption, toOption,
                       sayOption, receiveOption, rememberOption});
    parser.process(app);
    if (!parser.isSet(accountOption) || !parser.isSet(passwordOption)) {
        std::fprintf(stderr, "--account and --password are required\n");
        return 64;
    }

    QString password = parser.value(passwordOption);
    if (password == QStringLiteral("-")) {
        QTextStream in(stdin);
        password = in.readLine();
    }

    if (parser.isSet(settingsOption)) {
        const QString ini = parser.value(settingsOption);
        InstallSettings(std::make_unique<SettingsStore>(ini, ini + QStringLiteral(".user")));
    }
    if (parser.isSet(rememberOption)) {
        const QString account = parser.value(accountOption);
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
    if (!status || PresenceToWire(*status) != statusCode) {
        std::fprintf(stderr, "--status: %s is not a status code\n", qPrintable(statusCode));
        return 64;
    }

    DemoOwner owner;
    owner.status = *status;
    owner.talkTo = parser.value(toOption);
    owner.say = parser.value(sayOption);
    owner.view.waitForFile = parser.isSet(receiveOption);
    const ServiceConfig config = ServiceConfig::Read(Settings());
    ConfigureSession(owner.session, config);
    Print(QStringLiteral("connecting to %1:%2").arg(config.dispatchHost).arg(config.dispatchPort));
    if (!owner.session.Connect(parser.value(accountOption), password)) {
        Print(QStringLiteral("could not start connecting"));
        return 1;
    }
    QTimer::singleShot(90000, &app, [] {
        Print(QStringLiteral("timed out"));
        QCoreApplication::exit(3);
    });
    const int rc = app.exec();
    owner.router.Clear();
    owner.session.Close();
    return rc;
}
