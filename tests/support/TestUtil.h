#pragma once

#include <QString>
#include <functional>

namespace quillon::test {

// Runs the event loop until the condition holds (true) or the time is up.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 5000);

// Runs the event loop for pending work without waiting for anything in particular.
void ProcessEvents();

}  // namespace quillon::test
