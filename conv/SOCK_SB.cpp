#include "conv/SOCK_SB.h"

#include "conv/MessageFormat.h"
#include "net/HeaderBlock.h"
#include "net/LineTokenizer.h"
#include "net/WireText.h"
#include "platform/DebugTrace.h"

namespace quillon {

SOCK_SB::SOCK_SB(QObject* owner) : SOCK_SESSION(owner) {}

SOCK_SB::~SOCK_SB() = default;

bool SOCK_SB::Connect(const QString& host, const QString& port, const QString& authString) {
    m_authString = authString;
    const int number = LeadingInt(ToAnsi(port));
    return SOCK_CLIENT::Connect(host,
                                static_cast<quint16>(number > 0 && number < 65536 ? number : 0));
}

void SOCK_SB::OnConnect(int error) {
    DebugTraceA("SOCK_SB::OnConnect( %d )\n", error);
    if (error != 0)
        return;
    const QByteArray account = ToAnsi(m_ownAccount);
    const QByteArray auth = ToAnsi(m_authString);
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
    m_sessionId.clear();
    m_authString.clear();
    Close();
    PostEvent(kClosed);
}

bool SOCK_SB::Call(const QString& account) {
    return SendF("CAL %d %s\r\n", NextTrId(), ToAnsi(account).constData());
}

bool SOCK_SB::SendMessage(char ack, const QByteArray& payload) {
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

bool SOCK_SB::SendText(const MessageRecord& message) {
    return SendMessage('N', TextPayload(message));
}

bool SOCK_SB::SendTyping() {
    return SendMessage('U', TypingPayload(m_ownAccount));
}

bool SOCK_SB::OnLine(const char* bytes, int length) {
    const QByteArray raw(bytes, length);
    if (PayloadLength() > 0)
        return ParseMessage(raw);

    DebugTrace(QStringLiteral("C<<%1\n").arg(FromUtf8(raw)));
    LineTokenizer line(raw);
    const EventCode code = CommandCode(line.NextToken());
    switch (code) {
        case EV("JOI"):
            SendEvent(code, FromUtf8(line.NextToken("")));
            break;
        case EV("IRO"):
            for (int i = 0; i < 3; ++i)
                line.NextToken();
            SendEvent(code, FromUtf8(line.NextToken("")));
            break;
        case EV("BYE"):
            SendEvent(code, FromAnsi(line.NextToken("")));
            break;
        case EV("MSG"):
            m_senderAccount = FromAnsi(line.NextToken());
            m_senderName = DecodeSpaces(FromUtf8(line.NextToken()));
            SetPayloadLength(LeadingInt(line.NextToken()));
            break;
        case EV("USR"):
            SendEvent(code);
            break;
        default:
            PostEvent(code, FromAnsi(line.NextToken("")));
            break;
    }
    return true;
}

void SOCK_SB::OnPayloadDropped(int length) {
    DebugTraceA("SOCK_SB: a message of %d bytes from %s was too long and was dropped\n", length,
                qPrintable(m_senderAccount));
}

bool SOCK_SB::ParseMessage(const QByteArray& payload) {
    DebugTrace(QStringLiteral("=======\n%1\n=======\n").arg(FromUtf8(payload)));
    QByteArray headerText, body;
    HeaderBlock::Split(payload, headerText, body);
    const HeaderBlock headers(headerText);
    const QByteArray type = headers.Value("Content-Type");
    if (type.contains("text/plain")) {
        SendEvent(EV("MSG"), QVariant::fromValue(
                                 ReadTextMessage(headers, body, m_senderAccount, m_senderName)));
    }
    if (type.contains("text/x-msmsgscontrol") && !headers.Value("TypingUser").isEmpty()) {
        MessageRecord typing;
        typing.senderAccount = m_senderAccount;
        typing.senderName = m_senderName;
        SendEvent(EV("TYPE"), QVariant::fromValue(typing));
    }
    if (type.contains("text/x-msmsgsinvite"))
        OnInvitation(headers, body);
    return true;
}

void SOCK_SB::OnInvitation(const HeaderBlock&, const QByteArray&) {}

}  // namespace quillon
