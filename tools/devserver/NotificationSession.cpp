#include "tools/devserver/NotificationSession.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QTcpSocket>

#include "tools/devserver/AccountStore.h"
#include "tools/devserver/LineConnection.h"
#include "tools/devserver/PassportTickets.h"
#include "tools/devserver/WireText.h"

namespace quillon::devserver {

namespace {

// The only protocol and client-version scheme this server speaks.
constexpr char kProtocol[] = "MSNP8";

constexpr qsizetype kMaxPayload = 64 * 1024;

const QList<QByteArray> kSettableStatuses = {"NLN", "BSY", "IDL", "BRB",
                                             "AWY", "PHN", "LUN", "HDN"};

}  // namespace

NotificationSession::NotificationSession(QTcpSocket* socket, int number,
                                         const AccountStore& accounts, PassportTickets& tickets,
                                         QObject* parent)
    : QObject(parent),
      m_connection(new LineConnection(socket, "ns#" + QByteArray::number(number), this)),
      m_accounts(accounts),
      m_tickets(tickets) {
    m_connection->onLine = [this](const QByteArray& line) { handleLine(line); };
    m_connection->onPayload = [this](const QByteArray& payload) { handlePayload(payload); };
    m_connection->onClosed = [this] {
        if (onClosed)
            onClosed(this);
    };
}

NotificationSession::~NotificationSession() = default;

void NotificationSession::signedInElsewhere() {
    m_connection->sendLine("OUT OTH");
    m_connection->close();
}

QByteArray NotificationSession::newChallenge() {
    QByteArray tpf(32, Qt::Uninitialized);
    static const char kHex[] = "0123456789abcdef";
    for (char& c : tpf)
        c = kHex[QRandomGenerator::system()->bounded(16)];
    return "lc=1033,id=507,tw=40,fs=1,ru=http%3A%2F%2Fmessenger%2Emsn%2Ecom,ct=" +
           QByteArray::number(QDateTime::currentSecsSinceEpoch()) +
           ",kpp=1,kv=5,ver=2.1.0173.1,tpf=" + tpf;
}

void NotificationSession::fail(const QByteArray& error, const QByteArray& trid) {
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
    } else if (command == "MSG" || command == "QRY") {
        // Their payloads must be read past even though we do nothing with them yet.
        skipPayload(trid, words.last());
    } else {
        m_connection->sendLine("200 " + trid);  // syntax error: unknown command
    }
}

void NotificationSession::handlePayload(const QByteArray&) {
    m_connection->sendLine("502 " + m_payloadTrid);  // command disabled
}

void NotificationSession::skipPayload(const QByteArray& trid, const QByteArray& lengthWord) {
    bool ok = false;
    const qsizetype length = lengthWord.toLongLong(&ok);
    if (!ok || length <= 0 || length > kMaxPayload || !IsTransactionId(lengthWord)) {
        m_connection->close();
        return;
    }
    m_payloadTrid = trid;
    m_connection->expectPayload(length);
}

void NotificationSession::handleVersion(const QByteArray& trid, const QList<QByteArray>& words) {
    if (m_state != State::Connected && m_state != State::Negotiated) {
        m_connection->close();
        return;
    }
    if (!words.mid(2).contains(kProtocol)) {
        fail("VER " + trid, "0");
        return;
    }
    m_connection->sendLine("VER " + trid + ' ' + kProtocol + " CVR0");
    m_state = State::Negotiated;
}

void NotificationSession::handleUser(const QByteArray& trid, const QList<QByteArray>& words) {
    const QByteArray method = words.value(2);
    const QByteArray step = words.value(3);
    if (method != "TWN" || words.size() < 5) {
        fail("911", trid);
        return;
    }

    if (step == "I" && m_state == State::Negotiated) {
        const QString account = QString::fromLatin1(words[4]);
        const Account* known =
            AccountStore::isValidAccountName(account) ? m_accounts.find(account) : nullptr;
        if (!known) {
            fail("911", trid);
            return;
        }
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
        if (onSignedIn)
            onSignedIn(this);
        m_connection->sendLine("USR " + trid + " OK " + known->account.toLatin1() + ' ' +
                               EncodeWireName(known->friendlyName) + " 1 0");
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
    if (ok && clientVersion == account->listVersion) {
        // The client's copy is current: the version alone says so.
        m_connection->sendLine("SYN " + trid + ' ' + QByteArray::number(account->listVersion));
        return;
    }

    // The counts must match the lines that follow: the client counts them down
    // to know when the list is complete.
    const std::vector<ListEntry> entries = m_accounts.listEntries(*account);
    m_connection->sendLine("SYN " + trid + ' ' + QByteArray::number(account->listVersion) + ' ' +
                           QByteArray::number(qsizetype(entries.size())) + ' ' +
                           QByteArray::number(account->groups.size()));
    m_connection->sendLine("GTC " + account->addNotice);
    m_connection->sendLine("BLP " + account->privacy);
    for (const Group& group : account->groups)
        m_connection->sendLine("LSG " + group.id.toLatin1() + ' ' + EncodeWireName(group.name) +
                               " 0");
    for (const ListEntry& entry : entries) {
        QByteArray line = "LST " + entry.account.toLatin1() + ' ' +
                          EncodeWireName(entry.friendlyName) + ' ' +
                          QByteArray::number(entry.lists);
        if (entry.lists & kForwardList)
            line += ' ' + entry.groups.join(u',').toLatin1();
        m_connection->sendLine(line);
    }
}

void NotificationSession::handleStatus(const QByteArray& trid, const QList<QByteArray>& words) {
    const QByteArray status = words.value(2);
    if (!kSettableStatuses.contains(status)) {
        m_connection->sendLine("201 " + trid);  // invalid parameter
        return;
    }
    m_status = status;
    // The real service ignores a missing capabilities field, and so do we.
    const QByteArray capabilities = words.size() > 3 && IsTransactionId(words[3]) ? words[3] : "0";
    m_connection->sendLine("CHG " + trid + ' ' + status + ' ' + capabilities);
}

}  // namespace quillon::devserver
