#pragma once

#include <thread>

namespace quillon {

// Reads the system's font configuration (dozens of XML files and the font
// caches, a few milliseconds) on a thread of its own while the program sets
// up its windowing, so that the first text drawn finds it ready. Wait() before
// anything may draw text: until then the main thread must not ask fontconfig,
// or it would read the same files a second time.
class FontConfigWarmUp final {
  public:
    FontConfigWarmUp();
    ~FontConfigWarmUp();
    FontConfigWarmUp(const FontConfigWarmUp&) = delete;
    FontConfigWarmUp& operator=(const FontConfigWarmUp&) = delete;

    // Returns once the configuration has been read (at once the second time).
    void Wait();

  private:
    std::thread m_thread;
};

}  // namespace quillon
