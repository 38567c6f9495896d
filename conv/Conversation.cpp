#include "conv/Conversation.h"

#include <QRandomGenerator>
#include <QStringList>
#include <cerrno>

#include "contacts/DisplayName.h"
#include "conv/MessageFormat.h"
#include "conv/OutgoingText.h"
#include "conv/SwitchboardReferral.h"
#include "net/TraceRedaction.h"
#include "net/WireText.h"
#include "platform/DebugTrace.h"
#include "platform/UserEvent.h"

namespace quillon {

namespace {

using StatusKind = ConversationView::StatusKind;

// The switchboard's error numbers that reach the view (217, 800, 913).
ConversationError ErrorOf(EventCode code) {
    switch (code) {
        case EV("800"):
            return ConversationError::kSwitchboardRefused;
        case EV("913"):
            return ConversationError::kInviteOffline;
        default:
            return ConversationError::kInviteFailed;
    }
}

// Three digits: a switchboard's error number ("217"), as its line's code.
bool IsErrorNumber(EventCode code) {
    for (int shift = 0; shift < 24; shift += 8) {
        const EventCode c = (code >> shift) & 0xff;
        if (c < '0' || c > '9')
            return false;
    }
    return (code >> 24) == 0;
}

// "account name" as JOI, IRO and BYE carry it.
QStringList Words(const QString& text) {
    return text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

}  // namespace

Conversation::Conversation(QObject* owner, const Clock& clock)
    : m_owner(owner), m_clock(clock), m_session(this), m_nextTyping(clock.Now()) {
    // Ids need only differ from those of other conversations of the same
    // sender, also after a restart.
    m_idPrefix = QByteArray::number(QRandomGenerator::system()->generate64(), 16);
    m_session.SetLostHandler([this] { OnSwitchboardLost(); });
    m_invitationTimer.setSingleShot(true);
    QObject::connect(&m_invitationTimer, &QTimer::timeout, this,
                     [this] { AnswerDeferredInvitation(); });
    // Seconds are fine enough for a timeout of a minute.
    m_acknowledgementTimer.setInterval(1000);
    QObject::connect(&m_acknowledgementTimer, &QTimer::timeout, this,
                     [this] { CheckAcknowledgements(); });
}

Conversation::~Conversation() {
    // The file-send server must not find a transfer that is about to go.
    for (const auto& transfer : m_transfers)
        SendUserEvent(m_owner, kTransferDone, QVariant::fromValue(transfer.get()));
    m_transfers.clear();
    m_session.SetLostHandler({});
    if (HasUndeliveredMessages())
        DebugTraceA("Conversation: %d unsent and %d unacknowledged messages dropped\n",
                    static_cast<int>(m_pending.size()), static_cast<int>(m_unacknowledged.size()));
}

std::vector<MessageRecord> Conversation::PendingMessages() const {
    std::vector<MessageRecord> out;
    out.reserve(m_pending.size());
    for (const OutgoingMessage& text : m_pending)
        out.push_back(text.message);
    return out;
}

void Conversation::SetOwnIdentity(const QString& account, const QString& friendlyName) {
    m_outgoing.senderAccount = account;
    m_outgoing.senderName = friendlyName;
    m_session.SetOwnAccount(account);
}

void Conversation::SetOwnFont(const MessageRecord& font) {
    m_outgoing.fontName = font.fontName;
    m_outgoing.effects = font.effects;
    m_outgoing.colour = font.colour;
    m_outgoing.charset = font.charset;
    m_outgoing.pitchFamily = font.pitchFamily;
}

void Conversation::AddParticipant(const Participant& participant) {
    if (!participant.account.isEmpty())
        m_participants[participant.account] = participant;
}

const Participant* Conversation::FirstParticipant() const {
    return m_participants.empty() ? nullptr : &m_participants.begin()->second;
}

void Conversation::Send(const QString& text) {
    bool recorded = false;
    for (const QString& piece : CutOutgoingText(text, m_outgoing)) {
        MessageRecord message = m_outgoing;
        message.text = piece;
        if (m_view)
            m_view->OnOwnMessage(message);
        if (!recorded) {
            // The user typed one message: the log keeps it whole.
            recorded = true;
            MessageRecord whole = message;
            whole.text = text;
            Record(std::move(whole));
        }
        // Everything goes through the queue, so a message that could not be
        // handed over stays there, ahead of later ones, instead of being lost.
        OutgoingMessage text;
        text.message = std::move(message);
        text.id = m_idPrefix + '.' + QByteArray::number(m_nextId++);
        m_pending.push_back(std::move(text));
        if (!m_waiting)
            SendPending();
    }
    m_nextTyping = 0;
    if (m_waiting && m_held)
        Hold();
}

void Conversation::SendPending() {
    if (m_sendBroken)
        return;
    while (!m_pending.empty() && m_unacknowledged.size() < kMaxUnacknowledged) {
        OutgoingMessage& text = m_pending.front();
        if (TextPayload(text.message).size() > kMaxMessagePayload) {
            // Never sendable (a font name too long, say): it must not hold up
            // the texts behind it.
            NotDelivered(text, "too long to send");
            m_pending.pop_front();
            continue;
        }
        if (!m_session.IsConnected()) {
            DebugTraceA("Conversation: %d messages kept until the next join\n",
                        static_cast<int>(m_pending.size()));
            return;
        }
        const std::optional<int> trId = m_session.SendText(text.message, text.id);
        if (!trId) {
            const int error = m_session.LastError();
            if (error == EAGAIN || error == EWOULDBLOCK) {
                // Part of the command may have gone out: what follows on this
                // connection would be read as garbage, so it is given up.
                DebugTraceA(
                    "Conversation: a message could not be handed over, switchboard "
                    "closed\n");
                m_session.Close();
                OnSwitchboardLost();
            } else {
                // The switchboard is gone. Its close arrives once what it
                // sent before is read: acknowledgements may be among it, so
                // the connection is not dropped here.
                DebugTraceA("Conversation: the switchboard went away (%d), message kept\n", error);
                m_sendBroken = true;
            }
            return;
        }
        ++text.sends;
        text.trId = *trId;
        text.sentAt = m_clock.Now();
        m_unacknowledged.push_back(std::move(text));
        m_pending.pop_front();
    }
    if (!m_unacknowledged.empty() && !m_acknowledgementTimer.isActive())
        m_acknowledgementTimer.start();
}

void Conversation::OnAcknowledged(int trId) {
    for (auto it = m_unacknowledged.begin(); it != m_unacknowledged.end(); ++it) {
        if (it->trId == trId) {
            m_unacknowledged.erase(it);
            if (!m_waiting)
                SendPending();
            return;
        }
    }
    DebugTraceA("Conversation: ACK %d for no message waiting for one, ignored\n", trId);
}

void Conversation::OnRefused(int trId) {
    for (auto it = m_unacknowledged.begin(); it != m_unacknowledged.end(); ++it) {
        if (it->trId == trId) {
            const OutgoingMessage text = std::move(*it);
            m_unacknowledged.erase(it);
            NotDelivered(text, "refused");
            if (!m_waiting)
                SendPending();
            return;
        }
    }
    DebugTraceA("Conversation: NAK %d for no message waiting for one, ignored\n", trId);
}

void Conversation::TakeBackUnacknowledged() {
    std::deque<OutgoingMessage> again;
    for (OutgoingMessage& text : m_unacknowledged) {
        if (text.sends >= kMaxSends) {
            NotDelivered(text, "lost twice");
            continue;
        }
        text.trId = -1;
        again.push_back(std::move(text));
    }
    m_unacknowledged.clear();
    m_acknowledgementTimer.stop();
    if (!again.empty())
        DebugTraceA("Conversation: %d unacknowledged messages go out again\n",
                    static_cast<int>(again.size()));
    m_pending.insert(m_pending.begin(), std::make_move_iterator(again.begin()),
                     std::make_move_iterator(again.end()));
}

void Conversation::OnSwitchboardLost() {
    m_sendBroken = false;
    TakeBackUnacknowledged();
    m_waiting = true;
    if (!m_deferredInvitation.isEmpty()) {
        // Called to another switchboard already: that one will do.
        m_invitationTimer.start(0);
        return;
    }
    // Nobody chose to end this conversation, and the user expects what was
    // typed to arrive: ask for a new switchboard now instead of at the next
    // key press. Only a few times before somebody joins again, so a service
    // that keeps dropping us is not asked over and over.
    if (++m_lostInARow <= kMaxReconnects && !m_pending.empty() && !m_awaitingSwitchboard &&
        !m_participants.empty())
        RequestSwitchboard();
    else if (!m_awaitingSwitchboard)
        Hold();
}

void Conversation::CheckAcknowledgements() {
    const quint64 now = m_clock.Now();
    bool freed = false;
    // Sent in order, so the oldest is in front.
    while (!m_unacknowledged.empty() &&
           now - m_unacknowledged.front().sentAt >= kAcknowledgementTimeout) {
        const OutgoingMessage text = std::move(m_unacknowledged.front());
        m_unacknowledged.pop_front();
        NotDelivered(text, "not acknowledged in time");
        freed = true;
    }
    if (m_unacknowledged.empty())
        m_acknowledgementTimer.stop();
    if (freed && !m_waiting)
        SendPending();
}

void Conversation::Hold() {
    m_held = true;
    if (m_pending.empty() || m_pending.size() == m_heldShown)
        return;
    m_heldShown = m_pending.size();
    DebugTraceA("Conversation: %d messages wait for somebody to join\n",
                static_cast<int>(m_pending.size()));
    if (m_view)
        m_view->OnHeld(m_pending.size());
}

void Conversation::Unhold() {
    m_held = false;
    m_heldShown = 0;
}

void Conversation::NotDelivered(const OutgoingMessage& text, const char* why) {
    DebugTraceA("Conversation: a message was not delivered (%s)\n", why);
    if (m_view)
        m_view->OnNotDelivered(text.message);
}

bool Conversation::IsFirstCopy(const MessageRecord& message) {
    const QByteArray id = m_session.IncomingMessageId();
    if (id.isEmpty())
        return true;
    const QByteArray key = message.senderAccount.toUtf8() + ' ' + id;
    if (m_seenIds.contains(key)) {
        DebugTraceA("Conversation: a message received a second time, not shown again\n");
        return false;
    }
    m_seenIds.insert(key);
    m_seenOrder.push_back(key);
    if (m_seenOrder.size() > static_cast<std::size_t>(kRememberedMessageIds)) {
        m_seenIds.remove(m_seenOrder.front());
        m_seenOrder.pop_front();
    }
    return true;
}

void Conversation::OnKeyPress() {
    const quint64 now = m_clock.Now();
    if (now <= m_nextTyping)
        return;
    m_nextTyping = now + kTypingInterval;
    if (!HasSwitchboard()) {
        RequestSwitchboard();
    } else if (m_waiting) {
        // While still connecting there is nobody to call yet: the log-in
        // calls every participant anyway.
        if (const Participant* first = FirstParticipant(); first && m_session.IsConnected())
            CallIn(first->account);
    } else {
        m_session.SendTyping();
    }
}

bool Conversation::Invite(const QString& account) {
    return !account.isEmpty() && m_session.IsConnected() && CallIn(account);
}

bool Conversation::CallIn(const QString& account) {
    const int trId = m_session.TransactionId();
    if (!m_session.Call(account))
        return false;
    m_calls.insert(trId);
    Unhold();
    return true;
}

bool Conversation::RequestSwitchboard() {
    m_session.SetSessionId({});
    const QVariant sent = SendUserEvent(m_owner, kRoom);
    // Only an owner that answers false could not send it (signed out): then
    // no answer is waited for, or a later one would be taken for ours and
    // none would be asked for again.
    m_awaitingSwitchboard = sent.metaType() != QMetaType::fromType<bool>() || sent.toBool();
    if (!m_awaitingSwitchboard) {
        DebugTraceA("Conversation: no switchboard can be asked for now\n");
        Hold();
    } else {
        Unhold();
    }
    return m_awaitingSwitchboard;
}

void Conversation::OnServiceLost() {
    // The answer to a request went with the connection.
    m_awaitingSwitchboard = false;
    if (!HasSwitchboard())
        Hold();
}

void Conversation::OnServiceBack() {
    if (HasSwitchboard() || m_awaitingSwitchboard || m_pending.empty() || m_participants.empty())
        return;
    m_lostInARow = 0;
    RequestSwitchboard();
}

bool Conversation::OnReferral(const QString& text) {
    const auto referral = SwitchboardReferral::Parse(text);
    if (!referral) {
        DebugTrace(
            QStringLiteral("Conversation: no switchboard in \"%1\"\n").arg(RedactForTrace(text)));
        return false;
    }
    DebugTrace(QStringLiteral("Switchboard %1:%2\n").arg(referral->host, referral->port));
    m_awaitingSwitchboard = false;
    // Connecting ends a switchboard still open; what it has not acknowledged
    // goes out again on this one.
    if (m_session.IsOpen()) {
        // Messages relayed to us there before the invitation to the new one
        // may still be unread.
        m_session.ReadWaiting();
        TakeBackUnacknowledged();
        m_waiting = true;
    }
    m_sendBroken = false;
    m_calls.clear();
    Status(StatusKind::kConnecting, QStringLiteral(" 채팅방 접속중..."));
    if (!m_session.Connect(referral->host, referral->port, referral->authString)) {
        DebugTrace(QStringLiteral("Connect error %1 %2\n").arg(referral->host, referral->port));
        return false;
    }
    return true;
}

bool Conversation::AnswerInvitation(const QString& sessionId, const QString& referral) {
    if (sessionId.isEmpty() || !SwitchboardReferral::Parse(referral))
        return false;
    if (m_session.IsOpen() && sessionId == m_session.SessionId()) {
        // Called again into the switchboard we are joining or in (the caller
        // repeats its call while ours is under way): answering would drop
        // the connection and what arrives on it.
        DebugTraceA("Conversation: invitation to the switchboard we are in, ignored\n");
        return true;
    }
    if (m_session.IsConnected() && !m_waiting) {
        // Somebody is still present on the switchboard we have: what they
        // wrote there may still be on its way (the invitation can overtake
        // it), and connecting now would throw it away. The new one is
        // answered once they left or the old connection ended, or after
        // kInvitationDelay at the latest.
        DebugTraceA("Conversation: invitation answered once the current switchboard is done\n");
        m_deferredInvitation = {sessionId, referral};
        m_invitationTimer.start(kInvitationDelay);
        return true;
    }
    m_deferredInvitation.clear();
    m_invitationTimer.stop();
    m_session.SetSessionId(sessionId);
    return OnReferral(referral);
}

void Conversation::AnswerDeferredInvitation() {
    if (m_deferredInvitation.size() != 2)
        return;
    const QStringList invitation = std::move(m_deferredInvitation);
    m_deferredInvitation.clear();
    // Whatever is still open is given up for the switchboard we were called to.
    m_waiting = true;
    m_session.SetSessionId(invitation[0]);
    OnReferral(invitation[1]);
}

void Conversation::OnContactPresence(const QString& account, Presence status,
                                     const QString& friendlyName) {
    const auto it = m_participants.find(account);
    if (it == m_participants.end())
        return;
    Participant& participant = it->second;
    participant.status = status;
    if (status != Presence::kOffline && !friendlyName.isEmpty())
        participant.friendlyName = friendlyName;
    if (m_view)
        m_view->OnParticipantChanged(participant);
    if (status == Presence::kOffline)
        return;
    // One request at a time: the answer already asked for will do.
    if (!HasSwitchboard() && !m_awaitingSwitchboard)
        RequestSwitchboard();
    else if (m_waiting && m_session.IsConnected())
        CallIn(account);
}

bool Conversation::Close() {
    const bool hadPending = HasUndeliveredMessages();
    if (hadPending)
        DebugTraceA("Conversation: closed with %d unsent and %d unacknowledged messages\n",
                    static_cast<int>(m_pending.size()), static_cast<int>(m_unacknowledged.size()));
    m_pending.clear();
    m_unacknowledged.clear();
    m_deferredInvitation.clear();
    m_invitationTimer.stop();
    m_acknowledgementTimer.stop();
    m_awaitingSwitchboard = false;
    m_sendBroken = false;
    Unhold();
    m_session.Close();
    return hadPending;
}

void Conversation::customEvent(QEvent* event) {
    UserEvent* e = AsUserEvent(event);
    if (!e || OnTransferEvent(*e))
        return;
    switch (e->code()) {
        case kReferral:
            OnReferral(e->text());
            break;
        case EV("JOI"):
        case EV("IRO"):
            OnParticipantPresent(e->text());
            break;
        case EV("BYE"):
            OnParticipantLeft(e->text());
            break;
        case EV("USR"):
            OnLoggedIn();
            break;
        case EV("MSG"):
            if (e->data().canConvert<MessageRecord>())
                OnMessage(e->data().value<MessageRecord>());
            break;
        case EV("ACK"):
            OnAcknowledged(e->data().toInt());
            break;
        case EV("NAK"):
            OnRefused(e->data().toInt());
            break;
        case EV("TYPE"):
            if (e->data().canConvert<MessageRecord>())
                OnTyping(e->data().value<MessageRecord>());
            break;
        case EV("CAL"):
            // Ringing: that call is refused no more, and the set stays small.
            m_calls.remove(e->text().section(QLatin1Char(' '), 0, 0).toInt());
            break;
        case SOCK_SB::kClosed:
            if (m_view)
                m_view->OnClosed();
            // A switchboard that could not be reached: nothing else is on its
            // way for the texts until the next key press.
            if (m_waiting && !HasSwitchboard() && !m_awaitingSwitchboard)
                Hold();
            break;
        default:
            if (IsErrorNumber(e->code()))
                OnError(e->code(), e->text());
            break;
    }
}

void Conversation::OnError(EventCode code, const QString& text) {
    switch (code) {
        case EV("800"):
        case EV("913"):
            // Also the notification server's refusal of a switchboard: the
            // request is over, so a later answer is not ours.
            if (!HasSwitchboard())
                m_awaitingSwitchboard = false;
            break;
        case EV("217"):
            break;
        default: {
            // Any other refusal of one of our calls (not on the list, blocked,
            // calling too fast ...) leaves the texts as a 217 does.
            bool isNumber = false;
            const int trId = text.section(QLatin1Char(' '), 0, 0).toInt(&isNumber);
            if (!isNumber || !m_calls.contains(trId))
                return;
            code = EV("217");
            break;
        }
    }
    if (m_view)
        m_view->OnError(ErrorOf(code), text);
    // Whoever was called is not coming, or no switchboard is coming: what
    // was typed waits, and the user is told so under every refusal rather
    // than left to think it went.
    if (m_waiting) {
        m_heldShown = 0;
        Hold();
    }
}

void Conversation::OnParticipantPresent(const QString& text) {
    const QStringList words = Words(text);
    if (words.isEmpty())
        return;
    const QString& account = words[0];
    const bool isNew = m_participants.find(account) == m_participants.end();
    if (isNew && m_participants.size() >= static_cast<size_t>(kMaxParticipants)) {
        DebugTraceA("Conversation: too many participants, a newcomer is not listed\n");
        return;
    }
    Participant& participant = m_participants[account];
    participant.account = account;
    participant.friendlyName = words.size() > 1 ? DecodeSpaces(words[1]) : QString();
    participant.customName = CustomNameOf(account);

    Status(StatusKind::kEntered,
           QStringLiteral(" %1 님이 입장하셨습니다.").arg(participant.friendlyName));
    m_lostInARow = 0;
    Unhold();
    SendPending();
    OfferWaitingTransfers();
    m_waiting = false;
    if (m_view)
        m_view->OnJoined(participant, isNew);
}

void Conversation::OnParticipantLeft(const QString& text) {
    const QStringList words = Words(text);
    if (m_participants.empty() || words.isEmpty())
        return;
    const auto it = m_participants.find(words[0]);
    if (it == m_participants.end())
        return;
    const bool byInactivity = words.size() > 1 && words[1] == QLatin1String("1");
    const bool wasOnly = m_participants.size() == 1;
    if (!byInactivity)
        Status(StatusKind::kLeft, QLatin1Char(' ') + it->second.friendlyName);
    // The only participant stays listed: it names the conversation and is the
    // one a later key press calls back.
    // What the switchboard had not acknowledged by now may never reach the one
    // who left: it waits for the next join.
    if (wasOnly) {
        TakeBackUnacknowledged();
        m_waiting = true;
        // Whatever is typed from now on waits until they are back.
        Hold();
        // Everything they sent here came before their BYE.
        if (!m_deferredInvitation.isEmpty())
            m_invitationTimer.start(0);
    }
    if (m_view)
        m_view->OnLeft(it->second, byInactivity, wasOnly);
    if (!wasOnly)
        m_participants.erase(it);
}

void Conversation::OnLoggedIn() {
    Status(StatusKind::kInviting, QStringLiteral(" 친구 초대중..."));
    for (const auto& [account, participant] : m_participants)
        CallIn(account);
}

void Conversation::OnMessage(MessageRecord message) {
    if (!IsFirstCopy(message))
        return;
    const auto it = m_participants.find(message.senderAccount);
    if (it != m_participants.end())
        message.senderName = DisplayNameOf(it->second);
    if (m_view)
        m_view->OnMessage(message);
    Record(std::move(message));
}

void Conversation::OnTyping(const MessageRecord& sender) {
    Status(StatusKind::kTyping,
           QStringLiteral(" %1 님이 메세지 입력중 입니다.").arg(sender.senderName));
}

void Conversation::Record(MessageRecord message) {
    if (!m_recorder)
        return;
    if (const Participant* first = FirstParticipant())
        message.spare = first->account;
    m_recorder->Record(message);
}

void Conversation::Status(StatusKind kind, const QString& text) {
    if (m_view)
        m_view->OnStatus(kind, text);
}

QString Conversation::CustomNameOf(const QString& account) const {
    return SendUserEvent(m_owner, kCustomNameQuery, account).toString();
}

QString Conversation::DisplayNameOf(const Participant& participant) const {
    ContactRecord record;
    record.account = participant.account;
    record.friendlyName = participant.friendlyName;
    record.customName = participant.customName;
    return DisplayName(record, CurrentNameMode());
}

}  // namespace quillon
