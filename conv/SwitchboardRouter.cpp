#include "conv/SwitchboardRouter.h"

#include "contacts/ContactModel.h"
#include "conv/SwitchboardReferral.h"
#include "net/LineTokenizer.h"
#include "net/TraceRedaction.h"
#include "net/WireText.h"
#include "platform/DebugTrace.h"
#include "platform/UserEvent.h"

namespace quillon {

SwitchboardRouter::SwitchboardRouter(const ContactModel& contacts, SwitchboardRequest request,
                                     const Clock& clock)
    : contacts_(contacts), request_(std::move(request)), clock_(clock) {}

// Conversations go first: their sessions must not report to a router that is
// half destroyed.
SwitchboardRouter::~SwitchboardRouter() {
    Clear();
}

void SwitchboardRouter::SetOwnIdentity(const QString& account, const QString& friendlyName) {
    ownAccount_ = account;
    ownName_ = friendlyName;
    for (const auto& conversation : conversations_)
        conversation->SetOwnIdentity(account, friendlyName);
}

void SwitchboardRouter::SetOwnFont(const MessageRecord& font) {
    ownFont_ = font;
    for (const auto& conversation : conversations_)
        conversation->SetOwnFont(font);
}

Conversation* SwitchboardRouter::OnReferral(const QString& text) {
    if (!SwitchboardReferral::Parse(text)) {
        DebugTrace(
            QStringLiteral("SwitchboardRouter: malformed XFR \"%1\"\n").arg(RedactForTrace(text)));
        return nullptr;
    }
    // Only a conversation that asked may take the answer: one whose switchboard
    // merely timed out would otherwise call its contact unasked, and the one
    // that asked would never get its switchboard.
    for (const auto& conversation : conversations_) {
        if (conversation->IsAwaitingSwitchboard() && !conversation->HasSwitchboard()) {
            conversation->OnReferral(text);
            return conversation.get();
        }
    }
    DebugTrace(QStringLiteral("SwitchboardRouter: XFR dropped, nobody waits for it\n"));
    return nullptr;
}

Conversation* SwitchboardRouter::OnInvitation(const QString& text) {
    LineTokenizer line(ToAnsi(text));
    const QString sessionId = FromAnsi(line.NextToken());
    const QString address = FromAnsi(line.NextToken());
    const QString cki = FromAnsi(line.NextToken());
    const QString cookie = FromAnsi(line.NextToken());
    const QString caller = FromAnsi(line.NextToken());
    const QString referral = address + QLatin1Char(' ') + cki + QLatin1Char(' ') + cookie;
    if (sessionId.isEmpty() || caller.isEmpty() || !SwitchboardReferral::Parse(referral)) {
        DebugTrace(
            QStringLiteral("SwitchboardRouter: malformed RNG \"%1\"\n").arg(RedactForTrace(text)));
        return nullptr;
    }
    if (!contacts_.Find(caller)) {
        DebugTrace(QStringLiteral("SwitchboardRouter: RNG from %1 ignored\n").arg(caller));
        return nullptr;
    }
    Conversation* conversation = FindConversation(caller);
    if (!conversation)
        conversation = &Create(caller);
    conversation->AnswerInvitation(sessionId, referral);
    return conversation;
}

void SwitchboardRouter::OnSwitchboardRefused(EventCode code, const QString& text) {
    for (const auto& conversation : conversations_) {
        if (conversation->IsAwaitingSwitchboard() && !conversation->HasSwitchboard()) {
            SendUserEvent(conversation.get(), code, text);
            return;
        }
    }
}

Conversation* SwitchboardRouter::OpenConversation(const QString& account) {
    if (!contacts_.Find(account))
        return nullptr;
    Conversation* conversation = FindConversation(account);
    if (!conversation)
        conversation = &Create(account);
    if (!conversation->HasSwitchboard())
        conversation->RequestSwitchboard();
    return conversation;
}

Conversation* SwitchboardRouter::FindConversation(const QString& account) const {
    for (const auto& conversation : conversations_) {
        const ParticipantMap& participants = conversation->Participants();
        if (participants.size() == 1 && participants.begin()->first == account)
            return conversation.get();
    }
    return nullptr;
}

bool SwitchboardRouter::Remove(Conversation* conversation) {
    for (auto it = conversations_.begin(); it != conversations_.end(); ++it) {
        if (it->get() == conversation) {
            Conversation* gone = it->release();
            conversations_.erase(it);
            const bool hadPending = gone->Close();
            // The window may close from inside one of the conversation's own
            // reports, so it goes once control is back in the event loop.
            gone->deleteLater();
            return hadPending;
        }
    }
    return false;
}

void SwitchboardRouter::Clear() {
    std::vector<std::unique_ptr<Conversation>> gone;
    gone.swap(conversations_);
    for (const auto& conversation : gone)
        conversation->Close();
}

void SwitchboardRouter::OnContactPresence(const QString& account, const QString& status,
                                          const QString& friendlyName) {
    for (const auto& conversation : conversations_)
        conversation->OnContactPresence(account, status, friendlyName);
}

void SwitchboardRouter::customEvent(QEvent* event) {
    UserEvent* e = AsUserEvent(event);
    if (!e)
        return;
    switch (e->code()) {
        case Conversation::kRoom:
            if (!request_ || !request_())
                DebugTraceA("SwitchboardRouter: the switchboard request did not go out\n");
            break;
        case Conversation::kCustomNameQuery:
            e->setResult(contacts_.LookUpCustomName(e->text()));
            break;
        case Conversation::kServerPort:
        case Conversation::kReceiveFolder:
        case Conversation::kRegisterOffer:
        case Conversation::kTransferDone:
            e->setResult(SendUserEvent(fileHost_, e->code(), e->data()));
            break;
        default:
            break;
    }
}

void SwitchboardRouter::SetReceiveStarter(SOCK_SB::ReceiveStarter starter) {
    receiveStarter_ = std::move(starter);
    for (const auto& conversation : conversations_)
        conversation->Session().SetReceiveStarter(receiveStarter_);
}

Conversation& SwitchboardRouter::Create(const QString& account) {
    auto conversation = std::make_unique<Conversation>(this, clock_);
    conversation->SetOwnIdentity(ownAccount_, ownName_);
    conversation->SetOwnFont(ownFont_);
    conversation->Session().SetReceiveStarter(receiveStarter_);
    if (const ContactRecord* record = contacts_.Find(account)) {
        conversation->AddParticipant(
            Participant{record->account, record->friendlyName, record->customName, record->status});
    }
    conversations_.push_back(std::move(conversation));
    Conversation& created = *conversations_.back();
    if (created_)
        created_(created);
    return created;
}

}  // namespace quillon
