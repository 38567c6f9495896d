#include "session/Session.h"

#include <algorithm>
#include <climits>
#include <utility>

#include "app/CVer.h"
#include "app/ProgramVersion.h"
#include "app/ServiceConfig.h"
#include "app/VersionCheck.h"
#include "contacts/ContactModel.h"
#include "contacts/SockNsListCommands.h"
#include "conv/Conversation.h"
#include "conv/SwitchboardRouter.h"
#include "desktop/IdleDetector.h"
#include "desktop/IdleSource.h"
#include "ftp/CFileSend.h"
#include "ftp/ReceivedFile.h"
#include "ftp/SOCK_RECV.h"
#include "log/ConversationLog.h"
#include "net/CMsgMail.h"
#include "net/NsPayload.h"
#include "net/PopupItem.h"
#include "net/SOCK_NS.h"
#include "net/WireText.h"
#include "platform/DebugTrace.h"
#include "platform/ForegroundWindow.h"
#include "platform/UserEvent.h"
#include "session/Connectivity.h"
#include "session/FullScreenRule.h"
#include "session/SessionView.h"
#include "settings/RememberedPassword.h"
#include "settings/SettingsStore.h"

namespace quillon {

namespace {

Presence StartStatus() {
    return Settings().IsOn(Key::kSignInHidden) ? Presence::kHidden : Presence::kOnline;
}

}  // namespace

Session::Session(SessionView& view, ContactTreeSink& tree, Options options)
    : m_view(view),
      m_clock(options.clock ? *options.clock : Clock::System()),
      m_foreground(options.foreground),
      m_idleSource(std::move(options.idleSource)) {
    m_ns = std::make_unique<SOCK_NS>(this);
    m_ns->SetClock(m_clock);
    ConfigureSession(*m_ns, ServiceConfig::Read(Settings()));
    m_commands = std::make_unique<SockNsListCommands>(*m_ns);
    m_fileSend = std::make_unique<CFileSend>();
    m_model = std::make_unique<ContactModel>(tree, *m_commands, this, m_clock);
    m_log = std::make_unique<ConversationLog>();
    // Only a signed-in session can ask; a conversation that asks before then
    // asks again when the list is back.
    m_router = std::make_unique<SwitchboardRouter>(
        *m_model, [this] { return IsSignedIn() && m_ns->RequestSwitchboard(); }, m_clock);
    // Every conversation's messages reach the log, whatever window shows them.
    m_router->SetRecorder(m_log.get());
    m_model->SetPresenceObserver(m_router.get());
    m_router->SetFileHost(this);
    // Accepted files are received over MSNFTP into the folder chosen on accepting.
    m_router->SetReceiveStarter([this](CFileTrans& transfer, const QString& cookie,
                                       const QList<TransferCandidate>& candidates) {
        SOCK_RECV::Start(transfer, cookie, m_account, candidates);
    });
    m_router->SetCreatedHandler(
        [this](Conversation& conversation) { m_view.OnConversationCreated(conversation); });
    // Receives cut off when the program last ended abruptly left their part files.
    RemoveUnfinishedReceives(Settings().Get(Key::kFilePath));
    m_timer.start(kTimerMs, this);
}

Session::~Session() {
    m_timer.stop();
    // Their threads post to us: they end first.
    m_idle.reset();
    m_versionCheck.reset();
    // Conversations and transfers go before the file server and the session
    // they report to; tree items before the records they show.
    m_router->Clear();
    m_model->Clear();
    m_ns->SetOwner(nullptr);
    m_ns->Close();
}

ListCommands& Session::Commands() {
    return *m_commands;
}

// ---- sign-in --------------------------------------------------------------

void Session::SetState(ConnState state) {
    if (state == m_connState)
        return;
    m_connState = state;
    m_view.OnStateChanged(state);
}

bool Session::Connect(const QString& account, const QString& password) {
    // The service may have moved since the last try (settings edited).
    ConfigureSession(*m_ns, ServiceConfig::Read(Settings()));
    return m_ns->Connect(account, password);
}

bool Session::ArmAutomaticSignIn() {
    if (Settings().Get(Key::kAutoSignIn) != 1)
        return false;
    const QString account = Settings().Get(Key::kAccount);
    const QString password = RememberedPassword(account);
    if (account.isEmpty() || password.isEmpty())
        return false;
    DebugTraceA("Auto Login...\n");
    m_account = account;
    m_password = password;
    m_status = StartStatus();
    SetState(kWaitRetry);
    // The first attempt goes as soon as the event loop runs, not on the
    // timer's first tick a second later; retries keep the timer's rhythm.
    QMetaObject::invokeMethod(this, &Session::RetrySignIn, Qt::QueuedConnection);
    return true;
}

void Session::RetrySignIn() {
    if (m_connState != kWaitRetry || m_account.isEmpty() || m_password.isEmpty())
        return;
    if (!CanReach(ServiceConfig::Read(Settings()).dispatchHost))
        return;
    DebugTraceA("Retry Login\n");
    m_view.OnRetrying();
    if (Connect(m_account, m_password))
        SetState(kRetrying);
}

void Session::StartSignIn(const QString& account, const QString& password) {
    m_account = account;
    m_password = password;
    if (m_connState != kRetrying)
        m_status = StartStatus();
    else
        DebugTrace(QStringLiteral("Use last stat : %1\n").arg(PresenceToWire(m_status)));
    if (!Connect(m_account, m_password)) {
        PostUserEvent(this, kReset);
        return;
    }
    SetState(kSigningIn);
}

void Session::CancelSignIn() {
    m_ns->Close();
    SetState(kSignedOut);
}

void Session::SignOut() {
    m_endConversations = true;
    m_ns->SignOut();
    SetState(kSignedOut);
    PostUserEvent(this, kReset);
}

void Session::Close() {
    m_endConversations = true;
    m_ns->SignOut();
    SetState(kSignedOut);
    Reset();
}

bool Session::SetStatus(Presence status) {
    return m_ns->SetStatus(status);
}

bool Session::SetFriendlyName(const QString& name) {
    return m_ns->SetFriendlyName(name);
}

void Session::OnSignedIn(const QString& friendlyName) {
    m_ownName = DecodeSpaces(friendlyName);
    // The model reads the names unless NAME_TYPE turns them off, but learns
    // the account either way: a name given from now on is saved at once.
    m_model->LoadCustomNames(m_account);
    m_log->SetAccount(m_account);
    // Conversations kept from a lost connection speak for the account they
    // began with; another account's sign-in ends them.
    if (!m_router->OwnAccount().isEmpty() &&
        m_router->OwnAccount().compare(m_account, Qt::CaseInsensitive) != 0)
        EndConversations();
    m_router->SetOwnIdentity(m_account, m_ownName);
    m_view.OnSignedIn(m_account, m_ownName);
    SetState(kSignedIn);
    UpdateIdleDetector();
    m_model->MarkPresenceTick();
}

void Session::OnListComplete() {
    m_view.OnListShown(m_status);
    // The status went out before this: conversations whose texts waited for
    // the session ask for their switchboards now.
    m_router->OnServiceBack();
    // A check still running from an earlier sign-in is cancelled first.
    m_versionCheck.reset();
    m_versionCheck = VersionCheck::StartConfigured(this, Settings());
}

void Session::OnAuthFailed(int reason) {
    DebugTraceA("Auth fail\n");
    m_ns->Close();
    // A service that could not be reached during an automatic retry is a
    // connection problem: keep retrying as for a lost connection.
    if (reason == SOCK_NS::kAuthUnreachable && m_connState == kRetrying) {
        Reset(true);
        SetState(kWaitRetry);
        return;
    }
    SetState(kSignedOut);
    PostUserEvent(this, kReset);
    m_view.OnSignInRefused(reason == SOCK_NS::kAuthUnreachable
                               ? SessionView::RefusalReason::kUnreachable
                               : SessionView::RefusalReason::kWrongPassword);
}

void Session::OnProxyFailed(ProxyFailure failure) {
    DebugTraceA("Proxy fail\n");
    m_ns->Close();
    // A proxy out of reach may come back as a network does; one that refuses
    // us will not until the settings change.
    if (failure == ProxyFailure::Unreachable && m_connState == kRetrying) {
        Reset();
        SetState(kWaitRetry);
        return;
    }
    SetState(kSignedOut);
    PostUserEvent(this, kReset);
    using Reason = SessionView::RefusalReason;
    m_view.OnSignInRefused(failure == ProxyFailure::Unreachable   ? Reason::kProxyUnreachable
                           : failure == ProxyFailure::Credentials ? Reason::kProxyCredentials
                           : failure == ProxyFailure::Unusable    ? Reason::kProxyUnusable
                                                                  : Reason::kProxyRefused);
}

void Session::OnServerSignOut(const QString& reason) {
    m_ns->Close();
    SetState(kSignedOut);
    PostUserEvent(this, kReset);
    if (reason == QLatin1String("OTH"))
        m_view.OnSignedOut(SessionView::SignOutReason::kSignedInElsewhere);
    else if (reason == QLatin1String("SSD"))
        m_view.OnSignedOut(SessionView::SignOutReason::kServerShutdown);
    else
        m_view.OnSignedOut(SessionView::SignOutReason::kOther);
}

void Session::Reset(bool lostConnection) {
    // Only the user's own sign-out (or exit) ends the conversations. Any
    // other reset keeps them with their windows, history, drafts and texts:
    // a switchboard still up goes on, and texts that wait go out on a new one
    // once the session is back.
    if (std::exchange(m_endConversations, false))
        EndConversations();
    else
        m_router->OnServiceLost();
    m_view.OnReset();
    if (Settings().IsOn(Key::kLogInit) && !lostConnection)
        m_log->Clear();
    m_mailNotices.clear();
    // Names first: clearing the model forgets them.
    m_model->SaveCustomNames(m_account);
    m_model->Clear();
    // The status stays: a retry after a lost connection signs in with it.
    m_autoBusy = false;
    m_idle.reset();
    m_versionCheck.reset();
}

void Session::EndConversations() {
    // The windows go first: they show the conversations cleared below.
    m_view.OnConversationsEnded();
    m_router->Clear();
}

void Session::UpdateIdleDetector() {
    if (!IsSignedIn() || !Settings().IsOn(Key::kAway)) {
        m_idle.reset();
        return;
    }
    if (!m_idle)
        m_idle = m_idleSource ? std::make_unique<IdleDetector>(this, m_idleSource())
                              : IdleDetector::Create(this);
    // Minutes in the settings; kept where seconds still fit an int.
    const int minutes = std::clamp(Settings().Get(Key::kAwayTime), 0, INT_MAX / 60);
    m_idle->Start(minutes * 60);
}

void Session::OnTimer() {
    if (m_sleep.Woke())
        OnWake();
    if (m_connState == kWaitRetry) {
        RetrySignIn();
        return;
    }
    // A server that stopped answering has lost the connection as surely as
    // one that closed it: the lost connection's retry takes over.
    if (m_connState == kSigningIn || m_connState == kRetrying) {
        m_ns->CheckAnswer();
        return;
    }
    if (m_connState != kSignedIn || m_ns->CheckAnswer())
        return;
    if (m_foreground) {
        if (const auto active = m_foreground->Active()) {
            const auto screenSize = m_foreground->ScreenSize();
            const bool fullScreen =
                screenSize && IsFullScreenWindow(active->title, active->rect, *screenSize);
            const auto ask =
                AutoBusyStep(m_status, fullScreen, Settings().IsOn(Key::kAutoBusy), m_autoBusy);
            if (ask)
                m_ns->SetStatus(*ask);
        }
    }
    if (m_clock.Now() - m_model->LastPresenceTick() > kKeepAliveMs)
        KeepAlive();
}

void Session::KeepAlive() {
    m_model->MarkPresenceTick();
    // A PNG that cannot even be written will get no QNG either.
    if (!m_ns->Ping())
        m_ns->DropConnection("the keep-alive could not be sent");
}

void Session::OnWake() {
    DebugTraceA("Woke from sleep\n");
    if (m_connState == kSignedIn) {
        // The connection rarely outlives a sleep; the answer to a PNG tells.
        KeepAlive();
    } else if (m_connState == kSigningIn || m_connState == kRetrying) {
        // The server has most likely given up on an attempt this old.
        m_ns->DropConnection("sign-in interrupted by a sleep");
    }
}

void Session::OnIdle(bool away) {
    // Only the statuses the rule set itself are changed back.
    if (away && m_status == Presence::kOnline)
        m_ns->SetStatus(Presence::kIdle);
    else if (!away && m_status == Presence::kIdle)
        m_ns->SetStatus(Presence::kOnline);
}

// ---- notices ----------------------------------------------------------------

void Session::OnVersionReply(const QString& reply) {
    DebugTrace(reply + QLatin1Char('\n'));
    // A reply that comes after the sign-out has no list to stand above.
    if (!IsSignedIn())
        return;
    if (const auto found = ParseVersionReply(reply, ProgramVersion()))
        m_view.ShowNotice(std::make_unique<CVer>(found->version, found->url, this));
}

void Session::RemoveMailNotices() {
    for (const MailNotice& shown : m_mailNotices)
        m_view.RemoveNotice(shown.notice);
    m_mailNotices.clear();
}

void Session::OnMail(EventCode code, UserEvent& event) {
    if (code == kMailActivity) {
        RemoveMailNotices();
        return;
    }
    std::unique_ptr<CMsgMail> mail = event.takeObject<CMsgMail>();
    if (!mail)
        return;
    if (code == kMailInitial) {
        const QString text = QStringLiteral("읽지 않은 메일 %1 통").arg(mail->Count());
        mail->SetSender(text);
        auto popup = std::make_unique<PopupItem>(text, mail->Url());
        m_mailNotices.push_back({mail.get(), mail->Count()});
        m_view.ShowNotice(std::move(mail));
        m_view.ShowPopup(std::move(popup));
        return;
    }
    // New mail adds to what the notices counted before.
    int count = mail->Count();
    for (const MailNotice& shown : m_mailNotices)
        count += shown.count;
    RemoveMailNotices();
    auto popup = std::make_unique<PopupItem>(
        QStringLiteral("메일이 도착했습니다.\n\n%1").arg(mail->Sender()), mail->Url());
    if (count > 1) {
        auto notice = std::make_unique<CMsgMail>(
            count, QStringLiteral("새로 도착한 메일 %1 통").arg(count), mail->Url());
        m_mailNotices.push_back({notice.get(), count});
        m_view.ShowNotice(std::move(notice));
    }
    m_view.ShowPopup(std::move(popup));
}

// ---- events -----------------------------------------------------------------

void Session::customEvent(QEvent* event) {
    if (UserEvent* e = AsUserEvent(event))
        OnUserEvent(*e);
}

void Session::timerEvent(QTimerEvent* event) {
    if (event->timerId() == m_timer.timerId())
        OnTimer();
    else
        QObject::timerEvent(event);
}

bool Session::OnUserEvent(UserEvent& event) {
    m_inModelEvent = true;
    const bool applied = m_model->ApplySessionEvent(event.code(), event.text());
    m_inModelEvent = false;
    if (applied)
        return true;
    if (m_fileSend->OnUserEvent(event))
        return true;
    return OnServerEvent(event) || OnOwnEvent(event);
}

bool Session::OnServerEvent(UserEvent& event) {
    const QString text = event.text();
    switch (event.code()) {
        case EV("CHG"):
            // A status this program does not know changes nothing.
            if (const auto status = PresenceFromWire(text)) {
                m_status = *status;
                m_view.OnOwnStatus(m_status);
            }
            return true;
        case EV("REA"):
            m_ownName = DecodeSpaces(text);
            m_router->SetOwnIdentity(m_account, m_ownName);
            m_view.OnOwnName(m_ownName);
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
            event.setResult(QVariant::fromValue(m_status));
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
            Reset(true);
            SetState(kWaitRetry);
            return true;
        case kAttemptEnded:
            if (m_connState == kRetrying)
                SetState(kWaitRetry);
            return true;
        case SOCK_NS::kAuthFailed:
            OnAuthFailed(event.data().toInt());
            return true;
        case SOCK_NS::kProxyFailed:
            OnProxyFailed(ProxyFailure(event.data().toInt()));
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

bool Session::OnOwnEvent(UserEvent& event) {
    switch (event.code()) {
        case VersionCheck::kReply:
            OnVersionReply(event.text());
            return true;
        case ContactModel::kAddNotice:
            if (auto notice = event.takeObject<CMsgWnd>())
                m_view.ShowNotice(std::move(notice));
            return true;
        case CMsgWnd::kRemoveNotice: {
            const auto* notice = event.data().value<CMsgWnd*>();
            std::erase_if(m_mailNotices,
                          [notice](const MailNotice& shown) { return shown.notice == notice; });
            m_view.RemoveNotice(notice);
            return true;
        }
        case ContactModel::kAlarm:
            if (auto popup = event.takeObject<PopupItem>())
                m_view.ShowPopup(std::move(popup));
            return true;
        case ContactModel::kCall:
            // One sent while a presence change is applied is a booked call.
            if (!event.text().isEmpty())
                m_view.ShowConversation(event.text(), m_inModelEvent);
            return true;
        case Conversation::kCustomNameQuery:
            event.setResult(m_model->LookUpCustomName(event.text()));
            return true;
        case Conversation::kReceiveFolder:
            event.setResult(m_view.AskReceiveFolder().value_or(QString()));
            return true;
        case Conversation::kRoom:
            m_ns->RequestSwitchboard();
            return true;
        case EV("AWAY"):
            OnIdle(event.data().toInt() != 0);
            return true;
        case kReset:
            Reset();
            return true;
        default:
            return false;
    }
}

}  // namespace quillon
