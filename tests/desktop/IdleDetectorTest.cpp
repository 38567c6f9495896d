#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

#include "desktop/IdleDetector.h"
#include "desktop/IdleSource.h"
#include "tests/support/RecordingOwner.h"
#include "tests/support/TestUtil.h"

using namespace quillon;
using namespace quillon::test;
using namespace std::chrono_literals;

namespace {

// What the fake source saw and what it answers; it outlives the source so a
// test can look after the detector has let go of it.
struct FakeState {
    std::atomic<bool> away{false};
    std::atomic<bool> destroyed{false};
    std::atomic<bool> polledAfterDestruction{false};
    std::mutex mutex;
    std::vector<int> thresholds;  // one per poll, in order

    int Polls() {
        std::lock_guard lock(mutex);
        return int(thresholds.size());
    }
    std::vector<int> Thresholds() {
        std::lock_guard lock(mutex);
        return thresholds;
    }
};

class FakeIdleSource final : public IdleSource {
  public:
    explicit FakeIdleSource(std::shared_ptr<FakeState> state) : m_state(std::move(state)) {}
    ~FakeIdleSource() override { m_state->destroyed = true; }
    bool IsAway(int seconds) override {
        if (m_state->destroyed)
            m_state->polledAfterDestruction = true;
        std::lock_guard lock(m_state->mutex);
        m_state->thresholds.push_back(seconds);
        return m_state->away;
    }

  private:
    std::shared_ptr<FakeState> m_state;
};

// The answers posted so far, as data values.
std::vector<int> AwayAnswers(const RecordingOwner& owner) {
    std::vector<int> answers;
    for (const auto& record : owner.records()) {
        EXPECT_EQ(record.code, EV("AWAY"));
        EXPECT_TRUE(record.posted);
        answers.push_back(record.data.toInt());
    }
    return answers;
}

class IdleDetectorTest : public ::testing::Test {
  protected:
    std::unique_ptr<IdleDetector> MakeDetector() {
        return std::make_unique<IdleDetector>(&m_owner, std::make_unique<FakeIdleSource>(m_state),
                                              5ms);
    }
    // Waits for `more` polls after the present ones, letting posted events in.
    bool WaitForPolls(int more) {
        const int target = m_state->Polls() + more;
        return WaitUntil([&] { return m_state->Polls() >= target; });
    }

    std::shared_ptr<FakeState> m_state = std::make_shared<FakeState>();
    RecordingOwner m_owner;
};

TEST_F(IdleDetectorTest, ActiveUserIsNeverReported) {
    auto detector = MakeDetector();
    detector->Start(600);
    ASSERT_TRUE(WaitForPolls(20));
    ProcessEvents();
    EXPECT_TRUE(m_owner.records().empty());
    EXPECT_EQ(m_state->Thresholds().front(), 600);
}

TEST_F(IdleDetectorTest, OneAwayOnEachChange) {
    auto detector = MakeDetector();
    detector->Start(60);
    ASSERT_TRUE(WaitForPolls(3));

    m_state->away = true;
    ASSERT_TRUE(m_owner.waitFor(EV("AWAY")));
    // Still idle for many more polls: nothing more is posted.
    ASSERT_TRUE(WaitForPolls(20));
    ProcessEvents();
    EXPECT_EQ(AwayAnswers(m_owner), std::vector<int>{1});

    m_state->away = false;
    ASSERT_TRUE(WaitUntil([&] { return m_owner.records().size() == 2; }));
    ASSERT_TRUE(WaitForPolls(20));
    ProcessEvents();
    EXPECT_EQ(AwayAnswers(m_owner), (std::vector<int>{1, 0}));

    m_state->away = true;
    ASSERT_TRUE(WaitUntil([&] { return m_owner.records().size() == 3; }));
    EXPECT_EQ(AwayAnswers(m_owner), (std::vector<int>{1, 0, 1}));
}

TEST_F(IdleDetectorTest, RestartStopsTheOldThreadBeforeTheNewOneStarts) {
    auto detector = MakeDetector();
    detector->Start(600);
    ASSERT_TRUE(WaitForPolls(3));
    EXPECT_TRUE(detector->Running());

    detector->Start(30);
    const size_t restartedAt = m_state->Thresholds().size();
    EXPECT_EQ(detector->Threshold(), 30);
    ASSERT_TRUE(WaitForPolls(10));
    const std::vector<int> seen = m_state->Thresholds();
    // Every poll after the restart returned uses the new threshold.
    for (size_t i = restartedAt; i < seen.size(); ++i)
        ASSERT_EQ(seen[i], 30) << "poll " << i;

    // The answer is kept across the restart: idle before and after is one change.
    m_state->away = true;
    ASSERT_TRUE(m_owner.waitFor(EV("AWAY")));
    detector->Start(45);
    ASSERT_TRUE(WaitForPolls(10));
    ProcessEvents();
    EXPECT_EQ(AwayAnswers(m_owner), std::vector<int>{1});

    detector->Start(0);
    EXPECT_FALSE(detector->Running());
    EXPECT_EQ(detector->Threshold(), 0);
    const int stoppedAt = m_state->Polls();
    detector->Start(0);  // stopping twice is harmless
    EXPECT_EQ(m_state->Polls(), stoppedAt);
}

TEST_F(IdleDetectorTest, DestructionStopsPollingBeforeTheSourceGoes) {
    // Many short runs: a poll racing the destruction would reach a source
    // already destroyed.
    for (int run = 0; run < 20; ++run) {
        auto state = std::make_shared<FakeState>();
        state->away = run % 2 == 1;
        {
            IdleDetector detector(&m_owner, std::make_unique<FakeIdleSource>(state), 0ms);
            detector.Start(1);
            ASSERT_TRUE(WaitUntil([&] { return state->Polls() > run % 3; }));
        }
        EXPECT_TRUE(state->destroyed);
        EXPECT_FALSE(state->polledAfterDestruction) << "run " << run;
    }
}

TEST_F(IdleDetectorTest, WithoutASourceNothingIsReported) {
    IdleDetector detector(&m_owner, nullptr, 1ms);
    EXPECT_FALSE(detector.HasSource());
    detector.Start(1);
    EXPECT_TRUE(detector.Running());
    // Another detector's polls mark the passing of time without a sleep.
    auto other = MakeDetector();
    other->Start(1);
    ASSERT_TRUE(WaitForPolls(20));
    ProcessEvents();
    EXPECT_TRUE(m_owner.records().empty());
}

}  // namespace
