/*
 * Runs the notification-server side of one client connection, from version negotiation through
 * sign-in to contact-list commands. LineConnection hands each line to handleLine, which dispatches
 * on the command word and on m_state: Connected accepts only VER, before SignedIn only VER, CVR
 * and USR are served, and list and presence commands need SignedIn. Payloads arrive at
 * handlePayload after a handler has called expectPayload, with m_payloadUse and m_payloadTrid
 * saying what the bytes are for. List changes go to the AccountStore, and the NotificationServer
 * is called back to tell other sessions about presence and reverse-list changes. Known errors
 * answer with a numeric code; lines the session cannot make sense of end the connection.
 */
#include "tools/devserver/NotificationSession.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QRandomGenerator>
#include <QTcpSocket>

#include "tools/devserver/AccountStore.h"
#include "tools/devserver/LineConnection.h"
#include "tools/devserver/NotificationServer.h"
#include "tools/devserver/PassportTickets.h"
#include "tools/devserver/ServiceMessages.h"
#include "tools/devserver/WireText.h"

namespace quillon::devserver {

namespace {

// The only protocol and client-version scheme this server speaks.
constexpr char kProtocol[] = "MSNP8";

// The largest MSG payload that is read and dropped; a longer claimed length ends the connection.
constexpr qsizetype kMaxPayload = 64 * 1024;

// Limits of the service, measured on the names as they travel (UTF-8, escaped).
constexpr qsizetype kMaxGroupName = 61;
constexpr qsizetype kMaxFriendlyName = 387;

// The one client product this server lets in, and the key of its challenge answer.
constexpr char kProductId[] = "ESQAL9F7K!57ERU9";
constexpr char kProductKey[] = "QK4RZ!HWN8TB2#JD";

// The statuses CHG accepts; FLN is not among them, and HDN keeps the session signed in but unseen.
const QList<QByteArray> kSettableStatuses = {"NLN", "BSY", "IDL", "BRB",
                                             "AWY", "PHN", "LUN", "HDN"};

// Maps the list word of ADD and REM; any other word leaves *list untouched and returns false.
bool ParseList(const QByteArray& word, ListKind* list) {
    if (word == "FL")
        *list = ListKind::Forward;
    else if (word == "AL")
        *list = ListKind::Allow;
    else if (word == "BL")
        *list = ListKind::Block;
    else
        return false;
    return true;
}

// Group ids are numbers; "007" names group 7.
bool ParseGroupId(const QByteArray& word, QString* id) {
    // At most nine digits, so toInt cannot overflow an int, and the id is kept without leading
    // zeros.
    if (word.isEmpty() || word.size() > 9)
        return false;
    for (char c : word) {
        if (c < '0' || c > '9')
            return false;
    }
    *id = QString::number(word.toInt());
    return true;
}

QString DecodeName(const QByteArray& wire) {
    // Names arrive percent-encoded UTF-8; the length limits are checked on the encoded word before
    // this decode.
    return QString::fromUtf8(PercentDecode(wire));
}

}  // namespace

NotificationSession::NotificationSession(QTcpSocket* socket, int number, NotificationServer& server,
                                         AccountStore& accounts, PassportTickets& tickets,
                                         QObject* parent)
    : QObject(parent),
      m_connection(new LineConnection(socket, "ns#" + QByteArray::number(number), this)),
      m_server(server),
      m_accounts(accounts),
      m_tickets(tickets) {
    // The connection is a child of this session, so it is deleted with the session whose pointer
    // these callbacks capture.
    m_connection->onLine = [this](const QByteArray& line) { handleLine(line); };
    m_connection->onPayload = [this](const QByteArray& payload) { handlePayload(payload); };
    // Passes the close on to the server, which takes the session out of the online table and
    // schedules its deletion.
    m_connection->onClosed = [this] {
        if (onClosed)
            onClosed(this);
    };
}

NotificationSession::~NotificationSession() = default;

bool NotificationSession::shownOnline() const {
    // USR leaves the status at HDN, so a fresh sign-in is not shown until a CHG to another status.
    return m_state == State::SignedIn && m_presenceStarted && m_status != "HDN" &&
           m_status != "FLN";
}

bool NotificationSession::isVisible() const {
    // Also false once the connection is closing, e.g. after OUT or a newer sign-in, while
    // shownOnline still reports the last announced state.
    return shownOnline() && !m_connection->isClosing();
}

void NotificationSession::sendLine(const QByteArray& line) {
    m_connection->sendLine(line);
}

void NotificationSession::sendServiceMessage(const QByteArray& payload) {
    QByteArray line = ServiceMessageLine(payload);
    // The last two bytes, the line end, are dropped because the connection adds CR LF when it
    // writes the line.
    line.chop(2);
    m_connection->sendPayload(line, payload);
}

void NotificationSession::sendChallenge() {
    // Twenty random decimal digits; the expected answer is the lower-case hex MD5 of them followed
    // by the product key, 32 characters, compared later in handleQuery and handlePayload.
    QByteArray challenge(20, Qt::Uninitialized);
    for (char& c : challenge)
        c = char('0' + QRandomGenerator::system()->bounded(10));
    m_challengeAnswer =
        QCryptographicHash::hash(challenge + kProductKey, QCryptographicHash::Md5).toHex();
    m_connection->sendLine("CHL 0 " + challenge);
}

void NotificationSession::signedInElsewhere() {
    // Queued before close, so the client learns why it is cut off before the socket goes.
    m_connection->sendLine("OUT OTH");
    m_connection->close();
}

void NotificationSession::drop() {
    // abort drops queued output, so the client gets no OUT line.
    m_connection->abort();
}

QByteArray NotificationSession::newChallenge() {
    // Thirty-two random hex digits joined to fixed fields and the current time in seconds; the
    // client does not send this back, only its ticket in USR S.
    QByteArray tpf(32, Qt::Uninitialized);
    static const char kHex[] = "0123456789abcdef";
    for (char& c : tpf)
        c = kHex[QRandomGenerator::system()->bounded(16)];
    return "lc=1033,id=507,tw=40,fs=1,ru=http%3A%2F%2Fmessenger%2Emsn%2Ecom,ct=" +
           QByteArray::number(QDateTime::currentSecsSinceEpoch()) +
           ",kpp=1,kv=5,ver=2.1.0173.1,tpf=" + tpf;
}

void NotificationSession::error(int number, const QByteArray& trid) {
    // Numeric errors keep the session open; error(201, "5") sends "201 5".
    m_connection->sendLine(QByteArray::number(number) + ' ' + trid);
}

void NotificationSession::fail(const QByteArray& error, const QByteArray& trid) {
    // The error line is queued before close, so it still reaches the client.
    m_connection->sendLine(error + ' ' + trid);
    m_connection->close();
}

void NotificationSession::handleLine(const QByteArray& line) {
    const QList<QByteArray> words = SplitWords(line);
    if (words.isEmpty())
        return;
    const QByteArray& command = words[0];

    // Commands without a transaction id.
    if (command == "PNG") {
        // PNG needs neither sign-in nor transaction id and always gets QNG 50.
        m_connection->sendLine("QNG 50");
        return;
    }
    if (command == "OUT") {
        m_connection->close();
        return;
    }

    // Every other command carries one; without it the line is not ours to guess at.
    if (words.size() < 2 || !IsTransactionId(words[1])) {
        m_connection->close();
        return;
    }
    const QByteArray& trid = words[1];

    // Before a VER, any other command closes the connection.
    if (m_state == State::Connected) {
        if (command == "VER")
            handleVersion(trid, words);
        else
            m_connection->close();
        return;
    }

    if (command == "VER") {
        handleVersion(trid, words);
    } else if (command == "CVR") {
        // CVR gets the same fixed answer whatever the client sends, and is served before sign-in.
        m_connection->sendLine("CVR " + trid +
                               " 6.0.0602 6.0.0602 1.0.0000 http://127.0.0.1/ http://127.0.0.1/");
    } else if (command == "USR") {
        handleUser(trid, words);
    } else if (m_state != State::SignedIn) {
        // Nothing else makes sense before the ticket has been checked.
        m_connection->close();
    } else if (command == "SYN") {
        handleSync(trid, words);
    } else if (command == "CHG") {
        handleStatus(trid, words);
    } else if (command == "ADD") {
        handleAdd(trid, words);
    } else if (command == "REM") {
        handleRemove(trid, words);
    } else if (command == "ADG") {
        handleAddGroup(trid, words);
    } else if (command == "RMG") {
        handleRemoveGroup(trid, words);
    } else if (command == "REG") {
        handleRenameGroup(trid, words);
    } else if (command == "REA") {
        handleRename(trid, words);
    } else if (command == "XFR") {
        handleTransfer(trid, words);
    } else if (command == "QRY") {
        handleQuery(trid, words);
    } else if (command == "MSG") {
        // Its payload must be read past even though we do nothing with it.
        skipPayload(trid, words.last());
    } else {
        error(200, trid);  // syntax error: unknown command
    }
}

void NotificationSession::handlePayload(const QByteArray& payload) {
    // The mode is reset first, so any later payload falls through to the 502 below.
    if (m_payloadUse == PayloadUse::ChallengeAnswer) {
        m_payloadUse = PayloadUse::Ignore;
        if (payload != m_challengeAnswer) {
            m_connection->close();  // as the service does with a client it cannot vouch for
            return;
        }
        // Clearing the stored answer makes handleQuery refuse further QRY until a new CHL is sent.
        m_challengeAnswer.clear();
        m_connection->sendLine("QRY " + m_payloadTrid);
        return;
    }
    // Any other payload, such as one skipped for MSG, gets 502 under the transaction id saved when
    // it was announced.
    error(502, m_payloadTrid);  // command disabled
}

void NotificationSession::skipPayload(const QByteArray& trid, const QByteArray& lengthWord) {
    bool ok = false;
    const qsizetype length = lengthWord.toLongLong(&ok);
    // For example "MSG 4 N 200" makes the next 200 bytes a payload, which handlePayload then
    // answers with "502 4".
    if (!ok || length <= 0 || length > kMaxPayload || !IsTransactionId(lengthWord)) {
        m_connection->close();
        return;
    }
    m_payloadTrid = trid;
    m_payloadUse = PayloadUse::Ignore;
    m_connection->expectPayload(length);
}

void NotificationSession::handleVersion(const QByteArray& trid, const QList<QByteArray>& words) {
    if (m_state != State::Connected && m_state != State::Negotiated) {
        m_connection->close();
        return;
    }
    // The protocols the client offers follow the transaction id, and MSNP8 must be among them.
    if (!words.mid(2).contains(kProtocol)) {
        // The reply text goes in as the error and "0" as the id, so the client reads "VER <trid>
        // 0" and the connection then closes.
        fail("VER " + trid, "0");
        return;
    }
    // A repeated VER in Negotiated is answered again and keeps the state.
    m_connection->sendLine("VER " + trid + ' ' + kProtocol + " CVR0");
    m_state = State::Negotiated;
}

void NotificationSession::handleUser(const QByteArray& trid, const QList<QByteArray>& words) {
    const QByteArray method = words.value(2);
    const QByteArray step = words.value(3);
    // Only TWN with a step and an argument goes on; any failed USR, including one in the wrong
    // state, ends the connection with 911.
    if (method != "TWN" || words.size() < 5) {
        fail("911", trid);
        return;
    }

    if (step == "I" && m_state == State::Negotiated) {
        // An invalid account name is not looked up and fails like an unknown one.
        const QString account = QString::fromLatin1(words[4]);
        const Account* known =
            AccountStore::isValidAccountName(account) ? m_accounts.find(account) : nullptr;
        if (!known) {
            fail("911", trid);
            return;
        }
        // The store's spelling of the account is kept, not the case the client typed.
        m_account = known->account;
        m_state = State::Challenged;
        m_connection->sendLine("USR " + trid + " TWN S " + newChallenge());
        return;
    }

    if (step == "S" && m_state == State::Challenged) {
        const Account* known = m_accounts.find(m_account);
        if (!known || !m_tickets.redeem(m_account, words[4])) {
            fail("911", trid);
            return;
        }
        m_state = State::SignedIn;
        m_status = "HDN";  // not visible until the first CHG
        // onSignedIn runs before the OK line, so any older session of this account has already
        // been told OUT OTH when the client learns it is in.
        if (onSignedIn)
            onSignedIn(this);
        m_connection->sendLine("USR " + trid + " OK " + known->account.toLatin1() + ' ' +
                               EncodeWireName(known->friendlyName) + " 1 0");
        // The profile is built from the account and the peer's address and port.
        sendServiceMessage(
            ProfilePayload(known->account, m_connection->peerAddress(), m_connection->peerPort()));
        return;
    }

    fail("911", trid);
}

void NotificationSession::handleSync(const QByteArray& trid, const QList<QByteArray>& words) {
    const Account* account = m_accounts.find(m_account);
    if (!account) {
        m_connection->close();
        return;
    }
    bool ok = false;
    const int clientVersion = words.value(2).toInt(&ok);
    // For example, a client holding version 12 sends "SYN 3 12"; if the store is still at 12 only
    // "SYN 3 12" comes back, otherwise the whole list.
    if (ok && clientVersion == account->listVersion) {
        // The client's copy is current: the version alone says so.
        m_connection->sendLine("SYN " + trid + ' ' + QByteArray::number(account->listVersion));
        return;
    }

    // The counts must match the lines that follow: the client counts them down
    // to know when the list is complete.
    const std::vector<ListEntry> entries = m_accounts.listEntries(*account);
    QList<QByteArray> lines;
    // Three lines (SYN, GTC, BLP) plus one LSG per group and one LST per entry.
    lines.reserve(qsizetype(entries.size()) + account->groups.size() + 3);
    lines.append("SYN " + trid + ' ' + QByteArray::number(account->listVersion) + ' ' +
                 QByteArray::number(qsizetype(entries.size())) + ' ' +
                 QByteArray::number(account->groups.size()));
    lines.append("GTC " + account->addNotice);
    lines.append("BLP " + account->privacy);
    for (const Group& group : account->groups)
        lines.append("LSG " + group.id.toLatin1() + ' ' + EncodeWireName(group.name) + " 0");
    for (const ListEntry& entry : entries) {
        QByteArray line = "LST " + entry.account.toLatin1() + ' ' +
                          EncodeWireName(entry.friendlyName) + ' ' +
                          QByteArray::number(entry.lists);
        // Only forward-list entries carry their comma-separated group ids.
        if (entry.lists & kForwardList)
            line += ' ' + entry.groups.join(u',').toLatin1();
        lines.append(line);
    }
    // One write, so a list larger than the pending-output limit still goes out: only output still
    // unsent when more is written counts against it.
    m_connection->sendLines(lines);
}

void NotificationSession::handleStatus(const QByteArray& trid, const QList<QByteArray>& words) {
    const QByteArray status = words.value(2);
    // Unknown statuses, FLN included, get 201 and change nothing.
    if (!kSettableStatuses.contains(status)) {
        error(201, trid);  // invalid parameter
        return;
    }
    // The visibility and status before the change are saved, since presenceChanged compares
    // against them.
    const bool wasVisible = isVisible();
    const QByteArray previous = m_status;
    const bool first = !m_presenceStarted;
    m_status = status;
    m_presenceStarted = true;
    // The real service ignores a missing capabilities field, and so do we.
    if (words.size() > 3 && IsTransactionId(words[3]))
        m_capabilities = words[3];
    // The reply echoes the capabilities held now, the old ones when no valid field was given.
    m_connection->sendLine("CHG " + trid + ' ' + status + ' ' + m_capabilities);

    if (first) {
        // Who of the user's contacts is online, under the CHG's own transaction id.
        m_connection->sendLines(m_server.initialPresence(*this, trid));
    }
    // After the first CHG only a real change is announced, so repeating CHG NLN tells watchers
    // nothing.
    if (first || status != previous)
        m_server.presenceChanged(*this, wasVisible);
    // The challenge goes out once per session, after the first CHG; further ones come only from
    // the control channel.
    if (first && !m_challengeSent) {
        // Once the client is settled, make sure it is a client we know.
        m_challengeSent = true;
        sendChallenge();
    }
}

void NotificationSession::handleAdd(const QByteArray& trid, const QList<QByteArray>& words) {
    ListKind list;
    // ADD needs list, contact and name words; the group is an optional sixth word, read only for
    // the forward list.
    if (words.size() < 5 || !ParseList(words[2], &list)) {
        error(201, trid);
        return;
    }
    QString groupId;
    if (list == ListKind::Forward && words.size() > 5 && !ParseGroupId(words[5], &groupId)) {
        error(224, trid);
        return;
    }
    // Forward-list adds without a group go to group 0, and the reply names it.
    if (list == ListKind::Forward && groupId.isEmpty())
        groupId = QStringLiteral("0");
    const QString contact = QString::fromLatin1(words[3]);
    // Whether the contact could see this user is read before the change, for visibilityChanged to
    // compare with the result.
    const bool sawMe = m_accounts.find(m_account)->letsSee(contact);
    const ListChange change = m_accounts.addContact(m_account, list, contact, groupId);
    if (change.error != 0) {
        error(change.error, trid);
        return;
    }

    QByteArray reply = "ADD " + trid + ' ' + words[2] + ' ' + QByteArray::number(change.version) +
                       ' ' + change.contact.toLatin1() + ' ' + EncodeWireName(change.friendlyName);
    if (list == ListKind::Forward)
        reply += ' ' + groupId.toLatin1();
    m_connection->sendLine(reply);

    // An allow or block change only alters who sees this user, so only that contact may need NLN
    // or FLN.
    if (list != ListKind::Forward) {
        m_server.visibilityChanged(*this, change.contact, sawMe);
        return;
    }
    // Without a reverse-list change, neither this client nor the contact is told anything further.
    if (!change.reverseChanged)
        return;
    // The new contact's presence follows at once, as if it had been in the list download.
    const bool serverContact = m_server.isServerContact(change.contact);
    // The bot's presence comes from the store, so it is sent even when no one is signed in as it.
    if (serverContact && !m_server.isServerContact(m_account))
        m_connection->sendLine("ILN " + trid + ' ' +
                               m_server.serverContactPresence(change.contact));
    NotificationSession* other = m_server.sessionOf(change.contact);
    if (!other || other == this)
        return;
    const Account* me = m_accounts.find(m_account);
    // The contact learns it was added, under transaction id 0, with its own list version.
    other->sendLine("ADD 0 RL " + QByteArray::number(change.contactVersion) + ' ' +
                    me->account.toLatin1() + ' ' + EncodeWireName(me->friendlyName));
    // Then this client gets the contact's presence if it may see it.
    if (!serverContact && m_server.sees(m_account, *other))
        m_connection->sendLine("ILN " + trid + ' ' + m_server.presenceOf(*other));
}

void NotificationSession::handleRemove(const QByteArray& trid, const QList<QByteArray>& words) {
    ListKind list;
    if (words.size() < 4 || !ParseList(words[2], &list)) {
        error(201, trid);
        return;
    }
    QString groupId;
    // The group is an optional fifth word here, and the reply carries it only when one was given.
    if (list == ListKind::Forward && words.size() > 4 && !ParseGroupId(words[4], &groupId)) {
        error(224, trid);
        return;
    }
    const QString contact = QString::fromLatin1(words[3]);
    const bool sawMe = m_accounts.find(m_account)->letsSee(contact);
    const ListChange change = m_accounts.removeContact(m_account, list, contact, groupId);
    if (change.error != 0) {
        error(change.error, trid);
        return;
    }

    QByteArray reply = "REM " + trid + ' ' + words[2] + ' ' + QByteArray::number(change.version) +
                       ' ' + change.contact.toLatin1();
    if (!groupId.isEmpty())
        reply += ' ' + groupId.toLatin1();
    m_connection->sendLine(reply);

    if (list != ListKind::Forward) {
        m_server.visibilityChanged(*this, change.contact, sawMe);
        return;
    }
    if (!change.reverseChanged)
        return;
    // The contact hears of its reverse-list change only when it is online in a different session.
    if (NotificationSession* other = m_server.sessionOf(change.contact); other && other != this)
        other->sendLine("REM 0 RL " + QByteArray::number(change.contactVersion) + ' ' +
                        m_account.toLatin1());
}

void NotificationSession::handleAddGroup(const QByteArray& trid, const QList<QByteArray>& words) {
    if (words.size() < 3) {
        error(201, trid);
        return;
    }
    // The limit applies to the encoded word, so escaped or multi-byte names reach it sooner; a
    // 62-byte word gets 229 before decoding.
    if (words[2].size() > kMaxGroupName) {
        error(229, trid);
        return;
    }
    const QString name = DecodeName(words[2]);
    const GroupChange change = m_accounts.addGroup(m_account, name);
    if (change.error != 0) {
        error(change.error, trid);
        return;
    }
    // The reply encodes the decoded name again rather than echoing the client's bytes.
    m_connection->sendLine("ADG " + trid + ' ' + QByteArray::number(change.version) + ' ' +
                           EncodeWireName(name) + ' ' + change.id.toLatin1() + " 0");
}

void NotificationSession::handleRemoveGroup(const QByteArray& trid,
                                            const QList<QByteArray>& words) {
    QString groupId;
    if (words.size() < 3) {
        error(201, trid);
        return;
    }
    // Non-digit or overlong ids get 224 before the store is asked.
    if (!ParseGroupId(words[2], &groupId)) {
        error(224, trid);
        return;
    }
    const GroupChange change = m_accounts.removeGroup(m_account, groupId);
    if (change.error != 0) {
        error(change.error, trid);
        return;
    }
    m_connection->sendLine("RMG " + trid + ' ' + QByteArray::number(change.version) + ' ' +
                           groupId.toLatin1());
}

void NotificationSession::handleRenameGroup(const QByteArray& trid,
                                            const QList<QByteArray>& words) {
    QString groupId;
    if (words.size() < 4) {
        error(201, trid);
        return;
    }
    if (!ParseGroupId(words[2], &groupId)) {
        error(224, trid);
        return;
    }
    // The same encoded-length limit as ADG applies to the new name.
    if (words[3].size() > kMaxGroupName) {
        error(229, trid);
        return;
    }
    const QString name = DecodeName(words[3]);
    const GroupChange change = m_accounts.renameGroup(m_account, groupId, name);
    if (change.error != 0) {
        error(change.error, trid);
        return;
    }
    m_connection->sendLine("REG " + trid + ' ' + QByteArray::number(change.version) + ' ' +
                           groupId.toLatin1() + ' ' + EncodeWireName(name) + " 0");
}

void NotificationSession::handleRename(const QByteArray& trid, const QList<QByteArray>& words) {
    // Only one's own name can be changed.
    if (words.size() < 4 || QString::fromLatin1(words[2]).compare(m_account, Qt::CaseInsensitive)) {
        error(201, trid);
        return;
    }
    // For example, a 388-byte encoded name is refused with 209.
    if (words[3].size() > kMaxFriendlyName) {
        error(209, trid);
        return;
    }
    const QString name = DecodeName(words[3]);
    const GroupChange change = m_accounts.setFriendlyName(m_account, name);
    if (change.error != 0) {
        error(change.error, trid);
        return;
    }
    m_connection->sendLine("REA " + trid + ' ' + QByteArray::number(change.version) + ' ' +
                           m_account.toLatin1() + ' ' + EncodeWireName(name));
    // true is passed as wasVisible, so watchers get NLN with the new name; a hidden user's
    // watchers hear nothing.
    if (isVisible())
        m_server.presenceChanged(*this, true);  // watchers learn the new name
}

void NotificationSession::handleTransfer(const QByteArray& trid, const QList<QByteArray>& words) {
    // Only switchboard transfers are served.
    if (words.value(2) != "SB") {
        error(201, trid);
        return;
    }
    // A hidden user cannot start conversations: others would see them online.
    if (m_status == "HDN") {
        error(913, trid);
        return;
    }
    // Each XFR issues a fresh cookie for this account, sent with the address set by
    // setSwitchboardAddress.
    m_connection->sendLine("XFR " + trid + " SB " + m_server.switchboardAddress() + " CKI " +
                           m_server.issueSwitchboardCookie(m_account));
}

void NotificationSession::handleQuery(const QByteArray& trid, const QList<QByteArray>& words) {
    // Anything but the awaited answer of the one client we know ends the session,
    // before its payload is read.
    if (m_challengeAnswer.isEmpty() || words.size() != 4 || words[2] != kProductId ||
        words[3] != "32") {
        m_connection->close();
        return;
    }
    m_payloadTrid = trid;
    m_payloadUse = PayloadUse::ChallengeAnswer;
    // The next 32 bytes go to handlePayload as the answer instead of being read as lines.
    m_connection->expectPayload(32);
}

}  // namespace quillon::devserver
