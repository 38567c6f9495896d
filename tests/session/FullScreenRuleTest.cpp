#include <gtest/gtest.h>

#include "session/FullScreenRule.h"

using namespace quillon;

namespace {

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
    struct Step {
        const char* status;
        bool fullScreen;
        bool ruleOn;
        const char* asks;
        bool autoBusyAfter;
    };
    // One run through the life of the flag.
    const Step steps[] = {
        {"NLN", true, true, "BSY", true},    // a film starts
        {"BSY", true, true, "", true},       // still on
        {"BSY", false, true, "NLN", false},  // it ends
        {"BSY", false, true, "", false},     // busy chosen by the user stays
        {"AWY", true, true, "", false},      // away is never touched
        {"HDN", true, true, "", false},     {"NLN", true, false, "", false},  // rule off
    };
    bool autoBusy = false;
    for (const Step& s : steps) {
        EXPECT_EQ(AutoBusyStep(s.status, s.fullScreen, s.ruleOn, autoBusy), QString(s.asks))
            << s.status;
        EXPECT_EQ(autoBusy, s.autoBusyAfter) << s.status;
    }
}

}  // namespace
