#pragma once

#include <QBasicTimer>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "net/Presence.h"
#include "platform/EventCode.h"
#include "platform/ProxyConfig.h"
#include "platform/Ticks.h"
#include "session/Connectivity.h"

namespace quillon {

class CFileSend;
class CMsgWnd;
class ConversationLog;
class ContactModel;
class ContactTreeSink;
class ForegroundWindowQuery;
class IdleDetector;
class IdleSource;
class ListCommands;
class SOCK_NS;
class SessionView;
class SockNsListCommands;
class SwitchboardRouter;
class UserEvent;
class VersionCheck;

// The signed-in session without its window: the notification session, the
// contact model, the conversations' router and the file-send server, the
// sign-in states (connState) with the one-second retry and keep-alive, the
// automatic away and busy rules, the mail count and the new-version check.
// It is the owner those objects report to, and it tells its view what to
// show; the view hands it the tree the model fills.
class Session final : public QObject {
  public:
    // Sign-in states.
    enum ConnState : int {
        kSignedOut = 0,  // by the user, the server or a refused password: no retry
        kSignedIn = 1,   // the contact list is shown
        kSigningIn = 2,  // started by the user
        kWaitRetry = 3,  // connection lost, or automatic sign-in pending
        kRetrying = 4,   // signing in, started by the timer
    };

    enum : EventCode {
        kAttemptEnded = 102,  // a sign-in attempt gave up: a timer retry waits again
        kReset = 114,
    };

    // Silence on the notification session after which a keep-alive goes out.
    static constexpr quint64 kKeepAliveMs = 300000;
    static constexpr int kTimerMs = 1000;

    struct Options {
        const Clock* clock = nullptr;  // the system clock when null
        // Where the active window is read for automatic busy; none = never
        // busy. Must outlive the session.
        ForegroundWindowQuery* foreground = nullptr;
        // Where automatic away reads the idle time; the program's idle library when empty.
        std::function<std::unique_ptr<IdleSource>()> idleSource;
    };

    // `view` and `tree` must outlive the session.
    Session(SessionView& view, ContactTreeSink& tree, Options options);
    ~Session() override;

    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    ConnState State() const { return m_connState; }
    bool IsSignedIn() const { return m_connState == kSignedIn; }
    // The credentials of the current or last sign-in.
    const QString& Account() const { return m_account; }
    // The own status, as the server last confirmed it.
    Presence OwnStatus() const { return m_status; }
    const QString& OwnName() const { return m_ownName; }

    SOCK_NS& Ns() { return *m_ns; }
    ListCommands& Commands();
    ContactModel& Model() { return *m_model; }
    SwitchboardRouter& Router() { return *m_router; }
    // Every conversation's messages of the run, and the log files.
    ConversationLog& Log() { return *m_log; }
    CFileSend& FileSend() { return *m_fileSend; }
    // The idle detector: there while signed in with automatic away on.
    const IdleDetector* Idle() const { return m_idle.get(); }
    // The check for a newer release: there from the list download while an
    // update host is configured (CONFIG / VERSION_HOST), until the reset.
    const VersionCheck* Versions() const { return m_versionCheck.get(); }

    // At start: with automatic sign-in on and an account and password
    // remembered, signs in as soon as the event loop runs (kWaitRetry until
    // then, and while the service cannot be reached). True when armed.
    bool ArmAutomaticSignIn();
    // The user signs in (110).
    void StartSignIn(const QString& account, const QString& password);
    // The user cancelled the sign-in (111).
    void CancelSignIn();
    // The user signs out (112): the reset follows from the event loop.
    void SignOut();
    // The program ends: closed, signed out and reset at once.
    void Close();

    // Asks the server for a new own status or friendly name; false when the
    // request could not be sent.
    bool SetStatus(Presence status);
    bool SetFriendlyName(const QString& name);

    // One tick of the one-second timer (the timer calls it; tests may too).
    void OnTimer();
    // Where the timer learns how long the machine has been suspended (tests
    // stand in for the clocks); after a sleep the connection is checked at once.
    void SetSleepSource(SleepWatch::Source suspendedMs) {
        m_sleep = SleepWatch(std::move(suspendedMs));
    }
    // Creates and starts the idle detector when signed in with AWAY on, else drops it.
    void UpdateIdleDetector();

    // The session's events (from the notification session, the model, the
    // conversations, the idle detector, the version check and the notices);
    // false for any other code.
    bool OnUserEvent(UserEvent& event);

  protected:
    void customEvent(QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

  private:
    bool OnServerEvent(UserEvent& event);
    bool OnOwnEvent(UserEvent& event);

    void SetState(ConnState state);
    // In kWaitRetry with credentials: signs in again if the service can be reached.
    void RetrySignIn();
    bool Connect(const QString& account, const QString& password);
    void OnSignedIn(const QString& friendlyName);
    void OnListComplete();
    void OnAuthFailed(int reason);
    void OnProxyFailed(ProxyFailure failure);
    void OnServerSignOut(const QString& reason);
    void OnVersionReply(const QString& reply);
    void OnMail(EventCode code, UserEvent& event);
    void RemoveMailNotices();
    void OnIdle(bool away);
    void OnWake();
    void KeepAlive();
    // `lostConnection`: a reset nobody asked for, after which the timer signs
    // the same account in again; the log keeps its lines over it.
    void Reset(bool lostConnection = false);
    // Closes every conversation and its window.
    void EndConversations();

    SessionView& m_view;
    const Clock& m_clock;
    ForegroundWindowQuery* m_foreground;
    std::function<std::unique_ptr<IdleSource>()> m_idleSource;

    std::unique_ptr<SOCK_NS> m_ns;
    std::unique_ptr<SockNsListCommands> m_commands;
    std::unique_ptr<ContactModel> m_model;
    std::unique_ptr<ConversationLog> m_log;  // outlives the conversations it records
    std::unique_ptr<SwitchboardRouter> m_router;
    std::unique_ptr<CFileSend> m_fileSend;
    std::unique_ptr<IdleDetector> m_idle;
    std::unique_ptr<VersionCheck> m_versionCheck;
    bool m_inModelEvent = false;  // a 'CALL' sent now is a booked call
    // The user signs out or quits: the next reset ends the conversations too.
    bool m_endConversations = false;

    // The mail notices the view shows, with the count each stands for: new
    // mail adds to them.
    struct MailNotice {
        const CMsgWnd* notice;
        int count;
    };
    std::vector<MailNotice> m_mailNotices;

    QString m_account;
    QString m_password;
    Presence m_status = Presence::kOffline;
    QString m_ownName;
    ConnState m_connState = kSignedOut;
    bool m_autoBusy = false;
    SleepWatch m_sleep;
    QBasicTimer m_timer;
};

}  // namespace quillon
