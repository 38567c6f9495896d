#include "net/SOCK_NS.h"

#include <QCryptographicHash>

#include "net/LineTokenizer.h"
#include "net/NsPayload.h"
#include "net/WireText.h"
#include "platform/DebugTrace.h"

namespace quillon {

namespace {

constexpr char kProductId[] = "ESQAL9F7K!57ERU9";
constexpr char kProductKey[] = "QK4RZ!HWN8TB2#JD";

QString Rest(LineTokenizer& line) {
    return FromUtf8(line.NextToken(""));
}

QString RestAnsi(LineTokenizer& line) {
    return FromAnsi(line.NextToken(""));
}

}  // namespace

SOCK_NS::SOCK_NS(QObject* owner) : SOCK_SESSION(owner) {}

SOCK_NS::~SOCK_NS() = default;

void SOCK_NS::SetDispatchServer(const QString& host, quint16 port) {
    m_dispatchHost = host;
    m_dispatchPort = port;
}

bool SOCK_NS::Connect(const QString& account, const QString& password) {
    m_account = account;
    m_password = password;
    m_listing = false;
    return SOCK_CLIENT::Connect(m_dispatchHost, m_dispatchPort);
}

void SOCK_NS::OnConnect(int error) {
    DebugTraceA("SOCK_NS::OnConnect( %d )\n", error);
    SetTransactionId(0);
    if (error != 0) {
        PostEvent(kConnectionLost);
        return;
    }
    if (!SendF("VER %d MSNP8 CVR0\n", NextTrId())) {
        Close();
        PostEvent(kConnectionLost);
    }
}

void SOCK_NS::OnClose(int error) {
    DebugTraceA("SOCK_NS::OnClose( %d )\n", error);
    PostEvent(kConnectionLost);
}

bool SOCK_NS::OnLine(const char* bytes, int length) {
    const QByteArray raw(bytes, length);
    if (PayloadLength() > 0)
        return ParseNsPayload(raw, Owner());

    DebugTrace(QStringLiteral("N<<%1\n").arg(FromUtf8(raw)));
    LineTokenizer line(raw);
    const EventCode code = CommandCode(line.NextToken());
    switch (code) {
        case EV("VER"):
            return OnVer(line);
        case EV("CVR"):
            return OnCvr(line);
        case EV("XFR"):
            return OnXfr(line);
        case EV("USR"):
            return OnUsr(line);
        case EV("SYN"):
            return OnSyn(line);
        case EV("LSG"):
            return OnLsg(line);
        case EV("LST"):
            return OnLst(line);
        case EV("CHL"):
            return OnChl(line);
        case EV("ILN"):
            line.NextToken();
            SendEvent(code, Rest(line));
            return true;
        case EV("NLN"):
        case EV("RNG"):
            SendEvent(code, code == EV("RNG") ? RestAnsi(line) : Rest(line));
            return true;
        case EV("FLN"):
            SendEvent(code, FromUtf8(raw));
            return true;
        case EV("CHG"):
            line.NextToken();
            SendEvent(code, FromAnsi(line.NextToken()));
            return true;
        case EV("ADD"):
        case EV("REM"):
            line.NextToken();
            SendEvent(code, Rest(line));
            return true;
        case EV("ADG"):
        case EV("REG"):
        case EV("RMG"):
            line.NextToken();
            line.NextToken();
            SendEvent(code, code == EV("RMG") ? RestAnsi(line) : Rest(line));
            return true;
        case EV("REA"):
            for (int i = 0; i < 3; ++i)
                line.NextToken();
            SendEvent(code, Rest(line));
            return true;
        case EV("OUT"):
            PostEvent(code);
            return false;
        case EV("MSG"):
            return OnPayloadAnnounced(line, 3);
        case EV("NOT"):
            return OnPayloadAnnounced(line, 1);
        default:
            PostEvent(code, RestAnsi(line));
            return true;
    }
}

bool SOCK_NS::OnPayloadAnnounced(LineTokenizer& line, int lengthWord) {
    QByteArray word;
    for (int i = 0; i < lengthWord; ++i)
        word = line.NextToken();
    SetPayloadLength(LeadingInt(word));
    return true;
}

bool SOCK_NS::OnVer(LineTokenizer&) {
    return SendF("CVR %d 0x0412 winnt 5.1 i386 MSNMSGR 5.0.0515 MSMSGS %s\r\n", NextTrId(),
                 ToAnsi(m_account).constData());
}

bool SOCK_NS::OnCvr(LineTokenizer&) {
    return SendF("USR %d TWN I %s\r\n", NextTrId(), ToAnsi(m_account).constData());
}

bool SOCK_NS::OnXfr(LineTokenizer& line) {
    line.NextToken();  // transaction id
    const QByteArray type = line.NextToken();
    if (type == "NS") {
        const QByteArray address = line.NextToken();
        const qsizetype colon = address.indexOf(':');
        const QString host = FromAnsi(colon < 0 ? address : address.left(colon));
        const int port = colon < 0 ? 0 : LeadingInt(address.mid(colon + 1));
        if (SOCK_CLIENT::Connect(host, static_cast<quint16>(port)))
            return true;
        PostEvent(kConnectionLost);
        return false;
    }
    if (type == "SB") {
        SendEvent(EV("XFR"), RestAnsi(line));
        return true;
    }
    return false;
}

bool SOCK_NS::OnUsr(LineTokenizer& line) {
    line.NextToken();  // transaction id
    const QByteArray step = line.NextToken();
    if (step == "TWN") {
        line.NextToken();  // S
        const QString challenge = FromAnsi(line.NextToken());
        const QString ticket =
            m_ticketSource ? m_ticketSource(m_account, m_password, challenge) : QString();
        if (ticket.isEmpty()) {
            PostEvent(kAuthFailed);
            return false;
        }
        return SendF("USR %d TWN S %s \r\n", NextTrId(), ToAnsi(ticket).constData());
    }
    if (step == "OK") {
        line.NextToken();  // account
        SendEvent(kSignedIn, FromUtf8(line.NextToken()));
        return SendF("SYN %d 0\r\n", NextTrId());
    }
    if (step == "NO") {
        PostEvent(kAuthFailed);
        return false;
    }
    return false;
}

bool SOCK_NS::OnSyn(LineTokenizer& line) {
    line.NextToken();  // transaction id
    line.NextToken();  // list version
    m_contactsRemaining = LeadingInt(line.NextToken());
    m_groupsRemaining = LeadingInt(line.NextToken());
    m_listing = true;
    SendEvent(EV("SYN"));
    if (m_contactsRemaining == 0 && m_groupsRemaining == 0)
        return ListComplete();
    return true;
}

bool SOCK_NS::OnLsg(LineTokenizer& line) {
    SendEvent(EV("LSG"), Rest(line));
    if (!m_listing)
        return true;
    --m_groupsRemaining;
    if (m_groupsRemaining == 0 && m_contactsRemaining == 0)
        return ListComplete();
    return true;
}

bool SOCK_NS::OnLst(LineTokenizer& line) {
    SendEvent(EV("LST"), Rest(line));
    if (!m_listing || m_groupsRemaining != 0)
        return true;
    if (--m_contactsRemaining == 0)
        return ListComplete();
    return true;
}

bool SOCK_NS::ListComplete() {
    m_listing = false;
    PostEvent(kListComplete);
    const QString status = SendEvent(EV("STAT")).toString();
    return SendStatus(ToAnsi(status.isEmpty() ? QStringLiteral("NLN") : status));
}

bool SOCK_NS::SendStatus(const QByteArray& status) {
    // The trailing 0 is the client-capabilities field; services in use today
    // ignore a status change without it.
    return SendF("CHG %d %s 0\r\n", NextTrId(), status.constData());
}

QByteArray SOCK_NS::ChallengeAnswer(const QByteArray& challenge) {
    return QCryptographicHash::hash(challenge + kProductKey, QCryptographicHash::Md5).toHex();
}

bool SOCK_NS::OnChl(LineTokenizer& line) {
    line.NextToken();  // transaction id
    const QByteArray answer = ChallengeAnswer(line.NextToken());
    return SendF("QRY %d %s 32\r\n%s", NextTrId(), kProductId, answer.constData());
}

bool SOCK_NS::SetStatus(const QString& status) {
    return SendStatus(ToAnsi(status));
}

bool SOCK_NS::Ping() {
    return SendF("PNG\r\n");
}

bool SOCK_NS::AddGroup(const QString& name) {
    return SendF("ADG %d %s 0\r\n", NextTrId(), EncodeName(name).constData());
}

bool SOCK_NS::RemoveGroup(const QString& groupId) {
    return SendF("RMG %d %s\r\n", NextTrId(), ToAnsi(groupId).constData());
}

bool SOCK_NS::RenameGroup(const QString& groupId, const QString& name) {
    return SendF("REG %d %s %s 0\r\n", NextTrId(), ToAnsi(groupId).constData(),
                 EncodeName(name).constData());
}

bool SOCK_NS::AddContact(const QString& list, const QString& account, const QString& groupId) {
    const QByteArray who = ToAnsi(account);
    return SendF("ADD %d %s %s %s %s\r\n", NextTrId(), ToAnsi(list).constData(), who.constData(),
                 who.constData(), ToAnsi(groupId).constData());
}

bool SOCK_NS::RemoveContact(const QString& list, const QString& account, const QString& groupId) {
    return SendF("REM %d %s %s %s\r\n", NextTrId(), ToAnsi(list).constData(),
                 ToAnsi(account).constData(), ToAnsi(groupId).constData());
}

bool SOCK_NS::RequestSwitchboard() {
    return SendF("XFR %d SB\r\n", NextTrId());
}

bool SOCK_NS::SetFriendlyName(const QString& name) {
    return SendF("REA %d %s %s\r\n", NextTrId(), ToAnsi(m_account).constData(),
                 EncodeName(name).constData());
}

}  // namespace quillon
