#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <deque>
#include <memory>
#include <vector>

#include "conv/CFileTrans.h"
#include "conv/ConversationRecorder.h"
#include "conv/ConversationSession.h"
#include "conv/ConversationView.h"
#include "conv/MessageRecord.h"
#include "conv/Participant.h"
#include "platform/EventCode.h"
#include "platform/Ticks.h"

namespace quillon {

// One conversation without its window: the switchboard session (this object
// is its owner and handles its events), the participants, the messages typed
// while nobody is present, and the rules that tie them together: when to ask
// for a switchboard, whom to call, when a typing notice goes out, how a long
// text is cut into messages. The window shows what the view is told; every
// message shown also goes to the recorder (the log), window or not.
//
// Events to the owner (the switchboard router), sent:
//   'ROOM'  no data        a switchboard is needed
//   120     the account    answer: the user's custom name for it, or empty
//   401     no data        answer: the file-send server's port, 0 when it cannot listen
//   405     no data        answer: the folder to receive files into (the user
//                          may be asked to choose one); empty when the user cancelled
//   408     CFileTrans*    an offered file: register it with the file-send server
//   409     CFileTrans*    a transfer is finished or gone: unregister it
// Handled from anyone:
//   'XFR'   "host:port CKI cookie"   connect to that switchboard
// Handled from the switchboard and the transfers' connections: what they
// report about a transfer (CFileTrans::kCancelled, kFailed, kReceived, kSent,
// kProgress).
//
// No text the user sent is lost without a word: each goes out asking for an
// acknowledgement and is kept until the switchboard acknowledges it. Texts
// still unacknowledged when their switchboard is lost go back to the front of
// the queue and out once more on the next one (a lost connection asks for it
// at once). A text refused (NAK), lost a second time, or not acknowledged
// within kAcknowledgementTimeout is reported to the view as not delivered.
// Each text carries a message id, so a copy received twice is shown once.
//
// Nor does a text look delivered while it waits: once nobody can take it and
// nothing under way will bring anybody (the partner left, refused a call, or
// no switchboard can be had), the view hears how many texts wait, then and
// with every text sent until a call or a request goes out again or somebody
// joins.
class Conversation final : public QObject {
  public:
    enum : EventCode {
        kReferral = EV("XFR"),
        kRoom = EV("ROOM"),
        kCustomNameQuery = 120,
        kServerPort = SOCK_SB::kServerPort,  // the switchboard's question, passed on
        kReceiveFolder = 405,
        kRegisterOffer = 408,
        kTransferDone = 409,
    };

    // Typing notices (and re-calls) go out at most this often.
    static constexpr quint64 kTypingInterval = 5000;
    // What a peer can make a conversation hold: offers received beyond the
    // first are refused, and newcomers beyond the first are not listed, so a
    // switchboard that streams invitations or joins cannot grow it without end.
    static constexpr int kMaxReceivedOffers = 64;
    static constexpr int kMaxParticipants = 100;
    // A sent text not acknowledged by then is reported as not delivered.
    static constexpr quint64 kAcknowledgementTimeout = 60 * 1000;
    // Texts sent and not yet acknowledged at a time; the rest wait in the
    // queue, so a burst never fills the socket (which has no output queue).
    static constexpr std::size_t kMaxUnacknowledged = 32;
    // How often one text is handed to a switchboard: once, and once more
    // after its switchboard was lost.
    static constexpr int kMaxSends = 2;
    // Switchboards lost in a row, before anybody joined again, after which
    // the conversation still asks for a new one on its own.
    static constexpr int kMaxReconnects = 3;
    // An invitation that comes while somebody is still present on the
    // current switchboard is answered after this long at the latest.
    static constexpr int kInvitationDelay = 2000;
    // Message ids of received texts remembered per conversation.
    static constexpr int kRememberedMessageIds = 4096;

    // `clock` must outlive the conversation.
    explicit Conversation(QObject* owner, const Clock& clock = Clock::System());
    ~Conversation() override;

    Conversation(const Conversation&) = delete;
    Conversation& operator=(const Conversation&) = delete;

    // Null (the default) while no window shows the conversation.
    void SetView(ConversationView* view) { m_view = view; }
    // Where every message shown is recorded (the log); null: nowhere.
    void SetRecorder(ConversationRecorder* recorder) { m_recorder = recorder; }

    // The signed-in user, as messages and the log-in name them.
    void SetOwnIdentity(const QString& account, const QString& friendlyName);
    // The user's font: FN (spaces written "%20"), EF, CO, CS and PF.
    void SetOwnFont(const MessageRecord& font);
    const MessageRecord& OwnMessage() const { return m_outgoing; }

    // Lists a contact before any switchboard exists: the one the user opened
    // the conversation with. An existing entry is replaced.
    void AddParticipant(const Participant& participant);
    const ParticipantMap& Participants() const { return m_participants; }
    const Participant* FirstParticipant() const;

    // True while nobody else is present: at creation and after the last
    // participant left.
    bool IsWaiting() const { return m_waiting; }
    // The switchboard socket is open: connecting or connected.
    bool HasSwitchboard() const { return m_session.IsOpen(); }
    // A switchboard was asked for and none has been handed over since.
    bool IsAwaitingSwitchboard() const { return m_awaitingSwitchboard; }

    // Texts not sent yet: typed while nobody was present, or put back after
    // their switchboard was lost.
    bool HasPendingMessages() const { return !m_pending.empty(); }
    std::vector<MessageRecord> PendingMessages() const;
    // Texts sent and not yet acknowledged.
    std::size_t UnacknowledgedCount() const { return m_unacknowledged.size(); }
    // Pending or unacknowledged: closing now may lose them.
    bool HasUndeliveredMessages() const {
        return HasPendingMessages() || UnacknowledgedCount() > 0;
    }

    // The user sends `text`: it is cut into messages, each shown, then sent,
    // or queued while nobody is present.
    void Send(const QString& text);
    // A key press in the input pane that is not a send.
    void OnKeyPress();
    // Calls one more contact into the switchboard.
    bool Invite(const QString& account);

    // Asks the owner for a switchboard ('ROOM'); a request for a new one is
    // never an answer to an invitation, so the session id goes. False when
    // the owner answered that the request could not go out (signed out).
    bool RequestSwitchboard();
    // Connects to the switchboard of an XFR SB answer ("host:port CKI cookie").
    // False when the text names none or the connect failed at once.
    bool OnReferral(const QString& text);
    // Joins the switchboard a contact invited us to (RNG): logs in with ANS.
    // While somebody is still present on the current switchboard, the answer
    // waits until they left or it closed (kInvitationDelay at most), so that
    // nothing they sent there is lost.
    bool AnswerInvitation(const QString& sessionId, const QString& referral);
    // Presence of a contact: a participant with this account takes the status
    // and, unless it went offline, the friendly name; then a conversation
    // without a switchboard asks for one, and one that waits calls it in.
    void OnContactPresence(const QString& account, Presence status, const QString& friendlyName);

    // The notification session is gone; the conversation, its switchboard
    // and its texts stay. A switchboard asked for will not come now.
    void OnServiceLost();
    // Signed in again: texts that wait and have no switchboard to go on ask
    // for one.
    void OnServiceBack();
    // Nobody is present, and no call or switchboard request that could bring
    // somebody is under way: texts sent now wait.
    bool IsHeld() const { return m_held; }

    // Ends the conversation's switchboard and drops the queue. Returns whether
    // messages were still queued or unacknowledged (the window asks the user
    // before closing).
    bool Close();

    // File transfers. Offers files to the participants (now, or when somebody
    // joins); returns the transfers made, one per path.
    std::vector<CFileTrans*> OfferFiles(const QStringList& paths);
    // The user accepts or refuses an offer, or withdraws an own one. False
    // when the transfer is no longer listed (or the user gave no folder). An
    // accepted transfer keeps the folder it is received into.
    bool AcceptTransfer(CFileTrans* transfer);
    bool RefuseTransfer(CFileTrans* transfer);
    bool WithdrawTransfer(CFileTrans* transfer);
    const std::vector<std::unique_ptr<CFileTrans>>& Transfers() const { return m_transfers; }
    CFileTrans* FindTransfer(const QString& cookie) const;
    bool IsListed(const CFileTrans* transfer) const;

    SOCK_SB& Session() { return m_session; }
    const SOCK_SB& Session() const { return m_session; }

  protected:
    void customEvent(QEvent* event) override;

  private:
    // A text of the user's on its way: its message id, how often it was handed
    // to a switchboard, and while unacknowledged its transaction id and when
    // it went out.
    struct OutgoingMessage {
        MessageRecord message;
        QByteArray id;
        int sends = 0;
        int trId = -1;
        quint64 sentAt = 0;
    };

    void OnParticipantPresent(const QString& text);
    void OnParticipantLeft(const QString& text);
    void OnLoggedIn();
    void OnMessage(MessageRecord message);
    void OnTyping(const MessageRecord& sender);
    void SendPending();
    void OnAcknowledged(int trId);
    void OnRefused(int trId);
    // The switchboard the unacknowledged texts went to is gone: they go back
    // to the front of the queue, or are reported when this was their last try.
    void TakeBackUnacknowledged();
    // The connection closed under us (not by Close()).
    void OnSwitchboardLost();
    void CheckAcknowledgements();
    void AnswerDeferredInvitation();
    void NotDelivered(const OutgoingMessage& text, const char* why);
    // Nobody can take the queued texts for now, and no call or switchboard
    // request is under way: the view is told how many wait, once per count.
    void Hold();
    // A call or a switchboard request is under way, or somebody joined.
    void Unhold();
    // Calls a contact in, remembering the call so that its refusal is known.
    bool CallIn(const QString& account);
    // An error number from the switchboard: refusals of our calls and of a
    // switchboard are shown, and hold the texts.
    void OnError(EventCode code, const QString& text);
    // False for a copy of a text already shown.
    bool IsFirstCopy(const MessageRecord& message);
    // Offers again the file transfers that were waiting for somebody to join.
    void OfferWaitingTransfers();
    bool OnTransferEvent(UserEvent& event);
    void OnFileOffered(std::unique_ptr<CFileTrans> transfer);
    void Finished(CFileTrans* transfer);
    void Status(ConversationView::StatusKind kind, const QString& text);
    // Hands a shown message to the recorder, named after the conversation.
    void Record(MessageRecord message);
    QString CustomNameOf(const QString& account) const;
    QString DisplayNameOf(const Participant& participant) const;

    QPointer<QObject> m_owner;
    const Clock& m_clock;
    ConversationView* m_view = nullptr;
    ConversationRecorder* m_recorder = nullptr;
    ConversationSession m_session;
    ParticipantMap m_participants;
    std::deque<OutgoingMessage> m_pending;
    std::deque<OutgoingMessage> m_unacknowledged;  // in the order they went out
    QTimer m_acknowledgementTimer;
    // Session id and referral of an invitation not answered yet.
    QStringList m_deferredInvitation;
    QTimer m_invitationTimer;
    QByteArray m_idPrefix;
    quint32 m_nextId = 0;
    int m_lostInARow = 0;
    // A send failed because the switchboard is gone; nothing more goes out
    // until its close has been handled.
    bool m_sendBroken = false;
    QSet<QByteArray> m_seenIds;
    std::deque<QByteArray> m_seenOrder;
    MessageRecord m_outgoing;
    bool m_waiting = true;
    bool m_awaitingSwitchboard = false;
    bool m_held = false;
    std::size_t m_heldShown = 0;  // the count the view was last told
    // Transaction ids of the calls on the current switchboard.
    QSet<int> m_calls;
    quint64 m_nextTyping = 0;
    std::vector<std::unique_ptr<CFileTrans>> m_transfers;
};

}  // namespace quillon
