#pragma once

#include <QString>

namespace quillon {

// The program's version, "%d.%d.%d.%d", as the build set it.
QString ProgramVersion();

}  // namespace quillon
