/*
 * Checks the presence table in both directions: each enum value writes out as its three-letter
 * code and reads back as itself, and IsOnline is false for kOffline and true for every other value
 * listed. Reading a code keys on its first three characters exactly as written.
 */
#include <gtest/gtest.h>

#include "net/Presence.h"
#include "tests/net/PresencePrint.h"

using namespace quillon;

namespace {

TEST(PresenceTest, EveryCodeReadsBackAsItself) {
    struct Case {
        Presence presence;
        const char* code;
        bool online;
    };
    const Case cases[] = {
        {Presence::kOffline, "FLN", false},    {Presence::kOnline, "NLN", true},
        {Presence::kBusy, "BSY", true},        {Presence::kIdle, "IDL", true},
        {Presence::kBeRightBack, "BRB", true}, {Presence::kAway, "AWY", true},
        {Presence::kOnThePhone, "PHN", true},  {Presence::kOutToLunch, "LUN", true},
        {Presence::kHidden, "HDN", true},
    };
    // The sizes must match, so a code added to kPresenceCodes without a row here fails the test
    // instead of going unchecked.
    ASSERT_EQ(std::size(cases), std::size(kPresenceCodes));
    for (const Case& c : cases) {
        EXPECT_EQ(PresenceToWire(c.presence), QLatin1String(c.code));
        EXPECT_EQ(PresenceFromWire(QString::fromLatin1(c.code)), c.presence) << c.code;
        EXPECT_EQ(IsOnline(c.presence), c.online) << c.code;
    }
}

TEST(PresenceTest, OnlyTheFirstThreeLettersOfAKnownCodeCount) {
    struct Case {
        const char* code;
        std::optional<Presence> presence;
    };
    // Characters after a valid code are ignored, so "BSYX" reads as busy. Matching is
    // case-sensitive and anchored at the start, so "nln", " NLN", "NL" and "" all give nullopt.
    const Case cases[] = {
        {"BSYX", Presence::kBusy}, {"FLN ", Presence::kOffline}, {"NLN0", Presence::kOnline},
        {"XYZ", std::nullopt},     {"nln", std::nullopt},        {"NL", std::nullopt},
        {"", std::nullopt},        {" NLN", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PresenceFromWire(QString::fromLatin1(c.code)), c.presence)
            << '"' << c.code << '"';
}

}  // namespace
