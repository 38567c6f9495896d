/*
 * Gives the abstract idle source its out-of-line virtual destructor.
 */
#include "desktop/IdleSource.h"

namespace quillon {

IdleSource::~IdleSource() = default;

}  // namespace quillon
