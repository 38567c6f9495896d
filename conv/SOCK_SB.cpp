/*
 * The client side of one switchboard connection. Connect stores the auth string, and OnConnect
 * opens the session with USR, or with ANS when a session id was set. OnLine splits incoming
 * command lines into events for the owner. After a MSG line, the next delivery is its payload,
 * which ParseMessage turns into a text, a typing notice or a file-transfer invitation. Everything
 * sent goes through SendMessage, which enforces kMaxMessagePayload. Invitation state spans calls:
 * m_acceptedCookies holds offers we accepted until the sender's address for them arrives.
 */
#include "conv/SOCK_SB.h"

#include <QFileInfo>
#include <QRandomGenerator>

#include "conv/CFileTrans.h"
#include "conv/MessageFormat.h"
#include "net/ExternalAddress.h"
#include "net/HeaderBlock.h"
#include "net/LineTokenizer.h"
#include "net/TraceRedaction.h"
#include "net/WireText.h"
#include "platform/DebugTrace.h"

namespace quillon {

SOCK_SB::SOCK_SB(QObject* owner) : SOCK_SESSION(owner) {}

SOCK_SB::~SOCK_SB() = default;

bool SOCK_SB::Connect(const QString& host, const QString& port, const QString& authString) {
    m_authString = authString;
    // A port that is no number or lies outside 1..65535 becomes 0; for example "1863" gives 1863
    // and "70000" gives 0.
    const int number = LeadingInt(ToAnsi(port));
    return SOCK_CLIENT::Connect(host,
                                static_cast<quint16>(number > 0 && number < 65536 ? number : 0));
}

void SOCK_SB::OnConnect(int error) {
    DebugTraceA("SOCK_SB::OnConnect( %d )\n", error);
    // A failed connect sends nothing here; ConversationSession closes it and reports the close.
    if (error != 0)
        return;
    const QByteArray account = ToAnsi(m_ownAccount);
    const QByteArray auth = ToAnsi(m_authString);
    // Without a session id we log in to a switchboard of our own (USR). With one we answer a call
    // into an existing session (ANS), adding the id.
    const bool sent =
        m_sessionId.isEmpty()
            ? SendF("USR %d %s %s\r\n", NextTrId(), account.constData(), auth.constData())
            : SendF("ANS %d %s %s %s\r\n", NextTrId(), account.constData(), auth.constData(),
                    ToAnsi(m_sessionId).constData());
    if (!sent)
        Close();
}

void SOCK_SB::OnClose(int error) {
    DebugTraceA("SOCK_SB::OnClose( %d )\n", error);
    // Clearing both means a later connect sends USR unless a new session id is set first.
    m_sessionId.clear();
    m_authString.clear();
    Close();
    PostEvent(kClosed);
}

bool SOCK_SB::Call(const QString& account) {
    return SendF("CAL %d %s\r\n", NextTrId(), ToAnsi(account).constData());
}

bool SOCK_SB::SendMessage(char ack, const QByteArray& payload) {
    // Checked before the MSG line is built, so a refused payload draws no transaction id.
    if (payload.size() > kMaxMessagePayload) {
        // The switchboard would drop the connection and the message with it.
        DebugTraceA("SOCK_SB: a message of %d bytes is too long to send\n",
                    static_cast<int>(payload.size()));
        return false;
    }
    return SendBytes(
        FormatString("MSG %d %c %d\r\n", NextTrId(), ack, static_cast<int>(payload.size())) +
        payload);
}

std::optional<int> SOCK_SB::SendText(const MessageRecord& message, const QByteArray& messageId) {
    QByteArray payload = TextPayload(message);
    if (!messageId.isEmpty()) {
        const QByteArray header = QByteArray(kMessageIdHeader) + ": " + messageId + "\r\n";
        // end+2 points just past the CRLF of the last header line, so the id becomes the final
        // header before the blank line. Without a header end, or over the limit, the text goes
        // without the id.
        const qsizetype end = payload.indexOf("\r\n\r\n");
        // A text that fills the switchboard's limit goes without it.
        if (end >= 0 && payload.size() + header.size() <= kMaxMessagePayload)
            payload.insert(end + 2, header);
    }
    // Read before SendMessage draws the MSG's id with NextTrId. The caller keeps it to match the
    // ACK or NAK that the OnLine case below reports with its number.
    const int trId = TransactionId();
    if (!SendMessage('A', payload))
        return std::nullopt;
    return trId;
}

bool SOCK_SB::SendTyping() {
    return SendMessage('U', TypingPayload(m_ownAccount));
}

bool SOCK_SB::OnLine(const char* bytes, int length) {
    const QByteArray raw(bytes, length);
    // While a payload length from a MSG line is pending, the bytes are that payload and not a
    // command.
    if (PayloadLength() > 0)
        return ParseMessage(raw);

    TraceRedacted(u"C<<", raw);
    LineTokenizer line(raw);
    const EventCode code = CommandCode(line.NextToken());
    switch (code) {
        case kNotACommand:
            DebugTraceA("SOCK_SB: not a command word, line ignored\n");
            break;
        case EV("JOI"):
            // The rest of the line after the command word, as UTF-8.
            SendEvent(code, FromUtf8(line.NextToken("")));
            break;
        case EV("IRO"):
            // Skips the three tokens after the command word; the rest of the line is reported.
            for (int i = 0; i < 3; ++i)
                line.NextToken();
            SendEvent(code, FromUtf8(line.NextToken("")));
            break;
        case EV("BYE"):
            SendEvent(code, FromAnsi(line.NextToken("")));
            break;
        // No event yet: this records the sender and the payload length. The message is reported
        // when ParseMessage gets its payload.
        case EV("MSG"):
            m_senderAccount = FromAnsi(line.NextToken());
            m_senderName = DecodeSpaces(FromUtf8(line.NextToken()));
            SetPayloadLength(LeadingInt(line.NextToken()));
            break;
        case EV("USR"):
            SendEvent(code);
            break;
        case EV("ACK"):
        case EV("NAK"): {
            bool isNumber = false;
            const int trId = line.NextToken().toInt(&isNumber);
            // A missing, non-numeric or negative id could match no sent message, so none is
            // reported.
            if (isNumber && trId >= 0)
                SendEvent(code, trId);
            else
                DebugTraceA("SOCK_SB: an acknowledgement without a transaction id, ignored\n");
            break;
        }
        default:
            // Every other command is posted with the rest of its line, for the owner to handle
            // later.
            PostEvent(code, FromAnsi(line.NextToken("")));
            break;
    }
    return true;
}

void SOCK_SB::OnPayloadDropped(int length) {
    // The base class drops an oversized payload; it is only traced here.
    DebugTraceA("SOCK_SB: a message of %d bytes from %s was too long and was dropped\n", length,
                qPrintable(m_senderAccount));
}

bool SOCK_SB::ParseMessage(const QByteArray& payload) {
    if (lcTrace().isDebugEnabled())
        DebugTrace(QStringLiteral("=======\n%1\n=======\n").arg(RedactForTrace(FromUtf8(payload))));
    QByteArray headerText, body;
    HeaderBlock::Split(payload, headerText, body);
    const HeaderBlock headers(headerText);
    const QByteArray type = headers.Value("Content-Type");
    // The three content checks are independent, so one payload can raise more than one of them.
    if (type.contains("text/plain")) {
        // The id is set only while the MSG event is sent, so handlers of that event can read it.
        // It is cleared once they return.
        m_incomingMessageId = headers.Value(kMessageIdHeader);
        SendEvent(EV("MSG"), QVariant::fromValue(
                                 ReadTextMessage(headers, body, m_senderAccount, m_senderName)));
        m_incomingMessageId.clear();
    }
    if (type.contains("text/x-msmsgscontrol") && !headers.Value("TypingUser").isEmpty()) {
        // A typing notice carries only its sender; every other field stays empty.
        MessageRecord typing;
        typing.senderAccount = m_senderAccount;
        typing.senderName = m_senderName;
        SendEvent(EV("TYPE"), QVariant::fromValue(typing));
    }
    if (type.contains("text/x-msmsgsinvite"))
        OnInvitation(headers, body);
    return true;
}

namespace {

// Every invitation message starts with this header. Its own fields follow the blank line, which is
// why OnInvitation splits the body a second time.
constexpr char kInviteHeader[] =
    "MIME-Version: 1.0\r\nContent-Type: text/x-msmsgsinvite; charset=UTF-8\r\n\r\n";

CFileTrans* TransferOf(const QVariant& answer) {
    // Null when the owner's answer holds no transfer, for example when no transfer has that
    // cookie.
    return answer.canConvert<CFileTrans*>() ? answer.value<CFileTrans*>() : nullptr;
}

}  // namespace

bool SOCK_SB::SendFileInvitation(CFileTrans& transfer) {
    DebugTrace(QStringLiteral("Send : %1 %2\n").arg(transfer.fileName, kTraceHidden));
    const QFileInfo file(transfer.FilePath());
    // A missing file, a directory or an empty file is not offered, and nothing is sent.
    if (!file.exists() || file.isDir() || file.size() == 0)
        return false;
    transfer.fileSize = file.size();
    return SendMessage(
        'N', kInviteHeader + FormatString("Application-Name: File Transfer\r\n"
                                          "Application-GUID: %s\r\n"
                                          "Invitation-Command: INVITE\r\n"
                                          "Invitation-Cookie: %s\r\n"
                                          "Application-File: %s%s\r\n"
                                          "Application-FileSize: %lld\r\n"
                                          "Connectivity: U\r\n\r\n",
                                          kFileTransferGuid, ToAnsi(transfer.cookie).constData(),
                                          ToUtf8(transfer.fileName).constData(),
                                          ToAnsi(transfer.nameSuffix).constData(),
                                          static_cast<long long>(transfer.fileSize)));
}

bool SOCK_SB::AcceptInvitation(const QString& cookie) {
    // Remembered so that the sender's later ACCEPT with its address is taken only for offers we
    // accepted.
    m_acceptedCookies.insert(cookie);
    // "IP-Adderss" is what peers have always received; keep it as it is.
    return SendMessage('N', kInviteHeader + FormatString("Invitation-Command: ACCEPT\r\n"
                                                         "Invitation-Cookie: %s\r\n"
                                                         "Launch-Application: FALSE\r\n"
                                                         "Request-Data: IP-Adderss:\r\n\r\n",
                                                         ToAnsi(cookie).constData()));
}

bool SOCK_SB::CancelInvitation(const QString& cookie, const QString& cancelCode) {
    return SendMessage('N', kInviteHeader + FormatString("Invitation-Command: CANCEL\r\n"
                                                         "Invitation-Cookie: %s\r\n"
                                                         "Cancel-Code: %s\r\n\r\n",
                                                         ToAnsi(cookie).constData(),
                                                         ToAnsi(cancelCode).constData()));
}

void SOCK_SB::OnInvitation(const HeaderBlock&, const QByteArray& body) {
    QByteArray fieldText, rest;
    HeaderBlock::Split(body, fieldText, rest);
    const HeaderBlock fields(fieldText);
    const QByteArray command = fields.Value("Invitation-Command");
    if (command == "INVITE") {
        OnInvited(fields);
    } else if (command == "ACCEPT") {
        OnInvitationAccepted(fields);
    } else if (command == "CANCEL") {
        CFileTrans* transfer =
            TransferOf(SendEvent(kFindTransfer, FromAnsi(fields.Value("Invitation-Cookie"))));
        // A cancel for an unknown cookie, or from someone who is not the transfer's peer, is
        // ignored.
        if (transfer && IsTransferPeer(*transfer)) {
            transfer->cancelCode = FromAnsi(fields.Value("Cancel-Code"));
            SendEvent(CFileTrans::kCancelled, QVariant::fromValue(transfer));
        }
    }
}

void SOCK_SB::OnInvited(const HeaderBlock& fields) {
    const QString cookie = FromAnsi(fields.Value("Invitation-Cookie"));
    if (cookie.isEmpty()) {
        // Nothing to answer it by, and every other offer without one would
        // be taken for it.
        DebugTraceA("SOCK_SB: an invitation without a cookie, ignored\n");
        return;
    }
    // Only file transfers are supported. Any other application is refused with
    // REJECT_NOT_INSTALLED, and the owner is told through kDenied.
    if (fields.Value("Application-GUID") != kFileTransferGuid) {
        CancelInvitation(cookie, QStringLiteral("REJECT_NOT_INSTALLED"));
        PostEvent(kDenied);
        return;
    }
    auto transfer = std::make_unique<CFileTrans>();
    transfer->owner = Owner();
    transfer->peerAccount = m_senderAccount;
    transfer->peerName = m_senderName;
    transfer->fileName = FromUtf8(fields.Value("Application-File"));
    // A size that is no number (missing, text, beyond 64 bits) is no size:
    // taken as 0 it would make an empty file pass for the one offered. The
    // receiver refuses a negative size.
    bool sized = false;
    // "12345" gives 12345; "", "abc" or a value beyond 64 bits gives -1.
    const qint64 size = fields.Value("Application-FileSize").trimmed().toLongLong(&sized);
    transfer->fileSize = sized ? size : -1;
    transfer->cookie = cookie;
    PostEvent(kFileOffered, std::move(transfer));
}

bool SOCK_SB::IsTransferPeer(const CFileTrans& transfer) const {
    // Anyone in the switchboard saw the invitation cookie: only the one who
    // offered a file, or the one who accepted ours, speaks for the transfer.
    // Our offer nobody accepted yet may still be declined by anyone.
    if (transfer.outgoing && transfer.peerAccount.isEmpty())
        return true;
    // The account is compared without regard to case.
    return transfer.peerAccount.compare(m_senderAccount, Qt::CaseInsensitive) == 0;
}

void SOCK_SB::OnInvitationAccepted(const HeaderBlock& fields) {
    const QString cookie = FromAnsi(fields.Value("Invitation-Cookie"));
    CFileTrans* transfer = TransferOf(SendEvent(kFindTransfer, cookie));
    if (!transfer) {
        // An accept for no known transfer is cancelled so the peer stops waiting for it.
        CancelInvitation(cookie, QStringLiteral("TIMEOUT"));
        return;
    }
    if (!IsTransferPeer(*transfer)) {
        DebugTraceA("SOCK_SB: an answer to an invitation from someone else, ignored\n");
        return;
    }
    if (!transfer->outgoing) {
        // We receive: the sender says where it listens. Without its cookie
        // there is nothing to prove ourselves with.
        const QString authCookie = FromAnsi(fields.Value("AuthCookie"));
        // remove() also takes the cookie out of the set, so a second address for the same offer is
        // ignored.
        if (authCookie.isEmpty() || !m_acceptedCookies.remove(cookie)) {
            DebugTraceA("SOCK_SB: an address for an offer we did not accept, ignored\n");
            return;
        }
        const QString internal = FromAnsi(fields.Value("IP-Address-Internal"));
        const QString external = FromAnsi(fields.Value("IP-Address"));
        const int port = LeadingInt(fields.Value("Port"));
        // Tried in this order: internal and external addresses on Port, then each on its own PortX
        // port.
        const QList<TransferCandidate> candidates = {
            {internal, port},
            {external, port},
            {internal, LeadingInt(fields.Value("PortX-Internal"))},
            {external, LeadingInt(fields.Value("PortX"))},
        };
        // Without a starter set, the address is taken and nothing else happens.
        if (m_receiveStarter)
            m_receiveStarter(*transfer, authCookie, candidates);
        return;
    }
    // We send: the receiver accepted; tell it where to connect, with a cookie
    // of this transfer's own that the file-send server takes from this
    // account only.
    const int port = SendEvent(kServerPort).toInt();
    // An answer of 0 means the owner has no file-send server listening, and nothing is sent.
    if (port == 0)
        return;
    // The first accept binds the transfer to this sender, so IsTransferPeer rejects everyone else
    // after it. A repeated accept reuses the same auth cookie.
    if (transfer->authCookie.isEmpty()) {
        transfer->peerAccount = m_senderAccount;
        // The invitation cookie was seen by the whole switchboard, so the auth cookie must differ
        // from it. bounded(1, 0x7fffffff) yields 1 to 0x7ffffffe.
        do {
            transfer->authCookie =
                QString::number(QRandomGenerator::system()->bounded(1, 0x7fffffff));
        } while (transfer->authCookie == transfer->cookie);
    }
    const QByteArray payload =
        kInviteHeader + FormatString(
                            "Invitation-Command: ACCEPT\r\n"
                            "Invitation-Cookie: %s\r\n"
                            "IP-Address: %s\r\n"
                            "IP-Address-Internal: %s\r\n"
                            "Port: %d\r\n"
                            "AuthCookie: %s\r\n\r\n",
                            ToAnsi(cookie).constData(), ToAnsi(ExternalAddress()).constData(),
                            ToAnsi(LocalAddress().toString()).constData(), port,
                            ToAnsi(transfer->authCookie).constData());
    // The payload holds addresses and the auth cookie, so it is traced only redacted and only when
    // debug tracing is on.
    if (lcTrace().isDebugEnabled())
        DebugTrace(RedactForTrace(FromAnsi(payload)));
    SendMessage('N', payload);
}

}  // namespace quillon
