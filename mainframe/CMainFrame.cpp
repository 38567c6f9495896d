#include "mainframe/CMainFrame.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QMenuBar>
#include <QScreen>
#include <QSystemTrayIcon>
#include <algorithm>
#include <climits>

#include "app/CVer.h"
#include "app/ProgramVersion.h"
#include "app/ServiceConfig.h"
#include "app/VersionCheck.h"
#include "app/gui/CSignInForm.h"
#include "app/gui/DialogSeam.h"
#include "chat/ChatWindowList.h"
#include "contacts/ContactModel.h"
#include "contacts/SockNsListCommands.h"
#include "contacts/StatusLabel.h"
#include "contacts/gui/CContactTree.h"
#include "conv/SwitchboardRouter.h"
#include "desktop/IdleDetector.h"
#include "desktop/IdleSource.h"
#include "desktop/gui/CTrayIcon.h"
#include "desktop/gui/CTrayNoticeItem.h"
#include "desktop/gui/CTrayWndList.h"
#include "ftp/CFileSend.h"
#include "ftp/SOCK_RECV.h"
#include "log/ConversationLog.h"
#include "log/gui/CLogFrame.h"
#include "mainframe/CHeaderPanel.h"
#include "mainframe/CNoticeView.h"
#include "mainframe/CommandIds.h"
#include "mainframe/MainMenus.h"
#include "mainframe/TrayMenu.h"
#include "net/CMsgMail.h"
#include "net/NsPayload.h"
#include "net/PopupItem.h"
#include "net/SOCK_NS.h"
#include "net/WireText.h"
#include "platform/DebugTrace.h"
#include "platform/ForegroundWindow.h"
#include "platform/UserEvent.h"
#include "resources/Art.h"
#include "session/Connectivity.h"
#include "session/FullScreenRule.h"
#include "settings/PasswordScramble.h"
#include "settings/SettingsStore.h"

namespace quillon {

namespace {

const QString kConfig = QStringLiteral("CONFIG");
const QString kWindow = QStringLiteral("WINDOW");
const QString kLogin = QStringLiteral("LOGIN");
const QString kTitle = QStringLiteral("quillon");

constexpr quint64 kKeepAliveMs = 300000;

// Events of the main window's own table.
enum : EventCode {
    kVersionReply = 10,
    kAddNotice = 11,
    kRemoveNotice = 12,
    kGroupExpanded = 13,
    kStartSignIn = 110,
    kCancelSignIn = 111,
    kSignOut = 112,
    kSignInDone = 113,
    kReset = 114,
    kCustomName = 120,
};

int ConfigInt(const char* key, int defaultValue) {
    return Settings().GetInt(kConfig, QLatin1String(key), defaultValue);
}

QString StartStatus() {
    return Settings().GetInt(kLogin, QStringLiteral("LOGIN_HIDE"), 0) != 0 ? QStringLiteral("HDN")
                                                                           : QStringLiteral("NLN");
}

}  // namespace

CMainFrame::CMainFrame(Options options)
    : m_clock(options.clock ? *options.clock : Clock::System()),
      m_foreground(std::move(options.foreground)),
      m_hasArguments(options.hasArguments) {
    // 1. Where settings live is asked once, on the very first start.
    if (Settings().CheckStore() < 0) {
        const auto answer = AskUser(
            this,
            {kTitle,
             QStringLiteral("환경설정을 레지스트리에 저장하시겠습니까?\n\nYes(Registry), No(ini)"),
             QMessageBox::Yes | QMessageBox::No, QMessageBox::Question});
        // On Yes the per-user store comes into being with the first write.
        if (answer == QMessageBox::No)
            Settings().CreateIniFile();
    }

    m_session = std::make_unique<SOCK_NS>(this);
    ConfigureSession(*m_session, ServiceConfig::Read(Settings()));
    m_commands = std::make_unique<SockNsListCommands>(*m_session);
    m_fileSend = std::make_unique<CFileSend>();
    m_idleSource = std::move(options.idleSource);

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

    m_model = std::make_unique<ContactModel>(*m_tree, *m_commands, this, m_clock);
    m_conversationLog = std::make_unique<ConversationLog>();
    m_router = std::make_unique<SwitchboardRouter>(
        *m_model, [this] { return m_session->RequestSwitchboard(); }, m_clock);
    m_router->SetRecorder(m_conversationLog.get());
    m_model->SetPresenceObserver(m_router.get());
    m_router->SetFileHost(this);
    // Accepted files are received into FILE_PATH over MSNFTP.
    m_router->SetReceiveStarter([this](CFileTrans& transfer, const QString& cookie,
                                       const QList<TransferCandidate>& candidates) {
        SOCK_RECV::Start(transfer, cookie, m_account, candidates);
    });
    // Every conversation gets its window, hidden until a call or a message.
    m_chats = std::make_unique<ChatWindowList>(this, *m_router, *m_model, m_clock);
    m_chats->SetCommandForwarder([this](int command) { OnCommand(command); });
    m_router->SetCreatedHandler(
        [this](Conversation& conversation) { m_chats->Create(conversation); });

    m_menus = std::make_unique<MainMenus>(
        [this](int command) { OnCommand(command); },
        [this](int command, QAction& action) { UpdateCommandUi(command, action); });
    m_menus->Fill(*menuBar());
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

    // 6. The log window, hidden until asked for.
    m_log = std::make_unique<CLogFrame>(*m_conversationLog);

    // 7. The one-second timer.
    m_timer.start(1000, this);
    m_autoBusy = false;

    // 8. Automatic sign-in with the remembered account.
    if (ConfigInt("NOTI_LOGIN_AUTO", 0) == 1) {
        const QString account = Settings().GetString(kLogin, QStringLiteral("LOGIN_UID"));
        const QString stored = Settings().GetString(kLogin, QStringLiteral("LOGIN_PWD"));
        // Scrambled on another machine, the text no longer starts with the
        // account: no password then, rather than signing in with garbage.
        const QString plain = stored.isEmpty() ? QString() : UnscramblePassword(stored);
        const QString password =
            !account.isEmpty() && plain.startsWith(account) ? plain.mid(account.size()) : QString();
        if (!account.isEmpty() && !password.isEmpty() && !m_hasArguments) {
            DebugTraceA("Auto Login...\n");
            m_account = account;
            m_password = password;
            m_connState = kWaitRetry;
            m_status = StartStatus();
        }
    }

    // Placement, then 9: inside the work area.
    const QRect work = screen() ? screen()->availableGeometry() : QRect(0, 0, 1024, 768);
    m_placing = true;
    resize(Settings().GetInt(kWindow, QStringLiteral("MAIN_CX"), 200),
           Settings().GetInt(kWindow, QStringLiteral("MAIN_CY"), 300));
    move(Settings().GetInt(kWindow, QStringLiteral("MAIN_X"), work.width() - 200),
         Settings().GetInt(kWindow, QStringLiteral("MAIN_Y"), work.height() - 300));
    setWindowFlag(Qt::WindowStaysOnTopHint,
                  Settings().GetInt(kWindow, QStringLiteral("MAIN_TOPMOST"), 0) != 0);
    PlaceOnScreen();
    m_placing = false;
    LayOut();
}

CMainFrame::~CMainFrame() {
    m_timer.stop();
    // Their threads post to us: they end first.
    m_idle.reset();
    m_versionCheck.reset();
    // Conversations and transfers go before the file server and the session
    // they report to; tree items before the records they show.
    m_chats.reset();
    m_router->Clear();
    m_model->Clear();
    m_session->SetOwner(nullptr);
    m_session->Close();
}

// ---- events ---------------------------------------------------------------

void CMainFrame::customEvent(QEvent* event) {
    if (UserEvent* e = AsUserEvent(event))
        OnUserEvent(*e);
}

void CMainFrame::OnUserEvent(UserEvent& event) {
    m_inModelEvent = true;
    const bool applied = m_model->ApplySessionEvent(event.code(), event.text());
    m_inModelEvent = false;
    if (applied)
        return;
    if (m_fileSend->OnUserEvent(event))
        return;
    if (OnSessionEvent(event))
        return;
    if (m_chats->OnEvent(event))
        return;
    OnOwnEvent(event);
}

bool CMainFrame::OnSessionEvent(UserEvent& event) {
    const QString text = event.text();
    switch (event.code()) {
        case EV("CHG"):
            SetOwnStatus(text);
            return true;
        case EV("REA"):
            m_ownName = DecodeSpaces(text);
            m_header->SetName(m_ownName);
            m_router->SetOwnIdentity(m_account, m_ownName);
            return true;
        case EV("XFR"):
            m_router->OnReferral(text);
            m_model->MarkPresenceTick();
            return true;
        case EV("RNG"):
            m_router->OnInvitation(text);
            m_model->MarkPresenceTick();
            return true;
        case EV("OUT"):
            OnServerSignOut(text);
            return true;
        case EV("800"):
        case EV("913"):
            m_router->OnSwitchboardRefused(event.code(), text);
            return true;
        case EV("STAT"):
            event.setResult(m_status);
            return true;
        case SOCK_NS::kSignedIn:
            OnSignedIn(text);
            return true;
        case SOCK_NS::kListComplete:
            OnListComplete();
            return true;
        case SOCK_NS::kConnectionLost:
            if (m_connState == kSignedOut)
                return true;  // a late report of a session already closed
            SendUserEvent(this, kReset);
            m_connState = kWaitRetry;
            return true;
        case 102:
            SetTrayIcon(ArtId::kOffline);
            if (m_connState == kRetrying)
                m_connState = kWaitRetry;
            return true;
        case SOCK_NS::kAuthFailed:
            OnAuthFailed(event.data().toInt());
            return true;
        case kMailInitial:
        case kMailActivity:
        case kMailNew:
            OnMail(event.code(), event);
            return true;
        default:
            return false;
    }
}

bool CMainFrame::OnOwnEvent(UserEvent& event) {
    switch (event.code()) {
        case kVersionReply:
            OnVersionReply(event.text());
            return true;
        case kAddNotice:
            if (auto notice = event.takeObject<CMsgWnd>())
                AddNotice(std::move(notice));
            return true;
        case kRemoveNotice:
            RemoveNotice(event.data().value<CMsgWnd*>());
            return true;
        case kGroupExpanded:
            OnGroupExpandChanged(event.text());
            return true;
        case kStartSignIn:
            StartSignIn();
            return true;
        case kCancelSignIn:
            CancelSignIn();
            return true;
        case kSignOut:
            SignOut();
            return true;
        case kReset:
            ResetSession();
            return true;
        case kCustomName:
            event.setResult(m_model->LookUpCustomName(event.text()));
            return true;
        case Conversation::kReceiveFolder:
            event.setResult(ReceiveFolder());
            return true;
        case EV("CALL"):
            // One sent while a presence change is applied is a booked call.
            if (!event.text().isEmpty())
                m_chats->Call(event.text(), m_inModelEvent);
            return true;
        case EV("ROOM"):
            m_session->RequestSwitchboard();
            return true;
        case EV("ALRM"):
            if (auto popup = event.takeObject<PopupItem>())
                m_popups->Show(std::make_unique<CTrayNoticeItem>(std::move(popup)));
            return true;
        case EV("TRAY"):
            CreateTray();
            return true;
        case EV("AWAY"):
            if (event.data().toInt() != 0 && m_status.startsWith(QLatin1String("NLN")))
                m_session->SetStatus(QStringLiteral("IDL"));
            else if (event.data().toInt() == 0 && m_status.startsWith(QLatin1String("IDL")))
                m_session->SetStatus(QStringLiteral("NLN"));
            return true;
        case EV("EXIT"):
            Exit();
            return true;
        default:
            return false;
    }
}

// ---- sign-in --------------------------------------------------------------

bool CMainFrame::ConnectSession(const QString& account, const QString& password) {
    // The service may have moved since the last try (settings edited).
    ConfigureSession(*m_session, ServiceConfig::Read(Settings()));
    return m_session->Connect(account, password);
}

void CMainFrame::StartSignIn() {
    m_account = m_signIn->Account();
    m_password = m_signIn->Password();
    if (m_connState != kRetrying)
        m_status = StartStatus();
    else
        DebugTrace(QStringLiteral("Use last stat : %1\n").arg(m_status));
    if (!ConnectSession(m_account, m_password)) {
        PostUserEvent(this, kReset);
        return;
    }
    m_connState = kSigningIn;
    AnimateTray();
}

void CMainFrame::CancelSignIn() {
    m_session->Close();
    m_connState = kSignedOut;
    setWindowIcon(ArtIcon(ArtId::kOffline));
    SetTrayIcon(ArtId::kOffline);
}

void CMainFrame::SignOut() {
    m_session->Close();
    m_connState = kSignedOut;
    PostUserEvent(this, kReset);
}

void CMainFrame::OnSignedIn(const QString& friendlyName) {
    m_ownName = DecodeSpaces(friendlyName);
    SetMenuBarShown(Settings().GetInt(kWindow, QStringLiteral("MAIN_MENU"), 1) != 0);
    setWindowIcon(ArtIcon(ArtId::kOnline));
    SetTrayIcon(ArtId::kOnline);
    if (ConfigInt("NAME_TYPE", 1) != 0)
        m_model->LoadCustomNames(m_account);
    m_router->SetOwnIdentity(m_account, m_ownName);
    m_conversationLog->SetAccount(m_account);
    m_header->SetName(m_ownName);
    SendUserEvent(m_signIn, kSignInDone);
    m_connState = kSignedIn;
    if (m_tray)
        m_tray->SetTip(m_account);
    UpdateIdleDetector();
    m_model->MarkPresenceTick();
}

void CMainFrame::OnListComplete() {
    m_header->show();
    m_tree->show();
    m_signIn->hide();
    setWindowIcon(ArtIcon(StatusIcon(m_status)));
    SetTrayIcon(StatusIcon(m_status));
    LayOut();
    m_tree->setFocus();
    // A check still running from an earlier sign-in is cancelled first.
    m_versionCheck.reset();
    m_versionCheck = VersionCheck::StartConfigured(this, Settings());
}

void CMainFrame::OnVersionReply(const QString& reply) {
    DebugTrace(reply + QLatin1Char('\n'));
    // A reply that comes after the sign-out has no list to stand above.
    if (!IsSignedIn())
        return;
    if (const auto found = ParseVersionReply(reply, ProgramVersion()))
        PostUserEvent(this, kAddNotice, std::make_unique<CVer>(found->version, found->url, this));
}

void CMainFrame::OnAuthFailed(int reason) {
    DebugTraceA("Auth fail\n");
    // A service that could not be reached during an automatic retry is a
    // connection problem: keep retrying as for a lost connection.
    if (reason == SOCK_NS::kAuthUnreachable && m_connState == kRetrying) {
        m_session->Close();
        SendUserEvent(this, kReset);
        m_connState = kWaitRetry;
        return;
    }
    m_session->Close();
    m_connState = kSignedOut;
    PostUserEvent(this, kReset);
    m_signIn->ShowMessage(reason == SOCK_NS::kAuthUnreachable
                              ? QStringLiteral("로그인 서버에 연결할 수 없습니다.")
                              : QStringLiteral("아이디 또는 비밀번호가 올바르지 않습니다."));
}

void CMainFrame::OnServerSignOut(const QString& reason) {
    m_session->Close();
    m_connState = kSignedOut;
    PostUserEvent(this, kReset);
    if (reason == QLatin1String("OTH"))
        m_signIn->ShowMessage(
            QStringLiteral("다른 곳에서 같은 아이디로 로그인하여 연결이 끊겼습니다."));
    else if (reason == QLatin1String("SSD"))
        m_signIn->ShowMessage(QStringLiteral("서버 점검으로 연결이 끊겼습니다."));
    else
        m_signIn->ShowMessage(QStringLiteral("서버가 연결을 끊었습니다."));
}

void CMainFrame::ResetSession() {
    SetMenuBarShown(true);
    setWindowIcon(ArtIcon(ArtId::kOffline));
    SendUserEvent(m_signIn, kSignOut);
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
    m_chats->CloseAll();
    m_router->Clear();
    if (m_log) {
        if (ConfigInt("LOG_INIT", 1) != 0)
            SendUserEvent(m_log.get(), CLogFrame::kClear);
        m_log->hide();
    }
    // Names first: clearing the model forgets them.
    m_model->SaveCustomNames(m_account);
    m_model->Clear();
    // The status stays: a retry after a lost connection signs in with it.
    m_autoBusy = false;
    m_idle.reset();
    m_versionCheck.reset();
    LayOut();
}

void CMainFrame::UpdateIdleDetector() {
    if (!IsSignedIn() || ConfigInt("AWAY", 1) == 0) {
        m_idle.reset();
        return;
    }
    if (!m_idle)
        m_idle = m_idleSource ? std::make_unique<IdleDetector>(this, m_idleSource())
                              : IdleDetector::Create(this);
    // Minutes in the settings; kept where seconds still fit an int.
    const int minutes = std::clamp(ConfigInt("AWAY_TIME", 10), 0, INT_MAX / 60);
    m_idle->Start(minutes * 60);
}

void CMainFrame::Exit() {
    m_exiting = true;
    hide();
    m_session->Close();
    m_connState = kSignedOut;
    SendUserEvent(this, kReset);
    m_log.reset();
    m_tray.reset();
    close();
    // exit() rather than quit(): quit() would first ask every window to close.
    QCoreApplication::exit(0);
}

void CMainFrame::OnTimer() {
    if (m_connState == kWaitRetry) {
        if (m_account.isEmpty() || m_password.isEmpty())
            return;
        if (!CanReach(ServiceConfig::Read(Settings()).dispatchHost))
            return;
        DebugTraceA("Retry Login\n");
        SendUserEvent(m_signIn, kStartSignIn);
        if (ConnectSession(m_account, m_password)) {
            m_connState = kRetrying;
            AnimateTray();
        }
        return;
    }
    if (m_connState != kSignedIn)
        return;
    if (m_foreground) {
        bool fullScreen = false;
        if (const auto active = m_foreground->Active()) {
            const auto screenSize = m_foreground->ScreenSize();
            fullScreen = screenSize && IsFullScreenWindow(active->title, active->rect, *screenSize);
            const QString ask =
                AutoBusyStep(m_status, fullScreen, ConfigInt("AUTO_BUSY", 1) != 0, m_autoBusy);
            if (!ask.isEmpty())
                m_session->SetStatus(ask);
        }
    }
    if (m_clock.Now() - m_model->LastPresenceTick() > kKeepAliveMs) {
        m_model->MarkPresenceTick();
        m_session->Ping();
    }
}

void CMainFrame::timerEvent(QTimerEvent* event) {
    if (event->timerId() == m_timer.timerId())
        OnTimer();
    else
        QMainWindow::timerEvent(event);
}

// ---- status, notices, mail -----------------------------------------------

void CMainFrame::SetOwnStatus(const QString& status) {
    m_status = status;
    m_header->SetStatus(status);
    m_header->SetIcon(ArtPixmap(StatusIcon(status), 16));
    setWindowIcon(ArtIcon(StatusIcon(status)));
    SetTrayIcon(StatusIcon(status));
}

void CMainFrame::AddNotice(std::unique_ptr<CMsgWnd> notice) {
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

void CMainFrame::RemoveNoticesOfClass(const QString& className) {
    for (auto it = m_notices.begin(); it != m_notices.end();) {
        if ((*it)->Notice().ClassName() == className) {
            (*it)->hide();
            (*it)->deleteLater();
            it = m_notices.erase(it);
        } else {
            ++it;
        }
    }
    LayOut();
}

void CMainFrame::OnMail(EventCode code, UserEvent& event) {
    if (code == kMailActivity) {
        RemoveNoticesOfClass(QStringLiteral("CMsgMail"));
        return;
    }
    std::unique_ptr<CMsgMail> mail = event.takeObject<CMsgMail>();
    if (!mail)
        return;
    if (code == kMailInitial) {
        const QString text = QStringLiteral("읽지 않은 메일 %1 통").arg(mail->Count());
        mail->SetSender(text);
        PostUserEvent(this, EV("ALRM"), std::make_unique<PopupItem>(text, mail->Url()));
        AddNotice(std::move(mail));
        return;
    }
    // New mail adds to what the notice counted before.
    int count = mail->Count();
    for (CNoticeView* view : m_notices)
        if (auto* old = dynamic_cast<const CMsgMail*>(&view->Notice()))
            count += old->Count();
    RemoveNoticesOfClass(QStringLiteral("CMsgMail"));
    PostUserEvent(
        this, EV("ALRM"),
        std::make_unique<PopupItem>(
            QStringLiteral("메일이 도착했습니다.\n\n%1").arg(mail->Sender()), mail->Url()));
    if (count > 1)
        AddNotice(std::make_unique<CMsgMail>(
            count, QStringLiteral("새로 도착한 메일 %1 통").arg(count), mail->Url()));
}

QString CMainFrame::ReceiveFolder() {
    const QString folder = Settings().GetString(kConfig, QStringLiteral("FILE_PATH"));
    if (!folder.isEmpty() && QDir(folder).exists())
        return folder;
    const auto chosen = ChooseFolder(this, QStringLiteral("받은 파일 저장 폴더"), folder);
    if (!chosen)
        return {};
    Settings().SetString(kConfig, QStringLiteral("FILE_PATH"), *chosen);
    return *chosen;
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

void CMainFrame::PlaceOnScreen() {
    QScreen* current = screen();
    if (!current)
        return;
    const QRect work = current->availableGeometry();
    QRect frame = frameGeometry();
    if (work.contains(frame))
        return;
    frame.setWidth(qMin(frame.width(), work.width()));
    frame.setHeight(qMin(frame.height(), work.height()));
    frame.moveLeft(qBound(work.left(), frame.left(), work.right() - frame.width() + 1));
    frame.moveTop(qBound(work.top(), frame.top(), work.bottom() - frame.height() + 1));
    move(frame.topLeft());
}

void CMainFrame::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    if (m_placing || !isVisible())
        return;
    Settings().SetInt(kWindow, QStringLiteral("MAIN_X"), x());
    Settings().SetInt(kWindow, QStringLiteral("MAIN_Y"), y());
}

void CMainFrame::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    LayOut();
    if (m_placing || !isVisible() || isMinimized() || isMaximized())
        return;
    Settings().SetInt(kWindow, QStringLiteral("MAIN_CX"), width());
    Settings().SetInt(kWindow, QStringLiteral("MAIN_CY"), height());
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
    m_tray->SetTip(IsSignedIn() ? m_account : kTitle);
    if (animating)
        AnimateTray();
    else
        SetTrayIcon(IsSignedIn() ? StatusIcon(m_status) : ArtId::kOffline);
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
    FillTrayMenu(menu, *m_menus, IsSignedIn(), m_account);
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
