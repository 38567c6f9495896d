#include "session/FullScreenRule.h"

namespace quillon {

bool IsFullScreenWindow(const QString& title, const QRect& rect, const QSize& screen) {
    return title != QLatin1String("Program Manager") && rect.width() == screen.width() &&
           rect.height() == screen.height();
}

QString AutoBusyStep(const QString& status, bool fullScreen, bool ruleOn, bool& autoBusy) {
    const QStringView code = QStringView(status).left(3);
    if (fullScreen) {
        if (ruleOn && code == QLatin1String("NLN")) {
            autoBusy = true;
            return QStringLiteral("BSY");
        }
        return {};
    }
    // A busy status the user chose is never undone: only the one this rule set.
    const bool undo = ruleOn && code == QLatin1String("BSY") && autoBusy;
    autoBusy = false;
    return undo ? QStringLiteral("NLN") : QString();
}

}  // namespace quillon
