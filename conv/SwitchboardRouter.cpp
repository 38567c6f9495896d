/*
 * Routes the notification server's switchboard answers, refusals and invitations to the
 * conversations it owns, which are kept in a vector in creation order. Shared settings (identity,
 * font, recorder, receive starter) are stored here, pushed to every existing conversation, and
 * handed to each new one in Create, so later conversations match earlier ones. Conversations
 * report back with user events handled in customEvent, which requests a switchboard, looks up
 * custom names or relays file events to the file host. Remove hands one conversation to
 * deleteLater after closing it, while Clear closes and destroys them all at once.
 */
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
    : m_contacts(contacts), m_request(std::move(request)), m_clock(clock) {}

// Conversations go first: their sessions must not report to a router that is
// half destroyed.
SwitchboardRouter::~SwitchboardRouter() {
    Clear();
}

void SwitchboardRouter::SetOwnIdentity(const QString& account, const QString& friendlyName) {
    m_ownAccount = account;
    m_ownName = friendlyName;
    for (const auto& conversation : m_conversations)
        conversation->SetOwnIdentity(account, friendlyName);
}

void SwitchboardRouter::SetOwnFont(const MessageRecord& font) {
    m_ownFont = font;
    for (const auto& conversation : m_conversations)
        conversation->SetOwnFont(font);
}

Conversation* SwitchboardRouter::OnReferral(const QString& text) {
    // Parse only validates here; the conversation still receives the raw text.
    if (!SwitchboardReferral::Parse(text)) {
        DebugTrace(
            QStringLiteral("SwitchboardRouter: malformed XFR \"%1\"\n").arg(RedactForTrace(text)));
        return nullptr;
    }
    // Only a conversation that asked may take the answer: one whose switchboard
    // merely timed out would otherwise call its contact unasked, and the one
    // that asked would never get its switchboard.
    for (const auto& conversation : m_conversations) {
        if (conversation->IsAwaitingSwitchboard() && !conversation->HasSwitchboard()) {
            conversation->OnReferral(text);
            // Only the first waiting conversation takes the answer; any other waiting one keeps
            // waiting for a later XFR answer.
            return conversation.get();
        }
    }
    DebugTrace(QStringLiteral("SwitchboardRouter: XFR dropped, nobody waits for it\n"));
    return nullptr;
}

Conversation* SwitchboardRouter::OnInvitation(const QString& text) {
    // Tokens are read in order: session id, host:port, the word CKI, cookie and caller account;
    // anything after the account, such as the friendly name, is not read.
    LineTokenizer line(ToAnsi(text));
    const QString sessionId = FromAnsi(line.NextToken());
    const QString address = FromAnsi(line.NextToken());
    const QString cki = FromAnsi(line.NextToken());
    const QString cookie = FromAnsi(line.NextToken());
    const QString caller = FromAnsi(line.NextToken());
    // The three middle tokens are joined back into referral form so the same check used for XFR
    // answers applies, and the conversation gets a text it can parse again.
    const QString referral = address + QLatin1Char(' ') + cki + QLatin1Char(' ') + cookie;
    if (sessionId.isEmpty() || caller.isEmpty() || !SwitchboardReferral::Parse(referral)) {
        DebugTrace(
            QStringLiteral("SwitchboardRouter: malformed RNG \"%1\"\n").arg(RedactForTrace(text)));
        return nullptr;
    }
    // An invitation from an account without a contact record is dropped before any conversation is
    // created.
    if (!m_contacts.Find(caller)) {
        DebugTrace(QStringLiteral("SwitchboardRouter: RNG from %1 ignored\n").arg(caller));
        return nullptr;
    }
    // An existing one-to-one conversation with the caller is reused, so a second invitation from
    // the same contact lands in the same conversation.
    Conversation* conversation = FindConversation(caller);
    if (!conversation)
        conversation = &Create(caller);
    conversation->AnswerInvitation(sessionId, referral);
    return conversation;
}

void SwitchboardRouter::OnSwitchboardRefused(EventCode code, const QString& text) {
    for (const auto& conversation : m_conversations) {
        // Uses the same selection as OnReferral, so the refusal reaches the conversation an XFR
        // answer would have reached; with nobody waiting, the refusal is dropped.
        if (conversation->IsAwaitingSwitchboard() && !conversation->HasSwitchboard()) {
            SendUserEvent(conversation.get(), code, text);
            return;
        }
    }
}

Conversation* SwitchboardRouter::OpenConversation(const QString& account) {
    if (!m_contacts.Find(account))
        return nullptr;
    Conversation* conversation = FindConversation(account);
    if (!conversation)
        conversation = &Create(account);
    // A conversation that already has a switchboard is only returned; no new request goes out.
    if (!conversation->HasSwitchboard())
        conversation->RequestSwitchboard();
    return conversation;
}

Conversation* SwitchboardRouter::FindConversation(const QString& account) const {
    for (const auto& conversation : m_conversations) {
        const ParticipantMap& participants = conversation->Participants();
        // A conversation with several participants never matches, even when `account` is among
        // them.
        if (participants.size() == 1 && participants.begin()->first == account)
            return conversation.get();
    }
    return nullptr;
}

bool SwitchboardRouter::Remove(Conversation* conversation) {
    for (auto it = m_conversations.begin(); it != m_conversations.end(); ++it) {
        if (it->get() == conversation) {
            // Releasing before erase keeps the object alive after it leaves the vector;
            // deleteLater then owns it. Close runs after removal, so router calls made during
            // Close no longer see it.
            Conversation* gone = it->release();
            m_conversations.erase(it);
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
    // The swap empties m_conversations before any Close runs; the closed conversations are
    // destroyed as soon as `gone` leaves scope, not through the event loop.
    std::vector<std::unique_ptr<Conversation>> gone;
    gone.swap(m_conversations);
    for (const auto& conversation : gone)
        conversation->Close();
}

void SwitchboardRouter::OnServiceLost() {
    for (const auto& conversation : m_conversations)
        conversation->OnServiceLost();
}

void SwitchboardRouter::OnServiceBack() {
    for (const auto& conversation : m_conversations)
        conversation->OnServiceBack();
}

void SwitchboardRouter::OnContactPresence(const QString& account, Presence status,
                                          const QString& friendlyName) {
    for (const auto& conversation : m_conversations)
        conversation->OnContactPresence(account, status, friendlyName);
}

void SwitchboardRouter::customEvent(QEvent* event) {
    UserEvent* e = AsUserEvent(event);
    if (!e)
        return;
    switch (e->code()) {
        case Conversation::kRoom: {
            // A router with no request function counts as a failed request; the result tells the
            // conversation whether XFR went out.
            const bool sent = m_request && m_request();
            if (!sent)
                DebugTraceA("SwitchboardRouter: the switchboard request did not go out\n");
            e->setResult(sent);
            break;
        }
        case Conversation::kCustomNameQuery:
            e->setResult(m_contacts.LookUpCustomName(e->text()));
            break;
        case Conversation::kServerPort:
        case Conversation::kReceiveFolder:
        case Conversation::kRegisterOffer:
        case Conversation::kTransferDone:
            // File events pass through with their code and data unchanged; the file host's answer
            // becomes the conversation's result.
            e->setResult(SendUserEvent(m_fileHost, e->code(), e->data()));
            break;
        default:
            break;
    }
}

void SwitchboardRouter::SetReceiveStarter(SOCK_SB::ReceiveStarter starter) {
    m_receiveStarter = std::move(starter);
    for (const auto& conversation : m_conversations)
        conversation->Session().SetReceiveStarter(m_receiveStarter);
}

void SwitchboardRouter::SetRecorder(ConversationRecorder* recorder) {
    m_recorder = recorder;
    for (const auto& conversation : m_conversations)
        conversation->SetRecorder(recorder);
}

Conversation& SwitchboardRouter::Create(const QString& account) {
    auto conversation = std::make_unique<Conversation>(this, m_clock);
    // Every setting is applied, and the contact added as the only participant, before the
    // conversation is stored and reported, so the created handler sees it fully set up.
    conversation->SetRecorder(m_recorder);
    conversation->SetOwnIdentity(m_ownAccount, m_ownName);
    conversation->SetOwnFont(m_ownFont);
    conversation->Session().SetReceiveStarter(m_receiveStarter);
    if (const ContactRecord* record = m_contacts.Find(account)) {
        conversation->AddParticipant(
            Participant{record->account, record->friendlyName, record->customName, record->status});
    }
    m_conversations.push_back(std::move(conversation));
    // The reference points at the heap object, not the vector slot, so it stays valid when later
    // push_backs reallocate the vector.
    Conversation& created = *m_conversations.back();
    if (m_created)
        m_created(created);
    return created;
}

}  // namespace quillon
