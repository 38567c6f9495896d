#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "contacts/PresenceObserver.h"
#include "conv/Conversation.h"
#include "conv/MessageRecord.h"
#include "platform/Ticks.h"

namespace quillon {

class ContactModel;

// The session's side of the conversations: it owns them in the order they
// were opened, hands out switchboards (XFR SB answers) and invitations (RNG),
// opens the conversation for a contact, and revives conversations when their
// contacts come online. It is the owner of every conversation, so it answers
// their 'ROOM' (ask the notification server for a switchboard) and 120 (the
// custom name of an account). The session forwards the notification
// server's 'XFR', 'RNG', '800' and '913' here and registers the router as the
// contact model's presence observer.
class SwitchboardRouter final : public QObject, public PresenceObserver {
  public:
    // Asks the notification server for a switchboard (XFR SB); true when the
    // request went out. SOCK_NS::RequestSwitchboard in the program.
    using SwitchboardRequest = std::function<bool()>;
    // Told of every conversation the router creates, before it connects, so
    // that a window can show it.
    using CreatedHandler = std::function<void(Conversation&)>;

    // `contacts` and `clock` must outlive the router.
    SwitchboardRouter(const ContactModel& contacts, SwitchboardRequest request,
                      const Clock& clock = Clock::System());
    ~SwitchboardRouter() override;

    SwitchboardRouter(const SwitchboardRouter&) = delete;
    SwitchboardRouter& operator=(const SwitchboardRouter&) = delete;

    void SetCreatedHandler(CreatedHandler handler) { m_created = std::move(handler); }

    // Where the conversations' file events go (401, 405, 408, 409: the
    // session, which keeps the file-send server and answers with the folder
    // an accepted file is received into).
    void SetFileHost(QObject* host) { m_fileHost = host; }
    // How every conversation starts receiving a file it accepted.
    void SetReceiveStarter(SOCK_SB::ReceiveStarter starter);
    // Where every conversation, present and future, records the messages it
    // shows (the log); it must outlive the router.
    void SetRecorder(ConversationRecorder* recorder);

    // The signed-in user and font, for every conversation, present and future.
    void SetOwnIdentity(const QString& account, const QString& friendlyName);
    void SetOwnFont(const MessageRecord& font);

    // An XFR SB answer ("host:port CKI cookie"): goes to the first conversation
    // that asked for a switchboard and has none open. Returns that
    // conversation; null when the text is malformed or nobody is waiting for
    // one (the answer is dropped).
    Conversation* OnReferral(const QString& text);
    // An invitation (RNG, "session host:port CKI cookie account name"): a
    // caller with a contact record gets the conversation with them alone,
    // found or made, which answers with ANS. Null for strangers and malformed
    // texts.
    Conversation* OnInvitation(const QString& text);
    // The notification server refused a switchboard ('800', '913'): the first
    // conversation waiting for one hears of it and stops waiting.
    void OnSwitchboardRefused(EventCode code, const QString& text);

    // Opens the conversation with a contact of the list ('CALL'): the one
    // where it is the only participant, or a new one; asks for a switchboard
    // when it has none. Null for an account without a record.
    Conversation* OpenConversation(const QString& account);
    // The first conversation whose only participant is `account`.
    Conversation* FindConversation(const QString& account) const;

    // A conversation window closed: the conversation's switchboard closes at
    // once and the object is deleted from the event loop, so this may be
    // called from inside its view's callbacks. Returns whether it still had
    // unsent messages.
    bool Remove(Conversation* conversation);
    // The user ended the session: every conversation goes.
    void Clear();
    // The notification session was lost: the conversations stay, with their
    // switchboards and texts; none waits for an answer to a request any more.
    void OnServiceLost();
    // Signed in again with the list shown: conversations whose texts wait
    // without a switchboard ask for one.
    void OnServiceBack();
    // The account the conversations speak for (empty before any sign-in).
    const QString& OwnAccount() const { return m_ownAccount; }

    const std::vector<std::unique_ptr<Conversation>>& Conversations() const {
        return m_conversations;
    }

    void OnContactPresence(const QString& account, Presence status,
                           const QString& friendlyName) override;

  protected:
    void customEvent(QEvent* event) override;

  private:
    Conversation& Create(const QString& account);

    const ContactModel& m_contacts;
    SwitchboardRequest m_request;
    const Clock& m_clock;
    CreatedHandler m_created;
    QPointer<QObject> m_fileHost;
    SOCK_SB::ReceiveStarter m_receiveStarter;
    ConversationRecorder* m_recorder = nullptr;
    QString m_ownAccount;
    QString m_ownName;
    MessageRecord m_ownFont;
    std::vector<std::unique_ptr<Conversation>> m_conversations;
};

}  // namespace quillon
