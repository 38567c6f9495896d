#include <gtest/gtest.h>

#include "desktop/PopupAnimation.h"
#include "desktop/PopupPlacement.h"

namespace quillon {
namespace {

const QRect kScreen(0, 0, 1024, 768);
const PopupSlotLayout kNotices{true, 170, 120};

TEST(PopupPlacementTest, SlotsStackUpFromTheCornerAndWrapIntoColumns) {
    struct Case {
        const char* name;
        QRect workArea;
        PopupSlotLayout layout;
        int slot;
        QRect expected;
    };
    const Case cases[] = {
        {"first in the corner", kScreen, kNotices, 0, {854, 648, 170, 120}},
        {"second above it", kScreen, kNotices, 1, {854, 528, 170, 120}},
        {"third above that", kScreen, kNotices, 2, {854, 408, 170, 120}},
        // 600 / 120 = 5 rows: slot 5 starts the second column, 170 further left.
        {"600 high: last row", {0, 0, 800, 600}, kNotices, 4, {630, 0, 170, 120}},
        {"600 high: second column", {0, 0, 800, 600}, kNotices, 5, {460, 480, 170, 120}},
        {"600 high: second column, second row",
         {0, 0, 800, 600},
         kNotices,
         6,
         {460, 360, 170, 120}},
        {"from the top", kScreen, {false, 170, 120}, 1, {854, 120, 170, 120}},
        // A taskbar on the left or at the top moves the work area's edges.
        {"taskbar on the left", {60, 0, 964, 768}, kNotices, 0, {854, 648, 170, 120}},
        {"taskbar at the top", {0, 30, 1024, 738}, kNotices, 0, {854, 648, 170, 120}},
        {"top-down below a top taskbar",
         {0, 30, 1024, 738},
         {false, 170, 120},
         0,
         {854, 30, 170, 120}},
        {"a second screen to the right", {1024, 0, 1280, 1024}, kNotices, 0, {2134, 904, 170, 120}},
        // Lower than one pop-up: still one row, the columns go on leftwards.
        {"work area lower than a pop-up", {0, 0, 800, 100}, kNotices, 1, {460, -20, 170, 120}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PopupSlotRect(c.slot, c.workArea, c.layout), c.expected) << c.name;
}

TEST(PopupPlacementTest, RowsAndFreeSlots) {
    EXPECT_EQ(PopupRows({0, 0, 800, 600}, 120), 5);
    EXPECT_EQ(PopupRows({0, 0, 800, 719}, 120), 5);
    EXPECT_EQ(PopupRows({0, 0, 800, 50}, 120), 1);
    EXPECT_EQ(PopupRows({0, 0, 800, 600}, 0), 1);

    EXPECT_EQ(FirstFreeSlot({}), 0);
    EXPECT_EQ(FirstFreeSlot({0, 1, 2}), 3);
    EXPECT_EQ(FirstFreeSlot({0, 2}), 1);  // the middle one went away
    EXPECT_EQ(FirstFreeSlot({2, 0, 1, 4}), 3);
}

// Runs steps of `ms` milliseconds until `done` holds or `limit` steps passed;
// returns the steps taken.
template <class Done>
int StepUntil(PopupAnimation& a, quint64& now, int ms, Done done, int limit = 10000) {
    int steps = 0;
    while (!done() && steps < limit) {
        now += ms;
        a.Step(now);
        ++steps;
    }
    return steps;
}

class PopupPhaseTest : public ::testing::Test {
  protected:
    const QRect target{854, 648, 170, 120};
    quint64 now = 1000;
};

TEST_F(PopupPhaseTest, FadesInStaysFiveSecondsAndFadesOut) {
    PopupAnimation a(target, {}, now);
    EXPECT_EQ(a.CurrentPhase(), PopupAnimation::kAppearing);
    EXPECT_EQ(a.Opacity(), 1);
    EXPECT_EQ(a.CurrentRect(), target);  // no slide: it fades in where it stays

    // One step per 7 ms: 99 steps from 1 to 100 percent.
    const int in = StepUntil(a, now, 7, [&] { return a.CurrentPhase() == PopupAnimation::kShown; });
    EXPECT_EQ(in, 99);
    EXPECT_EQ(a.Opacity(), 100);
    EXPECT_EQ(a.Alpha(), 255);

    const quint64 shownAt = now;
    now = shownAt + 5000;
    EXPECT_EQ(a.Step(now), PopupAnimation::Change::kNone) << "not more than 5000 ms yet";
    now = shownAt + 5001;
    EXPECT_EQ(a.Step(now), PopupAnimation::Change::kStartedHiding);

    // 100 steps from 100 to 0 percent, the last one finishes it.
    int out = 0;
    PopupAnimation::Change change = PopupAnimation::Change::kNone;
    while (change != PopupAnimation::Change::kFinished && out < 1000) {
        change = a.Step(now += 7);
        ++out;
    }
    EXPECT_EQ(out, 100);
    EXPECT_EQ(a.Opacity(), 0);
}

TEST_F(PopupPhaseTest, LateTimerStepsCatchUp) {
    PopupAnimation a(target, {}, now);
    // A timer that fires after 70 ms does ten steps at once.
    a.Step(now += 70);
    EXPECT_EQ(a.Opacity(), 11);
    // A clock that stood still or went back still moves one step.
    a.Step(now);
    EXPECT_EQ(a.Opacity(), 12);
    a.Step(now - 50);
    EXPECT_EQ(a.Opacity(), 13);
    // A huge jump (a suspended machine) ends the phase at once.
    EXPECT_EQ(a.Step(now += 3600000), PopupAnimation::Change::kFullyShown);
}

TEST_F(PopupPhaseTest, HoverHoldsLeaveResumesAndAFadingPopupComesBack) {
    PopupAnimation a(target, {}, now);
    StepUntil(a, now, 7, [&] { return a.CurrentPhase() == PopupAnimation::kShown; });
    const quint64 shownAt = now;

    // Under the mouse it never starts disappearing.
    a.SetHovered(true);
    for (quint64 t = shownAt + 1000; t <= shownAt + 60000; t += 1000)
        EXPECT_EQ(a.Step(t), PopupAnimation::Change::kNone);
    EXPECT_EQ(a.CurrentPhase(), PopupAnimation::kShown);

    // The mouse leaves after the 5000 ms: it starts disappearing at the next step.
    now = shownAt + 60000;
    a.SetHovered(false);
    EXPECT_EQ(a.Step(now += 7), PopupAnimation::Change::kStartedHiding);
    StepUntil(a, now, 7, [&] { return a.Opacity() <= 60; });
    ASSERT_EQ(a.CurrentPhase(), PopupAnimation::kDisappearing);
    const int faded = a.Opacity();

    // Touched while disappearing: it comes back and fades in from where it was.
    a.SetHovered(true);
    EXPECT_EQ(a.Step(now += 7), PopupAnimation::Change::kCameBack);
    EXPECT_EQ(a.CurrentPhase(), PopupAnimation::kAppearing);
    EXPECT_EQ(a.Opacity(), faded);
    a.SetHovered(false);
    const int back =
        StepUntil(a, now, 7, [&] { return a.CurrentPhase() == PopupAnimation::kShown; });
    EXPECT_EQ(back, 100 - faded);
    const quint64 shownAgain = now;

    // ... and stays another 5000 ms once fully shown.
    EXPECT_EQ(a.Step(shownAgain + 4999), PopupAnimation::Change::kNone);
    EXPECT_EQ(a.Step(shownAgain + 5001), PopupAnimation::Change::kStartedHiding);
}

TEST_F(PopupPhaseTest, SlidesMoveEdgesStepByStep) {
    struct Case {
        const char* name;
        int horizontal, vertical;
        QRect start;
    };
    const Case cases[] = {
        {"up from the bottom edge", 0, 1, {854, 768, 170, 0}},
        {"down from the top edge", 0, 2, {854, 648, 170, 0}},
        {"in from the right edge", 1, 0, {1024, 648, 0, 120}},
        {"in from the left edge", 2, 0, {854, 648, 0, 120}},
    };
    for (const Case& c : cases) {
        PopupAnimation::Options options;
        options.horizontalSlide = c.horizontal;
        options.verticalSlide = c.vertical;
        options.layered = false;
        quint64 t = 0;
        PopupAnimation a(target, options, t);
        EXPECT_EQ(a.StartRect(), c.start) << c.name;
        EXPECT_EQ(a.Opacity(), 0) << c.name;
        a.Step(t += 7);
        const QRect first = a.CurrentRect();
        EXPECT_EQ(first.width() * first.height() - c.start.width() * c.start.height(),
                  (c.horizontal ? 120 : 170))
            << c.name << ": one pixel per step";
        const int steps =
            StepUntil(a, t, 7, [&] { return a.CurrentPhase() == PopupAnimation::kShown; });
        EXPECT_EQ(steps + 1, c.horizontal ? 170 : 120) << c.name;
        EXPECT_EQ(a.CurrentRect(), target) << c.name;
        // Back to where it came from, then finished.
        t += 5001;
        a.Step(t);
        PopupAnimation::Change change = PopupAnimation::Change::kNone;
        int out = 0;
        while (change != PopupAnimation::Change::kFinished && out < 1000) {
            change = a.Step(t += 7);
            ++out;
        }
        EXPECT_EQ(change, PopupAnimation::Change::kFinished) << c.name;
        EXPECT_EQ(a.CurrentRect(), c.start) << c.name;
    }
}

TEST_F(PopupPhaseTest, UnlayeredWithoutSlideShowsAtOnceAndZeroShowTimeStays) {
    PopupAnimation::Options options;
    options.layered = false;
    options.showTime = 0;
    PopupAnimation a(target, options, now);
    EXPECT_EQ(a.Step(now += 7), PopupAnimation::Change::kFullyShown);
    EXPECT_EQ(a.Step(now += 3600000), PopupAnimation::Change::kNone) << "kept until clicked";
    EXPECT_EQ(a.CurrentPhase(), PopupAnimation::kShown);
}

}  // namespace
}  // namespace quillon
