/*
 * Checks the label and icon number for every Presence value. Online and offline have empty labels.
 * Some statuses share an icon; for example, busy and on the phone both use 137.
 */
#include <gtest/gtest.h>

#include "contacts/StatusLabel.h"
#include "tests/net/PresencePrint.h"

using namespace quillon;

namespace {

TEST(StatusLabelTest, EveryStatusHasItsLabelAndIcon) {
    struct Case {
        Presence status;
        const char* label;
        int icon;
    };
    const Case cases[] = {
        {Presence::kOnline, "", 135},
        {Presence::kBusy, "다른 용무 중", 137},
        {Presence::kBeRightBack, "곧 돌아오겠음", 130},
        {Presence::kAway, "자리 비움", 130},
        {Presence::kOnThePhone, "통화 중", 137},
        {Presence::kOutToLunch, "식사중", 130},
        {Presence::kIdle, "부재 중", 130},
        {Presence::kHidden, "오프라인으로 표시", 133},
        {Presence::kOffline, "", 133},
    };
    for (const Case& c : cases) {
        // Failures are traced by the status's wire code.
        SCOPED_TRACE(PresenceToWire(c.status).data());
        EXPECT_EQ(StatusLabel(c.status), QString::fromUtf8(c.label));
        EXPECT_EQ(StatusIcon(c.status), c.icon);
    }
}

}  // namespace
