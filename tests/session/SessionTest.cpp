#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <algorithm>
#include <csignal>
#include <memory>
#include <optional>
#include <vector>

#include "conv/Conversation.h"
#include "desktop/IdleSource.h"
#include "net/CMsgWnd.h"
#include "net/PopupItem.h"
#include "net/SOCK_NS.h"
#include "session/Session.h"
#include "session/SessionView.h"
#include "settings/PasswordScramble.h"
#include "settings/SettingsStore.h"
#include "tests/conv/SignedInClient.h"
#include "tests/net/PresencePrint.h"
#include "tests/support/ManualClock.h"
#include "tests/support/TestUtil.h"
#include "tests/support/TraceCapture.h"

namespace quillon::test {
namespace {

constexpr quint64 kBound = SOCK_NS::kAnswerBoundMs;

// Stops the devserver where it stands until resumed: the system still takes
// connections and bytes for it, but it answers nothing.
class Frozen {
  public:
    explicit Frozen(DevServerProcess& server) : m_pid(server.process().processId()) {
        ::kill(m_pid, SIGSTOP);
        EXPECT_TRUE(WaitUntil([&] { return State() == 'T'; }));
    }
    ~Frozen() { Resume(); }
    Frozen(const Frozen&) = delete;
    Frozen& operator=(const Frozen&) = delete;

    void Resume() {
        if (m_pid > 0)
            ::kill(m_pid, SIGCONT);
        m_pid = 0;
    }

  private:
    // The process state letter of /proc/PID/stat, after the name in parentheses.
    char State() const {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(m_pid));
        if (!stat.open(QIODevice::ReadOnly))
            return 0;
        const QByteArray text = stat.readAll();
        const qsizetype close = text.lastIndexOf(')');
        return close >= 0 && close + 2 < text.size() ? text[close + 2] : 0;
    }

    qint64 m_pid;
};

// Whatever the session asks its window to show, kept for the test to read.
class RecordingSessionView final : public SessionView {
  public:
    void OnStateChanged(Session::ConnState state) override { states.push_back(state); }
    void OnRetrying() override { ++retries; }
    void OnSignedIn(const QString& account, const QString& name) override {
        signedInAs = account;
        ownName = name;
    }
    void OnListShown(Presence status) override { listShownWith = status; }
    void OnSignInRefused(RefusalReason reason) override { refused = reason; }
    void OnSignedOut(SignOutReason reason) override { signedOut = reason; }
    void OnOwnStatus(Presence status) override { ownStatus = status; }
    void OnOwnName(const QString& name) override { ownName = name; }
    void OnReset() override {
        ++resets;
        notices.clear();
    }
    void OnConversationsEnded() override { ++conversationsEnded; }
    void ShowNotice(std::unique_ptr<CMsgWnd> notice) override {
        notices.push_back(std::move(notice));
    }
    void RemoveNotice(const CMsgWnd* notice) override {
        std::erase_if(notices, [notice](const auto& shown) { return shown.get() == notice; });
    }
    void ShowPopup(std::unique_ptr<PopupItem> popup) override { popups << popup->Text(); }
    void OnConversationCreated(Conversation&) override {}
    void ShowConversation(const QString&, bool) override {}
    std::optional<QString> AskReceiveFolder() override {
        ++folderQuestions;
        return folderAnswer;
    }

    QStringList NoticeTexts() const {
        QStringList texts;
        for (const auto& notice : notices)
            texts << notice->Text();
        return texts;
    }

    std::vector<Session::ConnState> states;
    int retries = 0;
    int resets = 0;
    int conversationsEnded = 0;
    QString signedInAs;
    QString ownName;
    std::optional<Presence> listShownWith;
    std::optional<Presence> ownStatus;
    std::optional<RefusalReason> refused;
    std::optional<SignOutReason> signedOut;
    std::vector<std::unique_ptr<CMsgWnd>> notices;
    QStringList popups;
    std::optional<QString> folderAnswer;
    int folderQuestions = 0;
};

// The session against the devserver with three accounts that know each
// other, with no window: a recording view, a tree kept by key and a clock the
// test moves.
class SessionTest : public ::testing::Test {
  protected:
    SessionTest() : service(Accounts()) { EXPECT_TRUE(service.started); }

    Session& Core() {
        if (!session) {
            Session::Options options;
            options.clock = &clock;
            // Automatic away stays silent: no idle library is loaded.
            options.idleSource = [] { return std::unique_ptr<IdleSource>(); };
            session = std::make_unique<Session>(view, tree, std::move(options));
        }
        return *session;
    }
    bool SignIn(const QString& account = kDemo) {
        Core().StartSignIn(account, account.section('@', 0, 0));
        return WaitUntil([&] { return Core().IsSignedIn() && view.ownStatus == Presence::kOnline; },
                         30000);
    }

    LocalService service;
    ManualClock clock;
    FakeTree tree;
    RecordingSessionView view;
    std::unique_ptr<Session> session;
};

TEST_F(SessionTest, SignsInFillsTheTreeAndShowsTheList) {
    ASSERT_TRUE(SignIn());
    EXPECT_EQ(view.states,
              (std::vector<Session::ConnState>{Session::kSigningIn, Session::kSignedIn}));
    EXPECT_EQ(view.signedInAs, kDemo);
    EXPECT_EQ(Core().OwnName(), "데모 사용자");
    EXPECT_EQ(view.listShownWith, Presence::kOnline);
    EXPECT_EQ(tree.ParentsOf(kFriend), QStringList{"OFFLINE"});
    EXPECT_EQ(Core().Model().Contacts().size(), 2u);

    // The server's echo of a new name is shown with its spaces back.
    ASSERT_TRUE(Core().SetFriendlyName("새 이름 둘"));
    ASSERT_TRUE(WaitUntil([&] { return view.ownName == "새 이름 둘"; }));
    EXPECT_EQ(Core().OwnName(), "새 이름 둘");

    Core().SignOut();
    EXPECT_EQ(Core().State(), Session::kSignedOut);
    ASSERT_TRUE(WaitUntil([&] { return view.resets == 1; }));
    EXPECT_TRUE(tree.items.empty());
    EXPECT_TRUE(Core().Model().Contacts().empty());
}

TEST_F(SessionTest, AutomaticSignInStartsAtOnceAndNotOnTheTimersFirstTick) {
    Settings().Set(Key::kAutoSignIn, 1);
    Settings().Set(Key::kAccount, kDemo);
    Settings().Set(Key::kPassword, ScramblePassword(QString(kDemo) + QStringLiteral("demo")));
    ASSERT_TRUE(Core().ArmAutomaticSignIn());
    EXPECT_EQ(Core().State(), Session::kWaitRetry);
    // Only what was posted to the session itself runs here: no timer fires.
    QCoreApplication::sendPostedEvents(&Core(), QEvent::MetaCall);
    EXPECT_EQ(Core().State(), Session::kRetrying);
    EXPECT_EQ(view.retries, 1);
    ASSERT_TRUE(WaitUntil([&] { return Core().IsSignedIn(); }, 30000));

    // Nothing remembered: nothing armed, nothing tried.
    Core().SignOut();
    Settings().Set(Key::kPassword, QString());
    EXPECT_FALSE(Core().ArmAutomaticSignIn());
    QCoreApplication::sendPostedEvents(&Core(), QEvent::MetaCall);
    EXPECT_EQ(Core().State(), Session::kSignedOut);
}

TEST_F(SessionTest, ARefusedSignInIsToldWithItsReasonAndNeverRetried) {
    struct Case {
        const char* name;
        QString password;
        QString nexus;  // empty: the devserver's
        SessionView::RefusalReason reason;
    };
    const Case cases[] = {
        {"wrong password", "wrong", {}, SessionView::RefusalReason::kWrongPassword},
        {"Passport unreachable", "demo", "https://127.0.0.1:1/rdr/pprdr.asp",
         SessionView::RefusalReason::kUnreachable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings().Set(Key::kNexusUrl, c.nexus.isEmpty() ? service.server.nexusUrl() : c.nexus);
        session.reset();
        view = RecordingSessionView();
        Core().StartSignIn(kDemo, c.password);
        ASSERT_TRUE(WaitUntil([&] { return view.refused.has_value(); }, 30000));
        EXPECT_EQ(*view.refused, c.reason);
        EXPECT_EQ(Core().State(), Session::kSignedOut);
        ASSERT_TRUE(WaitUntil([&] { return view.resets == 1; }));
        for (int i = 0; i < 3; ++i)
            Core().OnTimer();
        ProcessEvents();
        EXPECT_EQ(Core().State(), Session::kSignedOut);
        EXPECT_EQ(view.retries, 0);
        EXPECT_FALSE(Core().Ns().IsOpen());
    }
}

TEST_F(SessionTest, SignedInElsewhereEndsTheSessionWithItsReason) {
    ASSERT_TRUE(SignIn());
    Client twin(QStringLiteral("굴림"));
    ASSERT_TRUE(twin.SignIn(kDemo));
    ASSERT_TRUE(WaitUntil([&] { return Core().State() == Session::kSignedOut; }, 10000));
    ASSERT_TRUE(view.signedOut.has_value());
    EXPECT_EQ(*view.signedOut, SessionView::SignOutReason::kSignedInElsewhere);
    ASSERT_TRUE(WaitUntil([&] { return view.resets == 1; }));
    Core().OnTimer();
    EXPECT_EQ(Core().State(), Session::kSignedOut);
    EXPECT_EQ(view.retries, 0);
}

TEST_F(SessionTest, ALostConnectionIsRetriedOnTheTimerWithTheLastStatus) {
    ASSERT_TRUE(SignIn());
    ASSERT_TRUE(Core().SetStatus(Presence::kAway));
    ASSERT_TRUE(WaitUntil([&] { return Core().OwnStatus() == Presence::kAway; }));

    ASSERT_TRUE(service.server.restart());
    ASSERT_TRUE(WaitUntil([&] { return Core().State() == Session::kWaitRetry; }, 10000));
    EXPECT_EQ(view.resets, 1);
    EXPECT_FALSE(view.refused.has_value());

    // The service came back on other ports. Passport is still looked for at
    // the old one: that is a connection problem too, and the timer goes on.
    Settings().Set(Key::kNsPort, service.server.dispatchPort());
    Core().OnTimer();
    EXPECT_EQ(Core().State(), Session::kRetrying);
    EXPECT_GE(view.retries, 1);
    ASSERT_TRUE(WaitUntil([&] { return Core().State() == Session::kWaitRetry; }, 30000));
    EXPECT_FALSE(view.refused.has_value());

    Settings().Set(Key::kNexusUrl, service.server.nexusUrl());
    Core().OnTimer();
    // The list comes with the status the user had, and the server is told it.
    view.ownStatus.reset();
    ASSERT_TRUE(
        WaitUntil([&] { return Core().IsSignedIn() && view.ownStatus == Presence::kAway; }, 30000));
    EXPECT_EQ(view.listShownWith, Presence::kAway);
    EXPECT_EQ(tree.ParentsOf(kFriend), QStringList{"OFFLINE"});
}

// A lost connection keeps the conversations for the account they began with;
// a sign-in as another account ends them.
TEST_F(SessionTest, ConversationsKeptFromALostConnectionEndWithAnotherAccountsSignIn) {
    ASSERT_TRUE(SignIn());
    ASSERT_NE(Core().Router().OpenConversation(kFriend), nullptr);
    ASSERT_TRUE(service.server.sendControl("drop " + kDemo.toLatin1()));
    // The user stops the retry as soon as the loss is noticed.
    ASSERT_TRUE(WaitUntil(
        [&] {
            if (Core().State() != Session::kWaitRetry)
                return false;
            Core().CancelSignIn();
            return true;
        },
        10000));
    EXPECT_EQ(Core().Router().Conversations().size(), 1u);
    EXPECT_EQ(view.conversationsEnded, 0);

    ASSERT_TRUE(SignIn(kThird));
    EXPECT_EQ(view.conversationsEnded, 1);
    EXPECT_TRUE(Core().Router().Conversations().empty());
}

TEST_F(SessionTest, KeepAliveGoesOutAfterFiveMinutesOfSilence) {
    ASSERT_TRUE(SignIn());
    TraceCapture trace;
    auto answered = [&] { return !trace.lines.filter("N<<QNG").isEmpty(); };
    const quint64 signedInAt = Core().Model().LastPresenceTick();

    clock.now += Session::kKeepAliveMs;
    Core().OnTimer();
    ProcessEvents();
    EXPECT_EQ(Core().Model().LastPresenceTick(), signedInAt);
    EXPECT_FALSE(answered());

    clock.now += 1;
    Core().OnTimer();
    EXPECT_EQ(Core().Model().LastPresenceTick(), clock.now);
    EXPECT_TRUE(WaitUntil(answered));
    EXPECT_TRUE(Core().IsSignedIn());
}

// A server that stops answering, while signed in (the silence begins ten
// seconds before the keep-alive is due) or while signing in, for a minute or
// ten: the timer ticks through the silence on the test's clock. The loss is
// noticed within the bound of the PNG or the step, every attempt during the
// silence gives up after the bound, and the session is signed in again soon
// after the server answers.
TEST_F(SessionTest, AServerThatStopsAnsweringIsLeftAndSignedInAgainOnceItAnswers) {
    struct Case {
        const char* name;
        bool signedIn;
        quint64 silenceMs;
    };
    const Case cases[] = {
        {"signed in, 60 s", true, 60000},
        {"signed in, 10 min", true, 600000},
        {"signing in, 60 s", false, 60000},
        {"signing in, 10 min", false, 600000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        session.reset();
        view = RecordingSessionView();
        quint64 pingDue = 0;
        if (c.signedIn) {
            ASSERT_TRUE(SignIn());
            clock.now = Core().Model().LastPresenceTick() + Session::kKeepAliveMs - 10000;
            pingDue = 10000;
        }
        const quint64 start = clock.now;
        Frozen frozen(service.server);
        if (!c.signedIn)
            Core().StartSignIn(kDemo, "demo");

        std::optional<quint64> noticed;
        quint64 attemptSince = start;
        bool attempting = !c.signedIn;
        while (clock.now - start < c.silenceMs) {
            clock.now += Session::kTimerMs;
            Core().OnTimer();
            ProcessEvents();
            const Session::ConnState state = Core().State();
            ASSERT_NE(state, Session::kSignedOut);
            if (state == Session::kWaitRetry && !noticed)
                noticed = clock.now - start;
            const bool nowAttempting = state == Session::kSigningIn || state == Session::kRetrying;
            if (nowAttempting && !attempting)
                attemptSince = clock.now;
            attempting = nowAttempting;
            if (attempting) {
                ASSERT_LE(clock.now - attemptSince, kBound + 2 * Session::kTimerMs);
            }
        }
        ASSERT_TRUE(noticed.has_value());
        EXPECT_LE(*noticed, pingDue + kBound + 2 * Session::kTimerMs);
        EXPECT_GE(view.retries, static_cast<int>(c.silenceMs / (kBound + 3 * Session::kTimerMs)));

        view.listShownWith.reset();
        frozen.Resume();
        ASSERT_TRUE(WaitUntil([&] { return Core().IsSignedIn() && view.listShownWith; }, 30000));
        EXPECT_EQ(tree.ParentsOf(kFriend), QStringList{"OFFLINE"});
    }
}

// After a sleep the connection is not trusted until it answers: signed in, a
// PNG goes out at once (and an answer keeps the session); a sign-in under way
// starts over.
TEST_F(SessionTest, AfterASleepTheConnectionIsCheckedAtOnce) {
    quint64 slept = 0;
    Core().SetSleepSource([&] { return slept; });
    ASSERT_TRUE(SignIn());
    TraceCapture trace;

    slept += 60000;
    clock.now += Session::kTimerMs;
    Core().OnTimer();
    EXPECT_EQ(Core().Model().LastPresenceTick(), clock.now);
    ASSERT_TRUE(WaitUntil([&] { return !trace.lines.filter("N<<QNG").isEmpty(); }));
    clock.now += kBound + 1;
    Core().OnTimer();
    EXPECT_TRUE(Core().IsSignedIn());

    {
        // The server went quiet during a ten-minute sleep (the monotonic clock
        // stood still meanwhile).
        Frozen frozen(service.server);
        slept += 600000;
        clock.now += Session::kTimerMs;
        Core().OnTimer();
        clock.now += kBound;
        Core().OnTimer();
        EXPECT_TRUE(Core().IsSignedIn());
        clock.now += 1;
        Core().OnTimer();
        ASSERT_TRUE(WaitUntil([&] { return Core().State() == Session::kWaitRetry; }));
        frozen.Resume();
        ASSERT_TRUE(WaitUntil([&] { return Core().IsSignedIn(); }, 30000));
    }

    Core().SignOut();
    {
        Frozen frozen(service.server);
        Core().StartSignIn(kDemo, "demo");
        EXPECT_EQ(Core().State(), Session::kSigningIn);
        slept += 60000;
        Core().OnTimer();
        ASSERT_TRUE(WaitUntil([&] { return Core().State() == Session::kWaitRetry; }));
        frozen.Resume();
        ASSERT_TRUE(WaitUntil([&] { return Core().IsSignedIn(); }, 30000));
    }
}

TEST_F(SessionTest, NewMailAddsToTheCountOfTheNoticeItReplaces) {
    ASSERT_TRUE(SignIn());
    const QString arrived = "메일이 도착했습니다.\n\n";
    struct Step {
        QByteArray control;
        QStringList notices;
        QString popup;  // how the last pop-up starts; empty: none comes
    };
    const Step steps[] = {
        {"mail-initial demo@quillon.test 3", {"읽지 않은 메일 3 통"}, "읽지 않은 메일 3 통"},
        {"mail-new demo@quillon.test pal@example.test", {"새로 도착한 메일 4 통"}, arrived},
        {"mail-new demo@quillon.test pal@example.test", {"새로 도착한 메일 5 통"}, arrived},
        {"mail-activity demo@quillon.test", {}, {}},
        // One new mail and nothing counted before: a pop-up, no notice.
        {"mail-new demo@quillon.test pal@example.test", {}, arrived},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.control.constData());
        const qsizetype popupsBefore = view.popups.size();
        ASSERT_TRUE(service.server.sendControl(step.control));
        if (!step.popup.isEmpty()) {
            ASSERT_TRUE(WaitUntil([&] { return view.popups.size() == popupsBefore + 1; }));
            EXPECT_TRUE(view.popups.last().startsWith(step.popup))
                << view.popups.last().toStdString();
        }
        ASSERT_TRUE(WaitUntil([&] { return view.NoticeTexts() == step.notices; }))
            << view.NoticeTexts().join('|').toStdString();
    }
    EXPECT_EQ(view.popups.size(), 4);
}

TEST_F(SessionTest, TheReceiveFolderIsAskedOfTheView) {
    struct Case {
        const char* name;
        std::optional<QString> answer;
        QString result;  // the folder; empty when the user cancelled
    };
    const Case cases[] = {
        {"chosen", service.dir.path(), service.dir.path()},
        {"cancelled", std::nullopt, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view.folderAnswer = c.answer;
        const int asked = view.folderQuestions;
        EXPECT_EQ(SendUserEvent(&Core(), Conversation::kReceiveFolder).toString(), c.result);
        EXPECT_EQ(view.folderQuestions, asked + 1);
    }
}

}  // namespace
}  // namespace quillon::test
