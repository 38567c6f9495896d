/*
 * Switchboard client helpers. open asks the notification connection for a switchboard address and
 * cookie, then logs in with USR. answer joins a conversation from an RNG line with ANS. request
 * and sendMessage number each command with the next transaction id, and readMessage reads a
 * relayed MSG line with its payload.
 */
#include "tests/devserver/SbClient.h"

#include "tests/devserver/NsClient.h"

namespace quillon::test {

namespace {

bool ConnectToAddress(LineClient& client, const QByteArray& hostAndPort) {
    const QList<QByteArray> parts = hostAndPort.split(':');
    return parts.size() == 2 && parts[0] == "127.0.0.1" &&
           client.connectTo(static_cast<quint16>(parts[1].toUInt()));
}

}  // namespace

QByteArray SessionIdOf(const QByteArray& line) {
    const QList<QByteArray> words = line.split(' ');
    // The session id is word 1 of an RNG line and word 3 of "CAL n RINGING id". value() gives an
    // empty array for missing words.
    return words.value(0) == "RNG" ? words.value(1) : words.value(3);
}

QByteArray SbClient::open(NsClient& ns, const QByteArray& account) {
    // XFR trid SB host:port CKI cookie
    // Presence lines may come before the answer.
    ns.sendLine("XFR " + ns.nextTrid() + " SB");
    const QList<QByteArray> lines = ns.readLinesUntil("XFR ");
    // On an empty list value(-1) yields an empty array, so the size check below fails.
    const QList<QByteArray> xfr = lines.value(lines.size() - 1).split(' ');
    if (xfr.size() != 6 || xfr[0] != "XFR" || !ConnectToAddress(*this, xfr[3]))
        return {};
    // xfr[5] is the cookie from "XFR trid SB host:port CKI cookie".
    return request("USR", account + ' ' + xfr[5]);
}

QList<QByteArray> SbClient::answer(const QByteArray& rng, const QByteArray& account) {
    // RNG session host:port CKI cookie caller name
    const QList<QByteArray> words = rng.split(' ');
    if (words.size() != 7 || words[0] != "RNG" || !ConnectToAddress(*this, words[2]))
        return {};
    sendLine("ANS " + nextTrid() + ' ' + account + ' ' + words[4] + ' ' + words[1]);
    return readLinesUntil("ANS ");
}

QByteArray SbClient::request(const QByteArray& command, const QByteArray& arguments) {
    // No trailing space without arguments: request("CAL") sends "CAL 4".
    sendLine(command + ' ' + nextTrid() + (arguments.isEmpty() ? "" : ' ' + arguments));
    return readLine();
}

void SbClient::sendMessage(char ack, const QByteArray& payload) {
    // The length counts payload bytes only: a 5-byte payload goes as "MSG 2 N 5\r\n" followed by
    // those bytes.
    send("MSG " + nextTrid() + ' ' + ack + ' ' + QByteArray::number(payload.size()) + "\r\n" +
         payload);
}

bool SbClient::readMessage(QByteArray* line, QByteArray* payload, int timeoutMs) {
    *line = readLine(timeoutMs);
    const QList<QByteArray> words = line->split(' ');
    if (words.size() != 4 || words[0] != "MSG")
        return false;
    bool ok = false;
    const qsizetype length = words[3].toLongLong(&ok);
    if (!ok)
        return false;
    *payload = readBytes(length, timeoutMs);
    // A short read within the timeout returns false.
    return payload->size() == length;
}

}  // namespace quillon::test
