#pragma once

#include <QString>

namespace quillon {

// Directory of the running executable, with a trailing '/'.
QString ExecutableDir();

// The per-user configuration directory ($XDG_CONFIG_HOME or ~/.config), with
// a trailing '/'.
QString UserConfigDir();

}  // namespace quillon
