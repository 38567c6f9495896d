#pragma once

#include <QLatin1String>
#include <QStringView>
#include <optional>

namespace quillon {

// The presence of the user or of a contact, as the notification server names
// it with three letters.
enum class Presence {
    kOffline,      // FLN: only ever received
    kOnline,       // NLN
    kBusy,         // BSY
    kIdle,         // IDL: set by idle detection
    kBeRightBack,  // BRB
    kAway,         // AWY
    kOnThePhone,   // PHN
    kOutToLunch,   // LUN
    kHidden,       // HDN: signed in, shown offline to others
};

// Every presence with its code.
struct PresenceCode {
    Presence presence;
    const char* code;
};
inline constexpr PresenceCode kPresenceCodes[] = {
    {Presence::kOffline, "FLN"},    {Presence::kOnline, "NLN"},      {Presence::kBusy, "BSY"},
    {Presence::kIdle, "IDL"},       {Presence::kBeRightBack, "BRB"}, {Presence::kAway, "AWY"},
    {Presence::kOnThePhone, "PHN"}, {Presence::kOutToLunch, "LUN"},  {Presence::kHidden, "HDN"},
};

// The three letters sent for a presence.
constexpr QLatin1String PresenceToWire(Presence presence) {
    for (const auto& row : kPresenceCodes)
        if (row.presence == presence)
            return QLatin1String(row.code);
    return QLatin1String("FLN");
}

// A code read from the server. Only its first three characters count, as a
// longer word is dispatched by its first three letters too; nothing for a code
// this program does not know.
inline std::optional<Presence> PresenceFromWire(QStringView code) {
    const QStringView three = code.left(3);
    for (const auto& row : kPresenceCodes)
        if (three == QLatin1String(row.code))
            return row.presence;
    return std::nullopt;
}

// Signed in, whatever the status (hidden too): everything but FLN.
constexpr bool IsOnline(Presence presence) {
    return presence != Presence::kOffline;
}

}  // namespace quillon
