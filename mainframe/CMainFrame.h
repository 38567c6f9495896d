#pragma once

#include <QBasicTimer>
#include <QMainWindow>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "contacts/gui/ContactTreeHost.h"
#include "platform/EventCode.h"
#include "platform/Ticks.h"

class QMenu;

namespace quillon {

class CContactTree;
class CFileSend;
class CHeaderPanel;
class CLogFrame;
class CMsgWnd;
class CNoticeView;
class CSignInForm;
class CTrayIcon;
class CTrayWndList;
class ChatWindowList;
class ContactModel;
class ConversationLog;
class ForegroundWindowQuery;
class IdleDetector;
class IdleSource;
class MainMenus;
class SOCK_NS;
class SockNsListCommands;
class SwitchboardRouter;
class UserEvent;
class VersionCheck;

// The program's main window: the contact list. It owns the notification
// session, the contact model and tree, the conversations and the file-send
// server, signs in and out (connState), and is the hub every object reports
// to with a UserEvent.
class CMainFrame final : public QMainWindow, public ContactTreeHost {
  public:
    // Sign-in states.
    enum ConnState : int {
        kSignedOut = 0,  // by the user, the server or a refused password: no retry
        kSignedIn = 1,   // the contact list is shown
        kSigningIn = 2,  // started by the user
        kWaitRetry = 3,  // connection lost, or automatic sign-in pending
        kRetrying = 4,   // signing in, started by the timer
    };

    struct Options {
        // Started with a command-line argument: no automatic sign-in.
        bool hasArguments = false;
        const Clock* clock = nullptr;  // the system clock when null
        // Where the active window is read for automatic busy; none = never busy.
        std::unique_ptr<ForegroundWindowQuery> foreground;
        // Where automatic away reads the idle time; the program's idle library when empty.
        std::function<std::unique_ptr<IdleSource>()> idleSource;
    };

    explicit CMainFrame(Options options);
    ~CMainFrame() override;

    int State() const { return m_connState; }
    const QString& OwnStatus() const { return m_status; }
    const QString& OwnName() const { return m_ownName; }

    // One tick of the one-second timer (the timer calls it; tests may too).
    void OnTimer();
    // Runs a command of the menus as if the user chose it.
    void OnCommand(int command);

    CSignInForm& SignInForm() { return *m_signIn; }
    CHeaderPanel& Header() { return *m_header; }
    CContactTree& Tree() { return *m_tree; }
    ContactModel& Model() { return *m_model; }
    SOCK_NS& Session() { return *m_session; }
    SwitchboardRouter& Router() { return *m_router; }
    ChatWindowList& Chats() { return *m_chats; }
    // The log window (null after exit).
    CLogFrame* LogWindow() { return m_log.get(); }
    const std::vector<CNoticeView*>& Notices() const { return m_notices; }
    MainMenus& Menus() { return *m_menus; }
    // The tray icon (null after exit) and the pop-ups.
    CTrayIcon* Tray() { return m_tray.get(); }
    CTrayWndList& Popups() { return *m_popups; }
    // The idle detector: there while signed in with automatic away on.
    const IdleDetector* Idle() const { return m_idle.get(); }
    // The check for a newer release: there from the list download while an
    // update host is configured (CONFIG / VERSION_HOST), until the reset.
    const VersionCheck* Versions() const { return m_versionCheck.get(); }

    // ContactTreeHost
    void OnTreeCommand(int command) override { OnCommand(command); }
    void UpdateCommandUi(int command, QAction& action) override;
    ListCommands& TreeListCommands() override;
    void SetCustomName(const QString& account, const QString& name) override;
    void OnGroupExpandChanged(const QString& groupKey) override;

  protected:
    void customEvent(QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void OnUserEvent(UserEvent& event);
    bool OnSessionEvent(UserEvent& event);
    bool OnOwnEvent(UserEvent& event);

    void StartSignIn();
    void CancelSignIn();
    void SignOut();
    bool ConnectSession(const QString& account, const QString& password);
    void OnSignedIn(const QString& friendlyName);
    void OnListComplete();
    void OnVersionReply(const QString& reply);
    void OnAuthFailed(int reason);
    void OnServerSignOut(const QString& reason);
    void ResetSession();
    void Exit();
    void HideToBackground();

    void SetOwnStatus(const QString& status);
    void AddNotice(std::unique_ptr<CMsgWnd> notice);
    void RemoveNotice(const CMsgWnd* notice);
    void RemoveNoticesOfClass(const QString& className);
    void OnMail(EventCode code, UserEvent& event);
    QString ReceiveFolder();
    void LayOut();
    void PlaceOnScreen();
    void SetMenuBarShown(bool shown);
    void CreateTray();
    void SetTrayIcon(int id);
    void AnimateTray();
    void OnTrayMenu(QMenu& menu);
    void BringForward();
    void StartConversation();
    // Creates and starts the idle detector when signed in with AWAY on, else drops it.
    void UpdateIdleDetector();

    void SetStatusCommand(const QString& code);
    void AddContactCommand();
    void RemoveContactCommand();
    void AddGroupCommand();
    void ChangeNameCommand();
    void ToggleSetting(const char* section, const char* key, int defaultValue);

    bool IsSignedIn() const { return m_connState == kSignedIn; }

    const Clock& m_clock;
    std::unique_ptr<ForegroundWindowQuery> m_foreground;
    bool m_hasArguments = false;

    QWidget* m_client = nullptr;  // the client area: form over everything, header, notices, tree
    CSignInForm* m_signIn = nullptr;
    CHeaderPanel* m_header = nullptr;
    CContactTree* m_tree = nullptr;
    std::vector<CNoticeView*> m_notices;
    std::unique_ptr<MainMenus> m_menus;

    std::unique_ptr<SOCK_NS> m_session;
    std::unique_ptr<SockNsListCommands> m_commands;
    std::unique_ptr<ContactModel> m_model;
    std::unique_ptr<ConversationLog> m_conversationLog;  // outlives the router and the window
    std::unique_ptr<SwitchboardRouter> m_router;
    std::unique_ptr<ChatWindowList> m_chats;  // the conversation windows
    std::unique_ptr<CLogFrame> m_log;         // every message of the run, and the log files
    bool m_inModelEvent = false;              // a 'CALL' sent now is a booked call
    std::unique_ptr<CFileSend> m_fileSend;
    std::unique_ptr<CTrayWndList> m_popups;
    std::unique_ptr<CTrayIcon> m_tray;
    std::function<std::unique_ptr<IdleSource>()> m_idleSource;
    std::unique_ptr<IdleDetector> m_idle;
    std::unique_ptr<VersionCheck> m_versionCheck;

    QString m_account;
    QString m_password;
    QString m_status = QStringLiteral("FLN");
    QString m_ownName;
    int m_connState = kSignedOut;
    bool m_autoBusy = false;
    bool m_exiting = false;
    bool m_placing = false;  // moves and resizes while placing are not stored
    QBasicTimer m_timer;
};

}  // namespace quillon
