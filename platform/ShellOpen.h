#pragma once

#include <QString>
#include <functional>

namespace quillon {

// Asks the desktop to open an address or a file with its default program.
void ShellOpen(const QString& target);

// Replaces what ShellOpen does (tests record the request instead); an empty
// function restores the desktop's opener.
void SetShellOpener(std::function<void(const QString&)> opener);

}  // namespace quillon
