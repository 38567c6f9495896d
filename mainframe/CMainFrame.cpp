#include "mainframe/CMainFrame.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QGuiApplication>
#include <QLayout>
#include <QMenuBar>
#include <QScreen>
#include <QShortcut>
#include <QSystemTrayIcon>
#include <QTimer>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "app/gui/CSignInForm.h"
#include "app/gui/DialogSeam.h"
#include "app/gui/WindowPlacement.h"
#include "chat/CChatFrame.h"
#include "chat/ChatWindowList.h"
#include "contacts/ContactModel.h"
#include "contacts/CustomNameFile.h"
#include "contacts/StatusLabel.h"
#include "contacts/gui/CContactTree.h"
#include "desktop/DesktopNotifications.h"
#include "desktop/gui/CTrayIcon.h"
#include "desktop/gui/CTrayNoticeItem.h"
#include "desktop/gui/CTrayWndList.h"
#include "desktop/gui/WindowSystem.h"
#include "log/ConversationLog.h"
#include "log/gui/CLogFrame.h"
#include "mainframe/CHeaderPanel.h"
#include "mainframe/CNoticeView.h"
#include "mainframe/CommandIds.h"
#include "mainframe/MainMenus.h"
#include "mainframe/TrayMenu.h"
#include "net/CMsgWnd.h"
#include "net/PopupItem.h"
#include "platform/AppPaths.h"
#include "platform/ForegroundWindow.h"
#include "platform/ProxyConfig.h"
#include "platform/UserEvent.h"
#include "resources/Art.h"
#include "settings/SettingsStore.h"

namespace quillon {

namespace {

const QString kTitle = QStringLiteral("quillon");

// Signing in is a burst of short-lived allocations (the secure connection,
// thousands of list lines); what it freed stays with the process unless
// handed back. Done once the event loop has drawn the list.
void ReturnFreedMemoryLater(QObject* context) {
#if defined(__GLIBC__)
    QTimer::singleShot(0, context, [] { malloc_trim(0); });
#else
    Q_UNUSED(context);
#endif
}

}  // namespace

void CMainFrame::TellSettingsNotSaved() {
    TellWriteFailure(QStringLiteral("설정을 저장하지 못했습니다. 디스크 공간을 확인하세요."));
}

CMainFrame::CMainFrame(Options options)
    : m_clock(options.clock ? *options.clock : Clock::System()),
      m_foreground(std::move(options.foreground)),
      m_hasArguments(options.hasArguments) {
    // A write that fails (a full disk) is told once per run of failures; the
    // box waits for the event loop, as the write may come from a move event.
    Settings().SetWriteFailureHandler([this] { TellSettingsNotSaved(); });
    SetCustomNameWriteFailureHandler([this](const QString& path, const QString& why) {
        TellWriteFailure(
            QStringLiteral("친구 이름을 저장하지 못했습니다. 디스크 공간을 확인하세요.\n\n%1\n%2")
                .arg(QDir::toNativeSeparators(path), why));
    });

    // 1. Where settings live is asked once, on the very first start; the
    // answer is kept by making that store, so it is not asked again.
    if (Settings().CheckStore() < 0) {
        const auto answer = AskUser(
            this,
            {kTitle,
             QStringLiteral("환경설정을 레지스트리에 저장하시겠습니까?\n\nYes(Registry), No(ini)"),
             QMessageBox::Yes | QMessageBox::No, QMessageBox::Question});
        const bool made =
            answer == QMessageBox::No ? Settings().CreateIniFile() : Settings().CreateUserStore();
        if (!made)
            TellSettingsNotSaved();
    }

    // 2. The client area: the form over everything, the header, the notices, the tree.
    m_client = new QWidget(this);
    setCentralWidget(m_client);
    m_header = new CHeaderPanel(m_client);
    m_header->hide();
    m_tree = new CContactTree(m_client);
    m_tree->SetHost(this);
    m_tree->hide();
    m_signIn = new CSignInForm(this, m_client);
    m_signIn->show();
    setWindowTitle(kTitle);

    // The session fills the tree; its timer ticks once a second from now on.
    m_session = std::make_unique<Session>(
        *this, *m_tree,
        Session::Options{&m_clock, m_foreground.get(), std::move(options.idleSource)});
    // Every conversation gets its window, hidden until a call or a message.
    m_chats =
        std::make_unique<ChatWindowList>(this, m_session->Router(), m_session->Model(), m_clock);
    m_chats->SetCommandForwarder([this](int command) { OnCommand(command); });

    m_menus = std::make_unique<MainMenus>(
        [this](int command) { OnCommand(command); },
        [this](int command, QAction& action) { UpdateCommandUi(command, action); });
    m_menus->Fill(*menuBar());
    // Ctrl+Q quits from the main window, as desktop programs do; the menu
    // entry keeps its own text. (Not from a conversation, where it would end
    // the program in the middle of typing.)
    new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this, [this] { OnCommand(Cmd::kExit); });
    m_header->SetCommandHandler([this](int command) { OnCommand(command); });
    m_header->SetStateUpdater(
        [this](int command, QAction& action) { UpdateCommandUi(command, action); });
    m_header->SetMenuBarQuery([this] { return menuBar()->isVisible(); });

    // 3. The tray icon, offline, and the pop-ups stacked from the bottom.
    CreateTray();
    m_popups = std::make_unique<CTrayWndList>();
    m_popups->Configure(true, 170, 120);

    // 5. Icon.
    setWindowIcon(ArtIcon(ArtId::kOffline));

    // 6. The log window is made when first asked for (or when the log has
    // a question); the session's log keeps every line for it meanwhile.
    ConversationLog& log = m_session->Log();
    log.SetViewMaker([this] { LogWindow(); });
    log.SetWriteFailureHandler([this](const QString& why) {
        TellWriteFailure(
            QStringLiteral("대화 내용을 로그 파일에 저장하지 못했습니다. 디스크 공간을 "
                           "확인하세요.\n저장하지 못한 대화는 보관했다가 저장할 수 있게 되면 "
                           "저장합니다.\n\n%1")
                .arg(why));
    });

    // 8. Automatic sign-in with the remembered account.
    if (!m_hasArguments)
        m_automaticStart = m_session->ArmAutomaticSignIn();

    // The sign-in form and the menu bar stay whole at the desktop's font: a
    // larger font widens the window rather than cutting them.
    const QSize formNeeds = m_signIn->minimumSizeHint();
    m_client->setMinimumSize(qMax(formNeeds.width(), menuBar()->sizeHint().width()),
                             formNeeds.height());
    // Now, not at the first show: the placement below must see the size the
    // window will have.
    if (layout())
        layout()->activate();

    // Placement, then 9: inside the work area.
    const QRect work = screen() ? screen()->availableGeometry() : QRect(0, 0, 1024, 768);
    m_placing = true;
    resize(Settings().Get(Key::kMainWidth), Settings().Get(Key::kMainHeight));
    move(Settings().GetOr(Key::kMainX, work.width() - 200),
         Settings().GetOr(Key::kMainY, work.height() - 300));
    setWindowFlag(Qt::WindowStaysOnTopHint, Settings().IsOn(Key::kMainTopmost));
    PlaceOnScreen();
    m_placing = false;
    LayOut();
}

CMainFrame::~CMainFrame() {
    Settings().SetWriteFailureHandler({});
    SetCustomNameWriteFailureHandler({});
    m_session->Log().SetViewMaker({});
    m_session->Log().SetWriteFailureHandler({});
    // The windows show the session's conversations and records: they go first.
    m_chats.reset();
    m_log.reset();
    m_session.reset();
}

// ---- events ---------------------------------------------------------------

void CMainFrame::customEvent(QEvent* event) {
    if (UserEvent* e = AsUserEvent(event))
        OnUserEvent(*e);
}

void CMainFrame::OnUserEvent(UserEvent& event) {
    if (OnWindowEvent(event))
        return;
    if (m_chats->OnEvent(event))
        return;
    m_session->OnUserEvent(event);
}

bool CMainFrame::OnWindowEvent(UserEvent& event) {
    switch (event.code()) {
        case kGroupExpanded:
            OnGroupExpandChanged(event.text());
            return true;
        case CSignInForm::kSignIn:
            m_session->StartSignIn(m_signIn->Account(), m_signIn->Password());
            return true;
        case CSignInForm::kCancel:
            m_session->CancelSignIn();
            return true;
        case kSignOutRequest:
            m_session->SignOut();
            return true;
        case ContactModel::kCall:
            if (!event.text().isEmpty())
                m_chats->Call(event.text(), false);
            return true;
        case CChatFrame::kAlarm:
            if (auto popup = event.takeObject<PopupItem>())
                ShowPopup(std::move(popup));
            return true;
        case EV("TRAY"):
            CreateTray();
            return true;
        case CSignInForm::kExit:
            Exit();
            return true;
        default:
            return false;
    }
}

// ---- what the session shows -----------------------------------------------

void CMainFrame::OnStateChanged(ConnState state) {
    switch (state) {
        case kSigningIn:
        case kRetrying:
            AnimateTray();
            break;
        case kSignedOut:
            setWindowIcon(ArtIcon(ArtId::kOffline));
            SetTrayIcon(ArtId::kOffline);
            break;
        case kWaitRetry:
            SetTrayIcon(ArtId::kOffline);
            break;
        case kSignedIn:
            break;
    }
}

void CMainFrame::OnRetrying() {
    SendUserEvent(m_signIn, CSignInForm::kSignIn);
}

void CMainFrame::OnSignedIn(const QString& account, const QString& ownName) {
    SetMenuBarShown(Settings().IsOn(Key::kMainMenu));
    setWindowIcon(ArtIcon(ArtId::kOnline));
    SetTrayIcon(ArtId::kOnline);
    m_header->SetName(ownName);
    SendUserEvent(m_signIn, CSignInForm::kSignedIn);
    if (m_tray)
        m_tray->SetTip(account);
}

void CMainFrame::OnListShown(Presence status) {
    m_header->show();
    m_tree->show();
    m_signIn->hide();
    setWindowIcon(ArtIcon(StatusIcon(status)));
    SetTrayIcon(StatusIcon(status));
    LayOut();
    m_tree->setFocus();
    ReturnFreedMemoryLater(this);
}

void CMainFrame::OnSignInRefused(RefusalReason reason) {
    switch (reason) {
        case RefusalReason::kWrongPassword:
            m_signIn->ShowMessage(QStringLiteral("아이디 또는 비밀번호가 올바르지 않습니다."));
            break;
        case RefusalReason::kUnreachable:
            m_signIn->ShowMessage(QStringLiteral("로그인 서버에 연결할 수 없습니다."));
            break;
        case RefusalReason::kProxyUnreachable:
            m_signIn->ShowMessage(ProxyFailureText(ProxyFailure::Unreachable));
            break;
        case RefusalReason::kProxyRefused:
            m_signIn->ShowMessage(ProxyFailureText(ProxyFailure::Refused));
            break;
        case RefusalReason::kProxyCredentials:
            m_signIn->ShowMessage(ProxyFailureText(ProxyFailure::Credentials));
            break;
        case RefusalReason::kProxyUnusable:
            m_signIn->ShowMessage(ProxyFailureText(ProxyFailure::Unusable));
            break;
    }
}

void CMainFrame::OnSignedOut(SignOutReason reason) {
    switch (reason) {
        case SignOutReason::kSignedInElsewhere:
            m_signIn->ShowMessage(
                QStringLiteral("다른 곳에서 같은 아이디로 로그인하여 연결이 끊겼습니다."));
            break;
        case SignOutReason::kServerShutdown:
            m_signIn->ShowMessage(QStringLiteral("서버 점검으로 연결이 끊겼습니다."));
            break;
        case SignOutReason::kOther:
            m_signIn->ShowMessage(QStringLiteral("서버가 연결을 끊었습니다."));
            break;
    }
}

void CMainFrame::OnOwnStatus(Presence status) {
    m_header->SetStatus(status);
    setWindowIcon(ArtIcon(StatusIcon(status)));
    SetTrayIcon(StatusIcon(status));
}

void CMainFrame::OnOwnName(const QString& name) {
    m_header->SetName(name);
}

void CMainFrame::OnReset() {
    SetMenuBarShown(true);
    setWindowIcon(ArtIcon(ArtId::kOffline));
    SendUserEvent(m_signIn, CSignInForm::kSignInFailed);
    m_signIn->show();
    m_signIn->raise();
    setWindowTitle(kTitle);
    if (m_tray)
        m_tray->SetTip(kTitle);
    SetTrayIcon(ArtId::kOffline);
    m_header->hide();
    m_tree->hide();
    for (CNoticeView* view : m_notices)
        delete view;
    m_notices.clear();
    if (m_log)
        m_log->hide();
    LayOut();
}

void CMainFrame::OnConversationsEnded() {
    m_chats->CloseAll();
}

void CMainFrame::ShowNotice(std::unique_ptr<CMsgWnd> notice) {
    auto* view = new CNoticeView(std::move(notice), m_client);
    view->show();
    m_notices.push_back(view);
    LayOut();
}

void CMainFrame::RemoveNotice(const CMsgWnd* notice) {
    for (auto it = m_notices.begin(); it != m_notices.end(); ++it) {
        if (&(*it)->Notice() == notice) {
            // The notice may be asking from inside its own handler.
            (*it)->hide();
            (*it)->deleteLater();
            m_notices.erase(it);
            LayOut();
            return;
        }
    }
}

void CMainFrame::ShowPopup(std::unique_ptr<PopupItem> popup) {
    if (DesktopNotificationsChosen(IsWaylandSession())) {
        if (!m_notifications)
            m_notifications = std::make_unique<DesktopNotifications>();
        // A notice with no service to take it comes back as our own pop-up.
        m_notifications->Show(std::move(popup), [this](std::unique_ptr<PopupItem> item) {
            m_popups->Show(std::make_unique<CTrayNoticeItem>(std::move(item)));
        });
        return;
    }
    m_popups->Show(std::make_unique<CTrayNoticeItem>(std::move(popup)));
}

void CMainFrame::OnConversationCreated(Conversation& conversation) {
    m_chats->Create(conversation);
}

void CMainFrame::ShowConversation(const QString& account, bool booked) {
    m_chats->Call(account, booked);
}

std::optional<QString> CMainFrame::AskReceiveFolder() {
    const QString folder = Settings().Get(Key::kFilePath);
    if (!folder.isEmpty() && QDir(folder).exists())
        return folder;
    const auto chosen = ChooseFolder(this, QStringLiteral("받은 파일 저장 폴더"),
                                     ExistingFolderOr(folder, DefaultReceiveFolder()));
    if (!chosen)
        return std::nullopt;
    Settings().Set(Key::kFilePath, *chosen);
    return chosen;
}

CLogFrame* CMainFrame::LogWindow() {
    if (!m_log && !m_exiting)
        m_log = std::make_unique<CLogFrame>(m_session->Log());
    return m_log.get();
}

void CMainFrame::TellWriteFailure(const QString& text) {
    // The write may come from a move event or a conversation's handler: the
    // box waits for the event loop.
    QMetaObject::invokeMethod(
        this,
        [this, text] {
            AskUser(this, {kTitle, text, QMessageBox::Ok, QMessageBox::Warning});
        },
        Qt::QueuedConnection);
}

// Messages the log could never write are named before they go with the program.
void CMainFrame::TellUnwrittenLog() {
    ConversationLog& log = m_session->Log();
    if (log.RetryUnwritten())
        return;
    constexpr int kShown = 20;
    const QStringList lines = log.UnwrittenLines();
    QString text = QStringLiteral("다음 대화 %1건은 로그 파일에 저장하지 못했습니다:\n\n%2")
                       .arg(lines.size())
                       .arg(lines.mid(0, kShown).join(QLatin1Char('\n')));
    if (lines.size() > kShown)
        text += QStringLiteral("\n... 외 %1건").arg(lines.size() - kShown);
    AskUser(this, {kTitle, text, QMessageBox::Ok, QMessageBox::Warning});
}

void CMainFrame::Exit() {
    m_exiting = true;
    hide();
    m_session->Close();
    TellUnwrittenLog();
    m_log.reset();
    m_tray.reset();
    close();
    // exit() rather than quit(): quit() would first ask every window to close.
    QCoreApplication::exit(0);
}

// ---- window ---------------------------------------------------------------

void CMainFrame::LayOut() {
    if (!m_client)
        return;
    const QRect area = m_client->rect();
    m_signIn->setGeometry(area);
    int top = 0;
    if (m_header->isVisibleTo(m_client)) {
        const int height = m_header->sizeHint().height();
        m_header->setGeometry(0, 0, area.width(), height);
        top += height;
    }
    for (CNoticeView* view : m_notices) {
        const int height = view->sizeHint().height();
        view->setGeometry(0, top, area.width(), height);
        top += height;
    }
    m_tree->setGeometry(0, top, area.width(), qMax(0, area.height() - top));
    m_signIn->raise();
}

void CMainFrame::ShowAtStart() {
    if (m_automaticStart) {
        setAttribute(Qt::WA_ShowWithoutActivating, true);
        show();
        setAttribute(Qt::WA_ShowWithoutActivating, false);
        return;
    }
    show();
    raise();
    activateWindow();
}

void CMainFrame::PlaceOnScreen() {
    // The window manager's frame counts, whether measured or announced.
    const QMargins margins = FrameMarginsOf(*this);
    QRect frame = FrameRectOf(*this);
    const QRect work = WorkAreaNear(frame);
    if (work.isEmpty() || work.contains(frame))
        return;
    if (frame.width() > work.width() || frame.height() > work.height()) {
        resize(qMin(frame.width(), work.width()) - margins.left() - margins.right(),
               qMin(frame.height(), work.height()) - margins.top() - margins.bottom());
        frame = FrameRectOf(*this);
    }
    move(ClampedInside(frame, work));
}

void CMainFrame::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    if (m_placing || !isVisible())
        return;
    Settings().Set(Key::kMainX, x());
    Settings().Set(Key::kMainY, y());
}

void CMainFrame::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    LayOut();
    if (m_placing || !isVisible() || isMinimized() || isMaximized())
        return;
    Settings().Set(Key::kMainWidth, width());
    Settings().Set(Key::kMainHeight, height());
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    if (m_exiting) {
        event->accept();
        return;
    }
    event->ignore();
    HideToBackground();
}

void CMainFrame::HideToBackground() {
    // The program keeps running. It hides only where something can bring it
    // back: the tray. Without one it is minimised, if a window manager can
    // restore it, and otherwise stays where it is.
    if (m_tray && m_tray->IsInTray()) {
        hide();
        return;
    }
    if (m_foreground && m_foreground->Active())
        showMinimized();
}

// ---- tray -----------------------------------------------------------------

void CMainFrame::CreateTray() {
    // A new icon for a new tray host: it shows what the old one showed.
    const bool animating = m_tray && m_tray->IsAnimating();
    m_tray = std::make_unique<CTrayIcon>(this);
    m_tray->SetLeftClickHandler([this] { BringForward(); });
    m_tray->SetMenuFiller([this](QMenu& menu) { OnTrayMenu(menu); });
    m_tray->SetTip(IsSignedIn() ? m_session->Account() : kTitle);
    if (animating)
        AnimateTray();
    else
        SetTrayIcon(IsSignedIn() ? StatusIcon(OwnStatus()) : ArtId::kOffline);
}

void CMainFrame::SetTrayIcon(int id) {
    if (m_tray)
        m_tray->SetIcon(id);
}

void CMainFrame::AnimateTray() {
    if (m_tray)
        m_tray->Animate(ArtId::kTrayFirst, ArtId::kTrayLast, 600);
}

void CMainFrame::OnTrayMenu(QMenu& menu) {
    FillTrayMenu(menu, *m_menus, IsSignedIn(), m_session->Account());
}

void CMainFrame::BringForward() {
    if (isHidden()) {
        showMinimized();
        showNormal();
    } else if (isMinimized()) {
        showNormal();
    }
    raise();
    activateWindow();
}

void CMainFrame::SetMenuBarShown(bool shown) {
    menuBar()->setVisible(shown);
}

}  // namespace quillon
