#pragma once

#include <QString>
#include <memory>
#include <optional>

#include "session/Session.h"

namespace quillon {

class CMsgWnd;
class Conversation;
class PopupItem;

// What the session reports to the window that shows it. The session decides
// (sign-in states, retries, automatic statuses, which notices stand, the mail
// count); the view only shows, and asks the user where the session needs an
// answer.
class SessionView {
  public:
    // Why a sign-in was refused.
    enum class RefusalReason {
        kWrongPassword,     // the account or the password
        kUnreachable,       // the Passport service could not be reached
        kProxyUnreachable,  // the proxy did not answer
        kProxyRefused,      // the proxy would not connect us
        kProxyCredentials,  // the proxy wants a user name and password
        kProxyUnusable,     // the proxy setting names a kind we cannot speak
    };
    // Why the server ended the session.
    enum class SignOutReason {
        kSignedInElsewhere,  // the same account signed in somewhere else
        kServerShutdown,     // the server goes down for maintenance
        kOther,
    };

    virtual ~SessionView() = default;

    // connState moved on.
    virtual void OnStateChanged(Session::ConnState state) = 0;
    // The timer signs in again with the stored credentials.
    virtual void OnRetrying() = 0;
    // The server took the sign-in; the contact list is on its way.
    virtual void OnSignedIn(const QString& account, const QString& ownName) = 0;
    // The whole contact list has arrived: show it, with the own status.
    virtual void OnListShown(Presence status) = 0;
    // The sign-in was refused; the session is signed out and resets next.
    virtual void OnSignInRefused(RefusalReason reason) = 0;
    // The server signed us out; the session resets next.
    virtual void OnSignedOut(SignOutReason reason) = 0;
    // The server confirmed the own status.
    virtual void OnOwnStatus(Presence status) = 0;
    virtual void OnOwnName(const QString& name) = 0;
    // Session reset: whatever showed the signed-in session goes. The
    // conversation windows stay: their conversations outlive a lost
    // connection and go on when the session is back.
    virtual void OnReset() = 0;
    // The user ended the session (sign-out, exit), or signed in as somebody
    // else: the conversation windows close; the session drops the
    // conversations after this call.
    virtual void OnConversationsEnded() = 0;

    // Notices stand between the header and the list until removed or reset;
    // the view keeps them.
    virtual void ShowNotice(std::unique_ptr<CMsgWnd> notice) = 0;
    // A notice shown before (an unknown one is no error).
    virtual void RemoveNotice(const CMsgWnd* notice) = 0;
    virtual void ShowPopup(std::unique_ptr<PopupItem> popup) = 0;

    // The router made a conversation: the view gives it a window.
    virtual void OnConversationCreated(Conversation& conversation) = 0;
    // Opens the conversation with a contact of the list and brings it
    // forward; `booked` when a booked call brought the contact online.
    virtual void ShowConversation(const QString& account, bool booked) = 0;

    // The received-files folder, asking the user when none is set or it is
    // gone; nothing when the user cancelled.
    virtual std::optional<QString> AskReceiveFolder() = 0;
};

}  // namespace quillon
