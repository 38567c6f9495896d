#include "session/FullScreenRule.h"

namespace quillon {

bool IsFullScreenWindow(const QString& title, const QRect& rect, const QSize& screen) {
    return title != QLatin1String("Program Manager") && rect.width() == screen.width() &&
           rect.height() == screen.height();
}

std::optional<Presence> AutoBusyStep(Presence status, bool fullScreen, bool ruleOn,
                                     bool& autoBusy) {
    if (fullScreen) {
        if (ruleOn && status == Presence::kOnline) {
            autoBusy = true;
            return Presence::kBusy;
        }
        return std::nullopt;
    }
    // A busy status the user chose is never undone: only the one this rule set.
    const bool undo = ruleOn && status == Presence::kBusy && autoBusy;
    autoBusy = false;
    return undo ? std::optional(Presence::kOnline) : std::nullopt;
}

}  // namespace quillon
