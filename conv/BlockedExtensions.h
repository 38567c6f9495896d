#pragma once

#include <QString>

namespace quillon {

// Extensions a file is not offered under as it is: such a file goes out with
// "---" appended to its name. Compared without regard to case, without the dot.
bool IsBlockedExtension(const QString& extension);

}  // namespace quillon
