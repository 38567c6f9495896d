#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <functional>

namespace quillon::test {

// Runs the event loop until the condition holds (true) or the time is up.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 5000);

// Runs the event loop for pending work without waiting for anything in particular.
void ProcessEvents();

// The whole content of a file; empty when it cannot be read.
QByteArray ReadAll(const QString& path);

// A TCP port nobody listens on right now (for a server the test makes start).
quint16 FreePort();

}  // namespace quillon::test
