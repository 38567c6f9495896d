#include <atomic>
#include <memory>

#include "desktop/IdleDetector.h"
#include "desktop/IdleSource.h"
#include "mainframe/CommandIds.h"
#include "tests/mainframe/MainFrameFixture.h"
#include "tests/support/TraceCapture.h"

namespace quillon::test {
namespace {

// The user's hands, as the test decides: idle or not.
struct IdleScript {
    std::atomic<bool> away{false};
    std::atomic<int> polls{0};
    std::atomic<int> threshold{-1};
};

class ScriptedIdleSource final : public IdleSource {
  public:
    explicit ScriptedIdleSource(std::shared_ptr<IdleScript> script) : m_script(std::move(script)) {}
    bool IsAway(int seconds) override {
        m_script->threshold = seconds;
        ++m_script->polls;
        return m_script->away;
    }

  private:
    std::shared_ptr<IdleScript> m_script;
};

// The main window whose automatic away reads a scripted idle source.
class AutoAwayTest : public MainFrameTest {
  protected:
    AutoAwayTest() {
        idleSource = [script = script] { return std::make_unique<ScriptedIdleSource>(script); };
    }

    // Waits for polls after the present ones: the answer of the first has
    // been posted once the second has begun.
    bool WaitForPolls(int more) {
        const int target = script->polls + more;
        return WaitUntil([&] { return script->polls >= target; }, 10000);
    }
    // The statuses the server confirmed, in order, from the trace.
    static QStringList ConfirmedStatuses(const TraceCapture& trace) {
        QStringList statuses;
        for (const QString& line : trace.lines) {
            if (line.startsWith(QLatin1String("N<<CHG ")))
                statuses << line.section(' ', 2, 2).trimmed();
        }
        return statuses;
    }

    std::shared_ptr<IdleScript> script = std::make_shared<IdleScript>();
};

TEST_F(AutoAwayTest, DetectorLivesWhileSignedInWithAutomaticAwayOn) {
    Settings().Set(Key::kAwayTime, 3);
    Frame();
    EXPECT_EQ(Frame().Core().Idle(), nullptr);
    ASSERT_TRUE(SignIn());
    ASSERT_NE(Frame().Core().Idle(), nullptr);
    EXPECT_TRUE(Frame().Core().Idle()->Running());
    EXPECT_EQ(Frame().Core().Idle()->Threshold(), 180);
    ASSERT_TRUE(WaitForPolls(1));
    EXPECT_EQ(script->threshold, 180);

    // The menu command turns it off and on at once, and says so in its mark.
    Frame().OnCommand(Cmd::kAutoAway);
    EXPECT_EQ(Settings().Get(Key::kAway), 0);
    EXPECT_EQ(Frame().Core().Idle(), nullptr);
    Settings().Set(Key::kAwayTime, 1);
    Frame().OnCommand(Cmd::kAutoAway);
    EXPECT_EQ(Settings().GetOr(Key::kAway, 0), 1);
    ASSERT_NE(Frame().Core().Idle(), nullptr);
    EXPECT_EQ(Frame().Core().Idle()->Threshold(), 60);

    // Signing out ends it.
    Frame().OnCommand(Cmd::kSignOut);
    ASSERT_TRUE(WaitUntil([&] { return Frame().State() == CMainFrame::kSignedOut; }));
    ASSERT_TRUE(WaitUntil([&] { return Frame().Core().Idle() == nullptr; }));

    // Off at sign-in: none.
    Settings().Set(Key::kAway, 0);
    ASSERT_TRUE(SignIn());
    EXPECT_EQ(Frame().Core().Idle(), nullptr);
}

TEST_F(AutoAwayTest, IdleAndBackMoveOnlineToIdleAndBack) {
    TraceCapture trace;
    Frame();
    ASSERT_TRUE(SignIn());
    ASSERT_NE(Frame().Core().Idle(), nullptr);
    EXPECT_EQ(Frame().Core().Idle()->Threshold(), 600);  // AWAY_TIME's default, 10 minutes

    script->away = true;
    ASSERT_TRUE(WaitUntil([&] { return Frame().OwnStatus() == Presence::kIdle; }, 10000));
    script->away = false;
    ASSERT_TRUE(WaitUntil([&] { return Frame().OwnStatus() == Presence::kOnline; }, 10000));
    // One request for each change, although the source was asked many times.
    EXPECT_EQ(ConfirmedStatuses(trace), (QStringList{"NLN", "IDL", "NLN"}));
}

TEST_F(AutoAwayTest, StatusesTheUserChoseAreLeftAlone) {
    TraceCapture trace;
    Frame();
    ASSERT_TRUE(SignIn());
    Frame().OnCommand(Cmd::kStatusAway);
    ASSERT_TRUE(WaitUntil([&] { return Frame().OwnStatus() == Presence::kAway; }));

    script->away = true;
    ASSERT_TRUE(WaitForPolls(2));
    ProcessEvents();
    script->away = false;
    ASSERT_TRUE(WaitForPolls(2));
    ProcessEvents();
    // A later request's answer: any change asked meanwhile would be there first.
    Frame().OnCommand(Cmd::kStatusBeRightBack);
    ASSERT_TRUE(WaitUntil([&] { return Frame().OwnStatus() == Presence::kBeRightBack; }));
    EXPECT_EQ(ConfirmedStatuses(trace), (QStringList{"NLN", "AWY", "BRB"}));
}

}  // namespace
}  // namespace quillon::test
