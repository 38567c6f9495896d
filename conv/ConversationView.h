#pragma once

#include <QString>
#include <cstddef>

#include "conv/CFileTrans.h"
#include "conv/MessageRecord.h"
#include "conv/Participant.h"

namespace quillon {

// Why a conversation could not go on as asked.
enum class ConversationError {
    kInviteFailed,        // a contact could not be called into the switchboard
    kSwitchboardRefused,  // the service gave no switchboard
    kInviteOffline,       // a contact was called while we appear offline
};

// What a conversation reports to the window that shows it. The conversation
// decides what happens and which status texts the user reads; the view only
// draws. Records and participants are valid during the call only.
class ConversationView {
  public:
    // Which picture goes in front of a status-line text.
    enum class StatusKind { kConnecting, kInviting, kEntered, kLeft, kTyping };

    virtual ~ConversationView() = default;

    // One piece of the user's own text, reported before it is sent or queued.
    virtual void OnOwnMessage(const MessageRecord& message) = 0;
    // A received message; the sender name is already the name the user sees.
    virtual void OnMessage(const MessageRecord& message) = 0;
    // Replaces the status line; it gives way to the last-message line later.
    virtual void OnStatus(StatusKind kind, const QString& text) = 0;
    // A participant is present (roster after answering) or joined; `isNew`
    // when it was not listed before.
    virtual void OnJoined(const Participant& participant, bool isNew) = 0;
    // A participant left. `wasOnly`: it was the only one, stays listed and the
    // conversation waits again; otherwise it is removed after this call.
    // `byInactivity`: the switchboard closed it for being idle.
    virtual void OnLeft(const Participant& participant, bool byInactivity, bool wasOnly) = 0;
    // A participant's status or friendly name changed.
    virtual void OnParticipantChanged(const Participant& participant) = 0;
    // The switchboard, or the service about one, reported an error; `detail`
    // is the rest of its line, for the trace.
    virtual void OnError(ConversationError reason, const QString& detail) = 0;
    // The switchboard connection closed.
    virtual void OnClosed() = 0;
    // One of the user's texts did not reach the others: the switchboard
    // refused it, lost it twice, or never acknowledged it. The user must be
    // told which one.
    virtual void OnNotDelivered(const MessageRecord& message) = 0;
    // Nobody is there to take the user's texts and nothing under way will
    // bring anybody soon: `count` texts wait for the next join. Told when it
    // happens and whenever the count grows, so that no text looks delivered.
    virtual void OnHeld(std::size_t /*count*/) {}

    // File transfers; the transfer stays valid until the conversation ends.
    // A file offered to us (accept or refuse it through the conversation).
    virtual void OnFileOffered(const CFileTrans&) {}
    // A file we offer, waiting for the other side.
    virtual void OnOwnFileOffered(const CFileTrans&) {}
    // The whole-number percentage moved.
    virtual void OnTransferProgress(const CFileTrans&) {}
    // Received (incoming) or sent (outgoing) completely.
    virtual void OnTransferComplete(const CFileTrans&) {}
    // The other side cancelled, or the transfer broke off (cancel code set).
    virtual void OnTransferCancelled(const CFileTrans&) {}
    // A receive failed on our side: the file could not be saved (the cancel
    // code says why).
    virtual void OnTransferFailed(const CFileTrans&) {}
    // An invitation for something other than a file was refused for us.
    virtual void OnUnsupportedInvitation() {}
};

}  // namespace quillon
