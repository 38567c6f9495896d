#include "platform/FontConfigWarmUp.h"

#include <fontconfig/fontconfig.h>

#include <system_error>

namespace quillon {

FontConfigWarmUp::FontConfigWarmUp() {
    try {
        // fontconfig keeps the configuration it reads as its current one.
        m_thread = std::thread([] { FcInit(); });
    } catch (const std::system_error&) {
        // No thread to be had: the first text reads it, as without this.
    }
}

FontConfigWarmUp::~FontConfigWarmUp() {
    Wait();
}

void FontConfigWarmUp::Wait() {
    if (m_thread.joinable())
        m_thread.join();
}

}  // namespace quillon
