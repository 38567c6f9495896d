#include "conv/Conversation.h"

#include <QStringList>

#include "contacts/DisplayName.h"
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
    : owner_(owner), clock_(clock), session_(this), nextTyping_(clock.Now()) {}

Conversation::~Conversation() {
    // The file-send server must not find a transfer that is about to go.
    for (const auto& transfer : transfers_)
        SendUserEvent(owner_, kTransferDone, QVariant::fromValue(transfer.get()));
    transfers_.clear();
    if (!pending_.empty())
        DebugTraceA("Conversation: %d unsent messages dropped\n",
                    static_cast<int>(pending_.size()));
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
        pending_.push_back(std::move(message));
        if (!waiting_)
            SendPending();
    }
    nextTyping_ = 0;
}

void Conversation::SendPending() {
    while (!pending_.empty()) {
        if (!session_.SendText(pending_.front())) {
            DebugTraceA("Conversation: %d messages kept until the next join\n",
                        static_cast<int>(pending_.size()));
            return;
        }
        pending_.pop_front();
    }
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
    session_.SetSessionId(sessionId);
    return OnReferral(referral);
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
    const bool hadPending = !pending_.empty();
    if (hadPending)
        DebugTraceA("Conversation: closed with %d unsent messages\n",
                    static_cast<int>(pending_.size()));
    pending_.clear();
    awaitingSwitchboard_ = false;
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
    Participant& participant = participants_[account];
    participant.account = account;
    participant.friendlyName = words.size() > 1 ? DecodeSpaces(words[1]) : QString();
    participant.customName = CustomNameOf(account);

    Status(StatusKind::kEntered,
           QStringLiteral(" %1 님이 입장하셨습니다.").arg(participant.friendlyName));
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
    if (wasOnly)
        waiting_ = true;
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
