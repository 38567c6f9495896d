#pragma once

namespace quillon {

// Where the idle detector reads whether the user is away: the idle library in
// the program, a scripted stand-in in tests.
class IdleSource {
  public:
    virtual ~IdleSource();
    // True when the user has not touched the keyboard or the mouse for more
    // than `seconds`. Called from the detector's poll thread only.
    virtual bool IsAway(int seconds) = 0;
};

}  // namespace quillon
