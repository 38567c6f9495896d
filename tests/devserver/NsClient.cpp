/*
 * Signs a test client in to the notification server and then serves as its line-based session.
 * signIn() asks the dispatch port for a referral, reconnects this LineClient to the referred port,
 * fetches a ticket over HTTPS and reads the profile message. Every later request-style method
 * takes its transaction id from the shared counter m_trid, which signIn() leaves at 2 so the first
 * nextTrid() gives 3. goOnline() stores the challenge that answerChallenge() callers read back,
 * and unread() collects pending lines by pinging and stopping at the reply.
 */
#include "tests/devserver/NsClient.h"

#include <QCryptographicHash>

#include "tests/devserver/PassportFetch.h"
#include "tests/support/DevServerProcess.h"

namespace quillon::test {

// Appends the fixed key to the challenge, takes the MD5 digest and returns its 16 bytes as 32
// lower-case hex characters.
QByteArray ChallengeAnswer(const QByteArray& challenge) {
    return QCryptographicHash::hash(challenge + "QK4RZ!HWN8TB2#JD", QCryptographicHash::Md5)
        .toHex();
}

bool NsClient::signIn(const DevServerProcess& server, const QByteArray& account,
                      const QString& password) {
    // A separate connection used only to learn the notification port; it closes when signIn
    // returns.
    LineClient dispatch;
    if (!dispatch.connectTo(server.dispatchPort()))
        return false;
    dispatch.send("VER 0 MSNP8 CVR0\n");
    dispatch.sendLine("USR 1 TWN I " + account);
    // Discards the VER reply, so the following line is expected to be the XFR referral.
    dispatch.readLine();
    const QList<QByteArray> xfr = dispatch.readLine().split(' ');
    if (xfr.size() < 4 || xfr[0] != "XFR")
        return false;
    // The fourth field is host:port and only the port is used; a missing or non-numeric port
    // becomes 0.
    if (!connectTo(static_cast<quint16>(xfr[3].split(':').value(1).toUInt())))
        return false;

    send("VER 0 MSNP8 CVR0\n");
    readLine();
    sendLine("USR 1 TWN I " + account);
    const QByteArray challenge = readLine();
    if (!challenge.startsWith("USR 1 TWN S "))
        return false;
    const QByteArray ticket =
        FetchTicket(server, QString::fromLatin1(account), password, challenge.mid(12));
    sendLine("USR 2 TWN S " + ticket + ' ');
    // The two USR commands used ids 1 and 2 by hand, so nextTrid() continues from 3.
    m_trid = 2;
    if (!readLine().startsWith("USR 2 OK "))
        return false;
    QByteArray header;
    // The header is discarded and the payload becomes profile().
    return readServiceMessage(&header, &m_profile);
}

QByteArray NsClient::request(const QByteArray& command, const QByteArray& arguments) {
    // With m_trid at 2, request("SYN", "0") sends "SYN 3 0"; empty arguments send just "SYN 3"
    // with no trailing space.
    sendLine(command + ' ' + nextTrid() + (arguments.isEmpty() ? "" : ' ' + arguments));
    return readLine();
}

QList<QByteArray> NsClient::syncList() {
    QList<QByteArray> lines{request("SYN", "0")};
    const QList<QByteArray> syn = lines[0].split(' ');
    // Fields 3 and 4 of the reply are counts, e.g. "SYN 3 0 2 1" reads 2 + 1 + 2 = 5 more lines; a
    // missing field counts as 0.
    const int expected = syn.value(3).toInt() + syn.value(4).toInt() + 2;  // and GTC, BLP
    for (int i = 0; i < expected; ++i)
        lines.append(readLine());
    return lines;
}

QList<QByteArray> NsClient::goOnline(const QByteArray& status) {
    sendLine("CHG " + nextTrid() + ' ' + status + " 0");
    QList<QByteArray> lines = readLinesUntil("CHL 0 ");
    // The challenge is stored only when the last line carries the "CHL 0 " prefix; otherwise the
    // earlier value is kept.
    if (!lines.isEmpty() && lines.last().startsWith("CHL 0 "))
        m_challenge = lines.last().mid(6);
    return lines;
}

void NsClient::answerChallenge(const QByteArray& challenge) {
    // The header ends with CRLF and the 32 hex characters follow with no line ending, matching the
    // length 32 in the header.
    send("QRY " + nextTrid() + " ESQAL9F7K!57ERU9 32\r\n" + ChallengeAnswer(challenge));
}

QList<QByteArray> NsClient::unread() {
    sendLine("PNG");
    // The QNG reply is dropped, so only lines that arrived before it are returned.
    QList<QByteArray> lines = readLinesUntil("QNG ");
    if (!lines.isEmpty() && lines.last().startsWith("QNG "))
        lines.removeLast();
    return lines;
}

bool NsClient::readServiceMessage(QByteArray* header, QByteArray* payload) {
    *header = readLine();
    if (!header->startsWith("MSG Hotmail Hotmail "))
        return false;
    bool ok = false;
    // The length starts after the 20-byte "MSG Hotmail Hotmail " prefix; a non-numeric length
    // fails the read.
    const qsizetype length = header->mid(20).toLongLong(&ok);
    if (!ok)
        return false;
    *payload = readBytes(length);
    // A short read, with fewer than length bytes, counts as failure.
    return payload->size() == length;
}

}  // namespace quillon::test
