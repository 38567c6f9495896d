/*
 * Builds the MIME payloads of the service's own MSG lines and the command line that carries them.
 * Each payload starts with the shared header lines from Header. The profile derives a member id
 * and an MSPAuth value from an MD5 digest of the lowercased account, so the same account always
 * gets the same values. Text that comes from outside is forced onto one line before it is placed
 * in a header.
 */
#include "tools/devserver/ServiceMessages.h"

#include <QCryptographicHash>
#include <QDateTime>

namespace quillon::devserver {

namespace {

constexpr char kMailUrl[] = "http://127.0.0.1/mail";

QByteArray Header(const char* type) {
    // Ends with CR LF but no empty line; each payload adds its own blank line or further header
    // lines.
    return QByteArray("MIME-Version: 1.0\r\nContent-Type: ") + type + "; charset=UTF-8\r\n";
}

// Header values must stay on their line whatever a test hands us.
QByteArray OneLine(QByteArray value) {
    // Each CR and each LF becomes a space, so "a\r\nb" turns into "a  b" and cannot start a new
    // header.
    return value.replace('\r', ' ').replace('\n', ' ');
}

}  // namespace

QByteArray ServiceMessageLine(const QByteArray& payload) {
    // The length is the byte count of the payload, so multi-byte UTF-8 text counts byte by byte.
    return "MSG Hotmail Hotmail " + QByteArray::number(payload.size()) + "\r\n";
}

QByteArray ProfilePayload(const QString& account, const QHostAddress& clientAddress,
                          quint16 clientPort) {
    // A member id that is stable per account, as the service's is.
    const QByteArray digest =
        QCryptographicHash::hash(account.toLower().toUtf8(), QCryptographicHash::Md5);
    // Fifteen bits from the first two digest bytes: for 0xAB 0xCD, 0xABCD & 0x7fff gives 0x2BCD,
    // that is 11213.
    const quint32 high = (quint8(digest[0]) << 8 | quint8(digest[1])) & 0x7fff;
    // Digest bytes 2 to 5 read big-endian as a signed value, so a byte 2 of 0x80 or more yields a
    // negative MemberIdLow.
    const qint32 low = qint32(quint32(quint8(digest[2])) << 24 | quint32(quint8(digest[3])) << 16 |
                              quint32(quint8(digest[4])) << 8 | quint32(quint8(digest[5])));
    QHostAddress address = clientAddress;
    bool isV4 = false;
    // An IPv4-mapped IPv6 address reports as IPv4 here and is rebuilt as a plain IPv4 address.
    const quint32 v4 = address.toIPv4Address(&isV4);
    if (isV4)
        address = QHostAddress(v4);  // "127.0.0.1", not "::ffff:127.0.0.1"
    return Header("text/x-msmsgsprofile") +
           "LoginTime: " + QByteArray::number(QDateTime::currentSecsSinceEpoch()) +
           "\r\n"
           "EmailEnabled: 1\r\n"
           "MemberIdHigh: " +
           QByteArray::number(high) + "\r\nMemberIdLow: " + QByteArray::number(low) +
           "\r\n"
           "lang_preference: 1042\r\n"
           "preferredEmail: " +
           account.toLatin1() +
           "\r\n"
           "country: KR\r\n"
           "PostalCode: \r\n"
           "Gender: \r\n"
           "Kid: 0\r\n"
           "Age: \r\n"
           "BDayPre: \r\n"
           "Birthday: \r\n"
           "Wallet: \r\n"
           "Flags: 1027\r\n"
           "sid: 507\r\n"
           "kv: 5\r\n"
           "MSPAuth: " +
           digest.toHex() +
           "$$\r\n"
           "ClientIP: " +
           address.toString().toLatin1() + "\r\nClientPort: " + QByteArray::number(clientPort) +
           "\r\n\r\n";
}

QByteArray InitialMailPayload(int inboxUnread, int foldersUnread) {
    return Header("text/x-msmsgsinitialemailnotification") +
           "\r\nInbox-Unread: " + QByteArray::number(inboxUnread) +
           "\r\nFolders-Unread: " + QByteArray::number(foldersUnread) +
           "\r\nInbox-URL: /cgi-bin/HoTMaiL\r\nFolders-URL: /cgi-bin/folders\r\nPost-URL: " +
           kMailUrl + "\r\n\r\n";
}

QByteArray NewMailPayload(const QByteArray& fromName, const QByteArray& fromAddress,
                          const QByteArray& subject) {
    // Only the sender's name, address and subject come from the caller, and each passes through
    // OneLine; the URLs and id are fixed.
    return Header("text/x-msmsgsemailnotification") + "\r\nFrom: " + OneLine(fromName) +
           "\r\nMessage-URL: /cgi-bin/getmsg?msg=MSG1&start=1&len=1&curmbox=ACTIVE\r\nPost-URL: " +
           kMailUrl + "\r\nSubject: " + OneLine(subject) +
           "\r\nDest-Folder: ACTIVE\r\nFrom-Addr: " + OneLine(fromAddress) + "\r\nid: 2\r\n\r\n";
}

QByteArray MailActivityPayload() {
    return Header("text/x-msmsgsactivemailnotification") +
           "\r\nSrc-Folder: ACTIVE\r\nDest-Folder: trAsH\r\nMessage-Delta: 1\r\n\r\n";
}

}  // namespace quillon::devserver
