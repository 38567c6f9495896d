/*
 * Keeps the table of signed-in notification sessions, keyed by lower-cased account, and turns each
 * session's status changes into NLN, ILN and FLN lines for the sessions allowed to see them. Each
 * accepted socket becomes a NotificationSession whose onSignedIn and onClosed callbacks come back
 * to signedIn and closed, the two places in this file where m_online changes. Whether one account
 * is shown another goes through sees, or through the same list test in goneOffline and
 * visibilityChanged: the watcher's forward list names the user and the user's account lets the
 * watcher see it. The echo bot is announced from the account store rather than from any session.
 * The control channel runs text commands against a signed-in session.
 */
#include "tools/devserver/NotificationServer.h"

#include <QTcpServer>
#include <QTcpSocket>

#include "tools/devserver/AccountStore.h"
#include "tools/devserver/EchoBot.h"
#include "tools/devserver/NotificationSession.h"
#include "tools/devserver/ServiceMessages.h"
#include "tools/devserver/SwitchboardCookies.h"
#include "tools/devserver/WireText.h"

namespace quillon::devserver {

NotificationServer::NotificationServer(AccountStore& accounts, PassportTickets& tickets,
                                       SwitchboardCookies& cookies, QObject* parent)
    : QObject(parent),
      m_server(new QTcpServer(this)),
      m_accounts(accounts),
      m_tickets(tickets),
      m_cookies(cookies) {
    // Every pending connection is drained in acceptConnections, so one signal may stand for
    // several sockets.
    connect(m_server, &QTcpServer::newConnection, this, &NotificationServer::acceptConnections);
}

NotificationServer::~NotificationServer() = default;

bool NotificationServer::listen(const QHostAddress& address, quint16 port) {
    return m_server->listen(address, port);
}

quint16 NotificationServer::port() const {
    return m_server->serverPort();
}

QString NotificationServer::errorString() const {
    return m_server->errorString();
}

QByteArray NotificationServer::issueSwitchboardCookie(const QString& account) {
    return m_cookies.issue(account);
}

NotificationSession* NotificationServer::sessionOf(const QString& account) const {
    // Lower-casing here matches the keys written by signedIn, so "Bob@x" and "bob@x" find the same
    // session.
    return m_online.value(account.toLower());
}

bool NotificationServer::sees(const QString& watcher, const NotificationSession& user) const {
    // Sessions that are hidden, have not sent a CHG yet, or are closing are seen by no one,
    // whatever the lists say.
    if (!user.isVisible())
        return false;
    const Account* watching = m_accounts.find(watcher);
    const Account* watched = m_accounts.find(user.account());
    // An account missing from the store neither sees nor is seen.
    return watching && watched && watching->onForwardList(user.account()) &&
           watched->letsSee(watcher);
}

QByteArray NotificationServer::presenceOf(const NotificationSession& user) const {
    // The friendly name is read from the store, not the session, so a rename shows in the next
    // presence line.
    return user.status() + ' ' + user.account().toLatin1() + ' ' +
           EncodeWireName(m_accounts.friendlyNameOf(user.account())) + ' ' + user.capabilities();
}

bool NotificationServer::isServerContact(const QString& account) const {
    // The bot counts only when its account exists in the store, which is what lets
    // serverContactPresence use find's result unchecked after this returns true.
    return EchoBot::isBotAccount(account) && m_accounts.find(account);
}

QByteArray NotificationServer::serverContactPresence(const QString& account) const {
    const Account* contact = m_accounts.find(account);
    // A server contact is always shown as NLN with capabilities 0, whatever session is signed in
    // under its name.
    return "NLN " + contact->account.toLatin1() + ' ' + EncodeWireName(contact->friendlyName) +
           " 0";
}

QList<QByteArray> NotificationServer::initialPresence(const NotificationSession& user,
                                                      const QByteArray& trid) const {
    // The signed-in are few and the forward list may be long: walk the former.
    QList<QByteArray> lines;
    // The bot is skipped here even when someone is signed in as it, because its line is added
    // below from the store.
    for (const NotificationSession* contact : m_online) {
        if (contact != &user && !isServerContact(contact->account()) &&
            sees(user.account(), *contact))
            lines.append("ILN " + trid + ' ' + presenceOf(*contact));
    }
    const Account* watching = m_accounts.find(user.account());
    const QString bot = QString::fromLatin1(EchoBot::kAccount);
    // The bot line is added when the store has the bot and the user lists it, except for a user
    // who is itself the bot.
    if (watching && !isServerContact(user.account()) && isServerContact(bot) &&
        watching->onForwardList(bot))
        lines.append("ILN " + trid + ' ' + serverContactPresence(bot));
    return lines;
}

void NotificationServer::presenceChanged(const NotificationSession& user, bool wasVisible) {
    // Whoever signs in as a server-played contact does not change how it is shown.
    if (isServerContact(user.account()))
        return;
    // A session that is not visible announces nothing new; it only causes FLN when it was visible
    // before, e.g. going from NLN to HDN.
    if (!user.isVisible()) {
        if (wasVisible)
            goneOffline(user);
        return;
    }
    // Both status and name changes reach here, and every watcher that sees the user gets the same
    // NLN.
    const QByteArray line = "NLN " + presenceOf(user);
    for (NotificationSession* watcher : std::as_const(m_online)) {
        if (watcher != &user && sees(watcher->account(), user))
            watcher->sendLine(line);
    }
}

void NotificationServer::goneOffline(const NotificationSession& user) {
    // Those who were shown the user online: the same test as for NLN, made
    // on the lists as they are, with the user taken as visible.
    const Account* watched = m_accounts.find(user.account());
    // Server contacts never go offline, and an account missing from the store has no allow list to
    // consult.
    if (!watched || isServerContact(user.account()))
        return;
    const QByteArray line = "FLN " + user.account().toLatin1();
    for (NotificationSession* watcher : std::as_const(m_online)) {
        if (watcher == &user)
            continue;
        const Account* watching = m_accounts.find(watcher->account());
        // Unlike sees, there is no isVisible test: by now the user is hidden or closing, which
        // would match no watcher.
        if (watching && watching->onForwardList(user.account()) &&
            watched->letsSee(watcher->account()))
            watcher->sendLine(line);
    }
}

void NotificationServer::visibilityChanged(const NotificationSession& user, const QString& contact,
                                           bool sawBefore) {
    NotificationSession* other = sessionOf(contact);
    const Account* watched = m_accounts.find(user.account());
    const Account* watching = m_accounts.find(contact);
    // Only a signed-in contact who lists the user, with a visible non-bot user, can have its view
    // change.
    if (!other || other == &user || !user.isVisible() || !watched || !watching ||
        !watching->onForwardList(user.account()) || isServerContact(user.account()))
        return;
    const bool seesNow = watched->letsSee(contact);
    // For example, blocking a contact turns letsSee false; if it was true before, the contact gets
    // FLN, and if both agree nothing is sent.
    if (seesNow == sawBefore)
        return;
    if (seesNow)
        other->sendLine("NLN " + presenceOf(user));
    else
        other->sendLine("FLN " + user.account().toLatin1());
}

void NotificationServer::acceptConnections() {
    // Each connection gets the next number, used in its trace tag; the server is the session's
    // parent and only puts it in m_online once it signs in.
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        auto* session =
            new NotificationSession(socket, ++m_connections, *this, m_accounts, m_tickets, this);
        session->onSignedIn = [this](NotificationSession* s) { signedIn(s); };
        session->onClosed = [this](NotificationSession* s) { closed(s); };
    }
}

void NotificationServer::signedIn(NotificationSession* session) {
    const QString key = session->account().toLower();
    // As on the real service, a new sign-in ends the older session. The new
    // one starts hidden, so watchers see the account go offline until its first CHG.
    if (NotificationSession* previous = m_online.value(key); previous && previous != session) {
        // Visibility is read before signedInElsewhere, which closes the old connection and so may
        // end its visibility.
        const bool wasVisible = previous->isVisible();
        previous->signedInElsewhere();
        if (wasVisible)
            goneOffline(*previous);
    }
    // The table now names the new session; when the old one closes later, closed finds another
    // session under the key and leaves the entry alone.
    m_online.insert(key, session);
}

void NotificationServer::closed(NotificationSession* session) {
    const QString key = session->account().toLower();
    // Only the session the table points to is removed, so a session pushed out by a newer sign-in
    // cannot unregister its successor; shownOnline ignores the connection, which is going away.
    if (m_online.value(key) == session) {
        m_online.remove(key);
        if (session->shownOnline())
            goneOffline(*session);
    }
    // deleteLater, because this runs from the session's own close callback.
    session->deleteLater();
}

QByteArray NotificationServer::controlHelp() {
    return "Control commands, one per line on standard input; each is answered on standard\n"
           "output with \"OK <command>\" once done, or \"ERR <command>: <reason>\":\n"
           "  mail-initial <account> <unread>  the inbox count notice, as after sign-in\n"
           "  mail-new <account> <from-addr> [subject]  a newly arrived e-mail\n"
           "  mail-activity <account>  mail was moved or deleted\n"
           "  challenge <account>  a new client challenge (CHL)\n"
           "  drop <account>  close the account's connection without a word\n"
           "The account must be signed in to the notification server.\n";
}

// Answers echo the whole input line: "drop bob@x" gives "OK drop bob@x", and "mail-initial bob@x
// -1" gives "ERR mail-initial bob@x -1: the unread count is a number".
QByteArray NotificationServer::control(const QByteArray& line) {
    const QList<QByteArray> words = SplitWords(line);
    const QByteArray command = words.value(0);
    auto refuse = [&](const QByteArray& reason) { return "ERR " + line + ": " + reason; };
    // The account is checked before the command, so an unknown command for an account that is not
    // signed in is reported as not signed in.
    if (words.size() < 2)
        return refuse("expected a command and an account");
    NotificationSession* session = sessionOf(QString::fromLatin1(words[1]));
    if (!session)
        return refuse("not signed in");

    if (command == "mail-initial" && words.size() == 3) {
        bool ok = false;
        const int unread = words[2].toInt(&ok);
        if (!ok || unread < 0)
            return refuse("the unread count is a number");
        session->sendServiceMessage(InitialMailPayload(unread, 0));
    } else if (command == "mail-new" && words.size() >= 3) {
        // The subject runs from the fourth word to the end of the line, keeping its inner spaces;
        // the address is passed for both sender arguments.
        const QByteArray subject = words.size() > 3 ? line.mid(line.indexOf(words[3])) : "";
        session->sendServiceMessage(NewMailPayload(words[2], words[2], subject));
    } else if (command == "mail-activity" && words.size() == 2) {
        session->sendServiceMessage(MailActivityPayload());
    } else if (command == "challenge" && words.size() == 2) {
        session->sendChallenge();
    } else if (command == "drop" && words.size() == 2) {
        session->drop();
    } else {
        return refuse("unknown command or wrong arguments");
    }
    return "OK " + line;
}

}  // namespace quillon::devserver
