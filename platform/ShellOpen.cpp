#include "platform/ShellOpen.h"

#include <QProcess>

#include "platform/DebugTrace.h"

namespace quillon {

namespace {

std::function<void(const QString&)>& Opener() {
    static std::function<void(const QString&)> opener;
    return opener;
}

}  // namespace

void ShellOpen(const QString& target) {
    if (Opener()) {
        Opener()(target);
        return;
    }
    // The argument goes to xdg-open as one argument; no shell sees it.
    if (!QProcess::startDetached(QStringLiteral("xdg-open"), {target}))
        DebugTrace(QStringLiteral("ShellOpen failed : %1\n").arg(target));
}

void SetShellOpener(std::function<void(const QString&)> opener) {
    Opener() = std::move(opener);
}

}  // namespace quillon
