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

const QString kOffline = QStringLiteral("FLN");

// "account name" as JOI, IRO and BYE carry it.
QStringList Words(const QString& text) {
    return text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

}  // namespace

Conversation::Conversation(QObject* owner, const Clock& clock)
    : owner_(owner), clock_(clock), session_(this), nextTyping_(clock.Now()) {
    // Ids need only differ from those of other conversations of the same
    // sender, also after a restart.
    idPrefix_ = QByteArray::number(QRandomGenerator::system()->generate64(), 16);
    session_.SetLostHandler([this] { OnSwitchboardLost(); });
    invitationTimer_.setSingleShot(true);
    QObject::connect(&invitationTimer_, &QTimer::timeout, this,
                     [this] { AnswerDeferredInvitation(); });
    // Seconds are fine enough for a timeout of a minute.
    acknowledgementTimer_.setInterval(1000);
    QObject::connect(&acknowledgementTimer_, &QTimer::timeout, this,
                     [this] { CheckAcknowledgements(); });
}

Conversation::~Conversation() {
    // The file-send server must not find a transfer that is about to go.
    for (const auto& transfer : transfers_)
        SendUserEvent(owner_, kTransferDone, QVariant::fromValue(transfer.get()));
    transfers_.clear();
    session_.SetLostHandler({});
    if (HasUndeliveredMessages())
        DebugTraceA("Conversation: %d unsent and %d unacknowledged messages dropped\n",
                    static_cast<int>(pending_.size()), static_cast<int>(unacknowledged_.size()));
}

std::vector<MessageRecord> Conversation::PendingMessages() const {
    std::vector<MessageRecord> out;
    out.reserve(pending_.size());
    for (const OutgoingMessage& text : pending_)
        out.push_back(text.message);
    return out;
}

void Conversation::SetOwnIdentity(const QString& account, const QString& friendlyName) {
    outgoing_.senderAccount = account;
    outgoing_.senderName = friendlyName;
    session_.SetOwnAccount(account);
}

void Conversation::SetOwnFont(const MessageRecord& font) {
    outgoing_.fontName = font.fontName;
    outgoing_.effects = font.effects;
    outgoing_.colour = font.colour;
    outgoing_.charset = font.charset;
    outgoing_.pitchFamily = font.pitchFamily;
}

void Conversation::AddParticipant(const Participant& participant) {
    if (!participant.account.isEmpty())
        participants_[participant.account] = participant;
}

const Participant* Conversation::FirstParticipant() const {
    return participants_.empty() ? nullptr : &participants_.begin()->second;
}

void Conversation::Send(const QString& text) {
    for (const QString& piece : CutOutgoingText(text, outgoing_)) {
        MessageRecord message = outgoing_;
        message.text = piece;
        if (view_)
            view_->OnOwnMessage(message);
        // Everything goes through the queue, so a message that could not be
        // handed over stays there, ahead of later ones, instead of being lost.
        OutgoingMessage text;
        text.message = std::move(message);
        text.id = idPrefix_ + '.' + QByteArray::number(nextId_++);
        pending_.push_back(std::move(text));
        if (!waiting_)
            SendPending();
    }
    nextTyping_ = 0;
}

void Conversation::SendPending() {
    if (sendBroken_)
        return;
    while (!pending_.empty() && unacknowledged_.size() < kMaxUnacknowledged) {
        OutgoingMessage& text = pending_.front();
        if (TextPayload(text.message).size() > kMaxMessagePayload) {
            // Never sendable (a font name too long, say): it must not hold up
            // the texts behind it.
            NotDelivered(text, "too long to send");
            pending_.pop_front();
            continue;
        }
        if (!session_.IsConnected()) {
            DebugTraceA("Conversation: %d messages kept until the next join\n",
                        static_cast<int>(pending_.size()));
            return;
        }
        const std::optional<int> trId = session_.SendText(text.message, text.id);
        if (!trId) {
            const int error = session_.LastError();
            if (error == EAGAIN || error == EWOULDBLOCK) {
                // Part of the command may have gone out: what follows on this
                // connection would be read as garbage, so it is given up.
                DebugTraceA(
                    "Conversation: a message could not be handed over, switchboard "
                    "closed\n");
                session_.Close();
                OnSwitchboardLost();
            } else {
                // The switchboard is gone. Its close arrives once what it
                // sent before is read: acknowledgements may be among it, so
                // the connection is not dropped here.
                DebugTraceA("Conversation: the switchboard went away (%d), message kept\n", error);
                sendBroken_ = true;
            }
            return;
        }
        ++text.sends;
        text.trId = *trId;
        text.sentAt = clock_.Now();
        unacknowledged_.push_back(std::move(text));
        pending_.pop_front();
    }
    if (!unacknowledged_.empty() && !acknowledgementTimer_.isActive())
        acknowledgementTimer_.start();
}

void Conversation::OnAcknowledged(int trId) {
    for (auto it = unacknowledged_.begin(); it != unacknowledged_.end(); ++it) {
        if (it->trId == trId) {
            unacknowledged_.erase(it);
            if (!waiting_)
                SendPending();
            return;
        }
    }
    DebugTraceA("Conversation: ACK %d for no message waiting for one, ignored\n", trId);
}

void Conversation::OnRefused(int trId) {
    for (auto it = unacknowledged_.begin(); it != unacknowledged_.end(); ++it) {
        if (it->trId == trId) {
            const OutgoingMessage text = std::move(*it);
            unacknowledged_.erase(it);
            NotDelivered(text, "refused");
            if (!waiting_)
                SendPending();
            return;
        }
    }
    DebugTraceA("Conversation: NAK %d for no message waiting for one, ignored\n", trId);
}

void Conversation::TakeBackUnacknowledged() {
    std::deque<OutgoingMessage> again;
    for (OutgoingMessage& text : unacknowledged_) {
        if (text.sends >= kMaxSends) {
            NotDelivered(text, "lost twice");
            continue;
        }
        text.trId = -1;
        again.push_back(std::move(text));
    }
    unacknowledged_.clear();
    acknowledgementTimer_.stop();
    if (!again.empty())
        DebugTraceA("Conversation: %d unacknowledged messages go out again\n",
                    static_cast<int>(again.size()));
    pending_.insert(pending_.begin(), std::make_move_iterator(again.begin()),
                    std::make_move_iterator(again.end()));
}

void Conversation::OnSwitchboardLost() {
    sendBroken_ = false;
    TakeBackUnacknowledged();
    waiting_ = true;
    if (!deferredInvitation_.isEmpty()) {
        // Called to another switchboard already: that one will do.
        invitationTimer_.start(0);
        return;
    }
    // Nobody chose to end this conversation, and the user expects what was
    // typed to arrive: ask for a new switchboard now instead of at the next
    // key press. Only a few times before somebody joins again, so a service
    // that keeps dropping us is not asked over and over.
    if (++lostInARow_ <= kMaxReconnects && !pending_.empty() && !awaitingSwitchboard_ &&
        !participants_.empty())
        RequestSwitchboard();
}

void Conversation::CheckAcknowledgements() {
    const quint64 now = clock_.Now();
    bool freed = false;
    // Sent in order, so the oldest is in front.
    while (!unacknowledged_.empty() &&
           now - unacknowledged_.front().sentAt >= kAcknowledgementTimeout) {
        const OutgoingMessage text = std::move(unacknowledged_.front());
        unacknowledged_.pop_front();
        NotDelivered(text, "not acknowledged in time");
        freed = true;
    }
    if (unacknowledged_.empty())
        acknowledgementTimer_.stop();
    if (freed && !waiting_)
        SendPending();
}

void Conversation::NotDelivered(const OutgoingMessage& text, const char* why) {
    DebugTraceA("Conversation: a message was not delivered (%s)\n", why);
    if (view_)
        view_->OnNotDelivered(text.message);
}

bool Conversation::IsFirstCopy(const MessageRecord& message) {
    const QByteArray id = session_.IncomingMessageId();
    if (id.isEmpty())
        return true;
    const QByteArray key = message.senderAccount.toUtf8() + ' ' + id;
    if (seenIds_.contains(key)) {
        DebugTraceA("Conversation: a message received a second time, not shown again\n");
        return false;
    }
    seenIds_.insert(key);
    seenOrder_.push_back(key);
    if (seenOrder_.size() > static_cast<std::size_t>(kRememberedMessageIds)) {
        seenIds_.remove(seenOrder_.front());
        seenOrder_.pop_front();
    }
    return true;
}

void Conversation::OnKeyPress() {
    const quint64 now = clock_.Now();
    if (now <= nextTyping_)
        return;
    nextTyping_ = now + kTypingInterval;
    if (!HasSwitchboard()) {
        RequestSwitchboard();
    } else if (waiting_) {
        // While still connecting there is nobody to call yet: the log-in
        // calls every participant anyway.
        if (const Participant* first = FirstParticipant(); first && session_.IsConnected())
            session_.Call(first->account);
    } else {
        session_.SendTyping();
    }
}

bool Conversation::Invite(const QString& account) {
    return !account.isEmpty() && session_.IsConnected() && session_.Call(account);
}

void Conversation::RequestSwitchboard() {
    session_.SetSessionId({});
    awaitingSwitchboard_ = true;
    SendUserEvent(owner_, kRoom);
}

bool Conversation::OnReferral(const QString& text) {
    const auto referral = SwitchboardReferral::Parse(text);
    if (!referral) {
        DebugTrace(
            QStringLiteral("Conversation: no switchboard in \"%1\"\n").arg(RedactForTrace(text)));
        return false;
    }
    DebugTrace(QStringLiteral("Switchboard %1:%2\n").arg(referral->host, referral->port));
    awaitingSwitchboard_ = false;
    // Connecting ends a switchboard still open; what it has not acknowledged
    // goes out again on this one.
    if (session_.IsOpen()) {
        // Messages relayed to us there before the invitation to the new one
        // may still be unread.
        session_.ReadWaiting();
        TakeBackUnacknowledged();
        waiting_ = true;
    }
    sendBroken_ = false;
    Status(StatusKind::kConnecting, QStringLiteral(" 채팅방 접속중..."));
    if (!session_.Connect(referral->host, referral->port, referral->authString)) {
        DebugTrace(QStringLiteral("Connect error %1 %2\n").arg(referral->host, referral->port));
        return false;
    }
    return true;
}

bool Conversation::AnswerInvitation(const QString& sessionId, const QString& referral) {
    if (sessionId.isEmpty() || !SwitchboardReferral::Parse(referral))
        return false;
    if (session_.IsOpen() && sessionId == session_.SessionId()) {
        // Called again into the switchboard we are joining or in (the caller
        // repeats its call while ours is under way): answering would drop
        // the connection and what arrives on it.
        DebugTraceA("Conversation: invitation to the switchboard we are in, ignored\n");
        return true;
    }
    if (session_.IsConnected() && !waiting_) {
        // Somebody is still present on the switchboard we have: what they
        // wrote there may still be on its way (the invitation can overtake
        // it), and connecting now would throw it away. The new one is
        // answered once they left or the old connection ended, or after
        // kInvitationDelay at the latest.
        DebugTraceA("Conversation: invitation answered once the current switchboard is done\n");
        deferredInvitation_ = {sessionId, referral};
        invitationTimer_.start(kInvitationDelay);
        return true;
    }
    deferredInvitation_.clear();
    invitationTimer_.stop();
    session_.SetSessionId(sessionId);
    return OnReferral(referral);
}

void Conversation::AnswerDeferredInvitation() {
    if (deferredInvitation_.size() != 2)
        return;
    const QStringList invitation = std::move(deferredInvitation_);
    deferredInvitation_.clear();
    // Whatever is still open is given up for the switchboard we were called to.
    waiting_ = true;
    session_.SetSessionId(invitation[0]);
    OnReferral(invitation[1]);
}

void Conversation::OnContactPresence(const QString& account, const QString& status,
                                     const QString& friendlyName) {
    const auto it = participants_.find(account);
    if (it == participants_.end())
        return;
    Participant& participant = it->second;
    participant.status = status;
    if (status != kOffline && !friendlyName.isEmpty())
        participant.friendlyName = friendlyName;
    if (view_)
        view_->OnParticipantChanged(participant);
    if (status == kOffline)
        return;
    // One request at a time: the answer already asked for will do.
    if (!HasSwitchboard() && !awaitingSwitchboard_)
        RequestSwitchboard();
    else if (waiting_ && session_.IsConnected())
        session_.Call(account);
}

bool Conversation::Close() {
    const bool hadPending = HasUndeliveredMessages();
    if (hadPending)
        DebugTraceA("Conversation: closed with %d unsent and %d unacknowledged messages\n",
                    static_cast<int>(pending_.size()), static_cast<int>(unacknowledged_.size()));
    pending_.clear();
    unacknowledged_.clear();
    deferredInvitation_.clear();
    invitationTimer_.stop();
    acknowledgementTimer_.stop();
    awaitingSwitchboard_ = false;
    sendBroken_ = false;
    session_.Close();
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
        case EV("800"):
        case EV("913"):
            // Also the notification server's refusal of a switchboard: the
            // request is over, so a later answer is not ours.
            if (!HasSwitchboard())
                awaitingSwitchboard_ = false;
            [[fallthrough]];
        case EV("217"):
            if (view_)
                view_->OnError(e->code(), e->text());
            break;
        case SOCK_SB::kClosed:
            if (view_)
                view_->OnClosed();
            break;
        default:
            break;
    }
}

void Conversation::OnParticipantPresent(const QString& text) {
    const QStringList words = Words(text);
    if (words.isEmpty())
        return;
    const QString& account = words[0];
    const bool isNew = participants_.find(account) == participants_.end();
    if (isNew && participants_.size() >= static_cast<size_t>(kMaxParticipants)) {
        DebugTraceA("Conversation: too many participants, a newcomer is not listed\n");
        return;
    }
    Participant& participant = participants_[account];
    participant.account = account;
    participant.friendlyName = words.size() > 1 ? DecodeSpaces(words[1]) : QString();
    participant.customName = CustomNameOf(account);

    Status(StatusKind::kEntered,
           QStringLiteral(" %1 님이 입장하셨습니다.").arg(participant.friendlyName));
    lostInARow_ = 0;
    SendPending();
    OfferWaitingTransfers();
    waiting_ = false;
    if (view_)
        view_->OnJoined(participant, isNew);
}

void Conversation::OnParticipantLeft(const QString& text) {
    const QStringList words = Words(text);
    if (participants_.empty() || words.isEmpty())
        return;
    const auto it = participants_.find(words[0]);
    if (it == participants_.end())
        return;
    const bool byInactivity = words.size() > 1 && words[1] == QLatin1String("1");
    const bool wasOnly = participants_.size() == 1;
    if (!byInactivity)
        Status(StatusKind::kLeft, QLatin1Char(' ') + it->second.friendlyName);
    // The only participant stays listed: it names the conversation and is the
    // one a later key press calls back.
    // What the switchboard had not acknowledged by now may never reach the one
    // who left: it waits for the next join.
    if (wasOnly) {
        TakeBackUnacknowledged();
        waiting_ = true;
        // Everything they sent here came before their BYE.
        if (!deferredInvitation_.isEmpty())
            invitationTimer_.start(0);
    }
    if (view_)
        view_->OnLeft(it->second, byInactivity, wasOnly);
    if (!wasOnly)
        participants_.erase(it);
}

void Conversation::OnLoggedIn() {
    Status(StatusKind::kInviting, QStringLiteral(" 친구 초대중..."));
    for (const auto& [account, participant] : participants_)
        session_.Call(account);
}

void Conversation::OnMessage(MessageRecord message) {
    if (!IsFirstCopy(message))
        return;
    const auto it = participants_.find(message.senderAccount);
    if (it != participants_.end())
        message.senderName = DisplayNameOf(it->second);
    if (view_)
        view_->OnMessage(message);
}

void Conversation::OnTyping(const MessageRecord& sender) {
    Status(StatusKind::kTyping,
           QStringLiteral(" %1 님이 메세지 입력중 입니다.").arg(sender.senderName));
}

void Conversation::Status(StatusKind kind, const QString& text) {
    if (view_)
        view_->OnStatus(kind, text);
}

QString Conversation::CustomNameOf(const QString& account) const {
    return SendUserEvent(owner_, kCustomNameQuery, account).toString();
}

QString Conversation::DisplayNameOf(const Participant& participant) const {
    ContactRecord record;
    record.account = participant.account;
    record.friendlyName = participant.friendlyName;
    record.customName = participant.customName;
    return DisplayName(record, CurrentNameMode());
}

}  // namespace quillon
