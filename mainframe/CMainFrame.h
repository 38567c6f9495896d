#pragma once

#include <QMainWindow>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "contacts/gui/ContactTreeHost.h"
#include "platform/EventCode.h"
#include "platform/Ticks.h"
#include "session/Session.h"
#include "session/SessionView.h"

class QMenu;

namespace quillon {

class CContactTree;
class CHeaderPanel;
class CLogFrame;
class CMsgWnd;
class CNoticeView;
class CSignInForm;
class CTrayIcon;
class CTrayWndList;
class DesktopNotifications;
class ChatWindowList;
class ContactModel;
class ForegroundWindowQuery;
class IdleSource;
class MainMenus;
class SwitchboardRouter;
class UserEvent;
class VersionCheck;

// The program's main window: the contact list over the session it shows. It
// holds the sign-in form, the header, the notices, the tree, the menus, the
// tray icon and pop-ups, the conversation windows and the log window, and is
// the hub the windows report to with a UserEvent; session matters go on to
// the session.
class CMainFrame final : public QMainWindow, public ContactTreeHost, public SessionView {
  public:
    using ConnState = Session::ConnState;
    using enum Session::ConnState;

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

    // Shown the first time: in front and taking the keys when the user
    // started the program; behind what the user is doing when it signs in
    // on its own (a start with the desktop session).
    void ShowAtStart();
    bool StartsInBackground() const { return m_automaticStart; }

    ConnState State() const { return m_session->State(); }
    Presence OwnStatus() const { return m_session->OwnStatus(); }
    const QString& OwnName() const { return m_session->OwnName(); }

    // Runs a command of the menus as if the user chose it.
    void OnCommand(int command);
    // Shows the window from the tray or the task bar and gives it the focus.
    void BringForward();

    Session& Core() { return *m_session; }
    CSignInForm& SignInForm() { return *m_signIn; }
    CHeaderPanel& Header() { return *m_header; }
    CContactTree& Tree() { return *m_tree; }
    ContactModel& Model() { return m_session->Model(); }
    SwitchboardRouter& Router() { return m_session->Router(); }
    const VersionCheck* Versions() const { return m_session->Versions(); }
    ChatWindowList& Chats() { return *m_chats; }
    // The log window, made on first use (null after exit).
    CLogFrame* LogWindow();
    bool HasLogWindow() const { return m_log != nullptr; }
    const std::vector<CNoticeView*>& Notices() const { return m_notices; }
    MainMenus& Menus() { return *m_menus; }
    // The tray icon (null after exit) and the pop-ups.
    CTrayIcon* Tray() { return m_tray.get(); }
    CTrayWndList& Popups() { return *m_popups; }

    // ContactTreeHost
    void OnTreeCommand(int command) override { OnCommand(command); }
    void UpdateCommandUi(int command, QAction& action) override;
    ListCommands& TreeListCommands() override;
    void SetCustomName(const QString& account, const QString& name) override;
    void OnGroupExpandChanged(const QString& groupKey) override;

    // SessionView
    void OnStateChanged(ConnState state) override;
    void OnRetrying() override;
    void OnSignedIn(const QString& account, const QString& ownName) override;
    void OnListShown(Presence status) override;
    void OnSignInRefused(RefusalReason reason) override;
    void OnSignedOut(SignOutReason reason) override;
    void OnOwnStatus(Presence status) override;
    void OnOwnName(const QString& name) override;
    void OnReset() override;
    void OnConversationsEnded() override;
    void ShowNotice(std::unique_ptr<CMsgWnd> notice) override;
    void RemoveNotice(const CMsgWnd* notice) override;
    void ShowPopup(std::unique_ptr<PopupItem> popup) override;
    void OnConversationCreated(Conversation& conversation) override;
    void ShowConversation(const QString& account, bool booked) override;
    std::optional<QString> AskReceiveFolder() override;

  protected:
    void customEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    // Events of the window's own table.
    enum : EventCode {
        kGroupExpanded = 13,    // a group tree item's expand state changed
        kSignOutRequest = 112,  // posted by the sign-out command
    };

    void OnUserEvent(UserEvent& event);
    bool OnWindowEvent(UserEvent& event);
    // "Settings not saved", once the event loop runs.
    void TellSettingsNotSaved();

    void Exit();
    // A file that could not be written: told in a box once the event loop runs.
    void TellWriteFailure(const QString& text);
    void TellUnwrittenLog();
    void HideToBackground();
    void LayOut();
    void PlaceOnScreen();
    void SetMenuBarShown(bool shown);
    void CreateTray();
    void SetTrayIcon(int id);
    void AnimateTray();
    void OnTrayMenu(QMenu& menu);
    void StartConversation();

    void AddContactCommand();
    void RemoveContactCommand();
    void AddGroupCommand();
    void ChangeNameCommand();

    bool IsSignedIn() const { return m_session->IsSignedIn(); }

    const Clock& m_clock;
    std::unique_ptr<ForegroundWindowQuery> m_foreground;
    bool m_hasArguments = false;
    bool m_automaticStart = false;

    QWidget* m_client = nullptr;  // the client area: form over everything, header, notices, tree
    CSignInForm* m_signIn = nullptr;
    CHeaderPanel* m_header = nullptr;
    CContactTree* m_tree = nullptr;
    std::vector<CNoticeView*> m_notices;
    std::unique_ptr<MainMenus> m_menus;

    std::unique_ptr<Session> m_session;
    std::unique_ptr<ChatWindowList> m_chats;  // the conversation windows
    std::unique_ptr<CLogFrame> m_log;         // every message of the run, and the log files
    std::unique_ptr<CTrayWndList> m_popups;
    // The desktop's notification service, reached on the first notice sent there.
    std::unique_ptr<DesktopNotifications> m_notifications;
    std::unique_ptr<CTrayIcon> m_tray;

    bool m_exiting = false;
    bool m_placing = false;  // moves and resizes while placing are not stored
};

}  // namespace quillon
