/*
 * Returns the version string the build defines as QUILLON_VERSION.
 */
#include "app/ProgramVersion.h"

namespace quillon {

QString ProgramVersion() {
    return QStringLiteral(QUILLON_VERSION);
}

}  // namespace quillon
