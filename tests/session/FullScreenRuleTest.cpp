/*
 * Tests two rules: IsFullScreenWindow, which judges from a window's title and rectangle whether it
 * fills a screen of a given size, and AutoBusyStep, which asks to switch the own status between
 * online and busy as full-screen windows come and go. AutoBusyStep keeps, in a flag passed by
 * reference, whether busy was set by the rule, so later steps depend on earlier ones.
 */
#include <gtest/gtest.h>

#include <optional>

#include "session/FullScreenRule.h"
#include "tests/net/PresencePrint.h"

using namespace quillon;

namespace {

// Size decides, not position: the empty title offset 100 pixels still counts, one pixel short
// either way does not, and the title "Program Manager" never counts even at exactly the screen
// size.
TEST(FullScreenRuleTest, OnlyAWindowOfExactlyTheScreenSizeCounts) {
    const QSize screen(1920, 1080);
    struct Case {
        const char* title;
        QRect rect;
        bool fullScreen;
    } cases[] = {
        {"동영상", {0, 0, 1920, 1080}, true},    {"Program Manager", {0, 0, 1920, 1080}, false},
        {"동영상", {0, 0, 1919, 1080}, false},   {"동영상", {0, 0, 1920, 1079}, false},
        {"동영상", {-8, -8, 1936, 1096}, false}, {"", {100, 0, 1920, 1080}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsFullScreenWindow(QString::fromUtf8(c.title), c.rect, screen), c.fullScreen)
            << c.title << " " << c.rect.width() << "x" << c.rect.height();
}

TEST(FullScreenRuleTest, BusyIsSetFromOnlineAndUndoneOnlyWhenTheRuleSetIt) {
    constexpr std::optional<Presence> kNothing;
    struct Step {
        Presence status;
        bool fullScreen;
        bool ruleOn;
        std::optional<Presence> asks;
        bool autoBusyAfter;
    };
    // One run through the life of the flag.
    const Step steps[] = {
        {Presence::kOnline, true, true, Presence::kBusy, true},    // a film starts
        {Presence::kBusy, true, true, kNothing, true},             // still on
        {Presence::kBusy, false, true, Presence::kOnline, false},  // it ends
        {Presence::kBusy, false, true, kNothing, false},           // busy chosen by the user stays
        {Presence::kAway, true, true, kNothing, false},            // away is never touched
        {Presence::kHidden, true, true, kNothing, false},
        {Presence::kOnline, true, false, kNothing, false},  // rule off
    };
    // Carried across steps in table order: the third step asks for online only because the first
    // set the flag, while the fourth, with the same inputs, finds it cleared and asks nothing.
    bool autoBusy = false;
    for (const Step& s : steps) {
        const char* status = PresenceToWire(s.status).data();
        EXPECT_EQ(AutoBusyStep(s.status, s.fullScreen, s.ruleOn, autoBusy), s.asks) << status;
        EXPECT_EQ(autoBusy, s.autoBusyAfter) << status;
    }

    // Only online turns busy, and only busy the rule set turns back.
    for (const auto& [status, code] : kPresenceCodes) {
        bool armed = false;
        EXPECT_EQ(AutoBusyStep(status, true, true, armed),
                  status == Presence::kOnline ? std::optional(Presence::kBusy) : kNothing)
            << code;
        // Armed as if the rule had set busy; leaving full screen clears it for every status, not
        // only busy.
        armed = true;
        EXPECT_EQ(AutoBusyStep(status, false, true, armed),
                  status == Presence::kBusy ? std::optional(Presence::kOnline) : kNothing)
            << code;
        EXPECT_FALSE(armed) << code;
    }
}

}  // namespace
