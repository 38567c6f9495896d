#include "tools/devserver/EchoBot.h"

#include "tools/devserver/Switchboard.h"

namespace quillon::devserver {

namespace {

// 굴림, the font a Korean client of the time sent by default.
constexpr char kReplyHeader[] =
    "MIME-Version: 1.0\r\n"
    "Content-Type: text/plain; charset=UTF-8\r\n"
    "X-MMS-IM-Format: FN=%EA%B5%B4%EB%A6%BC; EF=; CO=0; CS=81; PF=0\r\n"
    "\r\n";

// "메아리: " (echo), before the echoed text.
constexpr char kReplyPrefix[] = "\xEB\xA9\x94\xEC\x95\x84\xEB\xA6\xAC: ";

}  // namespace

bool EchoBot::isBotAccount(const QString& account) {
    return account.compare(QLatin1String(kAccount), Qt::CaseInsensitive) == 0;
}

EchoBot::EchoBot(Switchboard& room, const QString& account, const QByteArray& wireName)
    : QObject(&room), m_room(room), m_account(account), m_wireName(wireName) {
    m_replyTimer.setSingleShot(true);
    m_replyTimer.setInterval(kReplyDelayMs);
    connect(&m_replyTimer, &QTimer::timeout, this, &EchoBot::sendReply);
}

EchoBot::~EchoBot() = default;

QByteArray EchoBot::plainText(const QByteArray& payload) {
    const qsizetype split = payload.indexOf("\r\n\r\n");
    const QByteArray headers = split < 0 ? payload : payload.left(split);
    for (const QByteArray& header : headers.split('\n')) {
        const qsizetype colon = header.indexOf(':');
        if (colon < 0 || header.left(colon).trimmed().toLower() != "content-type")
            continue;
        const QByteArray type = header.mid(colon + 1).trimmed().toLower();
        if (type != "text/plain" && !type.startsWith("text/plain;"))
            return {};
        return split < 0 ? QByteArray("") : payload.mid(split + 4);
    }
    return {};
}

QByteArray EchoBot::replyPayload(const QByteArray& text) {
    QByteArray payload = QByteArray(kReplyHeader) + kReplyPrefix;
    qsizetype room = kMaxPayload - payload.size();
    if (text.size() > room) {
        // Cut at the start of a character, so the answer stays valid UTF-8.
        while (room > 0 && (static_cast<unsigned char>(text[room]) & 0xC0) == 0x80)
            --room;
        return payload + text.left(room);
    }
    return payload + text;
}

QByteArray EchoBot::typingPayload(const QString& account) {
    return "MIME-Version: 1.0\r\nContent-Type: text/x-msmsgscontrol\r\nTypingUser: " +
           account.toLatin1() + "\r\n\r\n";
}

void EchoBot::deliverMessage(const SwitchboardMember&, const QByteArray&,
                             const QByteArray& payload) {
    // Typing notices, invitations and anything else are not answered.
    const QByteArray text = plainText(payload);
    if (text.isNull() || qsizetype(m_pending.size()) >= kMaxPending)
        return;
    m_pending.push_back(text);
    // Not from inside the relay of the message being answered: the others
    // must get that message before our typing notice.
    if (m_pending.size() == 1)
        QTimer::singleShot(0, this, &EchoBot::startReply);
}

void EchoBot::startReply() {
    if (m_pending.empty())
        return;
    m_room.relay(*this, typingPayload(m_account));
    m_replyTimer.start();
}

void EchoBot::sendReply() {
    if (m_pending.empty())
        return;
    const QByteArray text = m_pending.front();
    m_pending.pop_front();
    m_room.relay(*this, replyPayload(text));
    if (!m_pending.empty())
        startReply();
}

}  // namespace quillon::devserver
