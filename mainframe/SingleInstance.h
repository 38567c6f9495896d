#pragma once

#include <QLocalServer>
#include <QObject>
#include <chrono>
#include <functional>
#include <memory>

namespace quillon {

// One running copy per user and settings file: a second start would sign in
// again and the server would throw the first copy off. The first copy holds a
// lock file in the user's runtime folder and listens on a local socket beside
// it; a later copy finds the lock taken, asks the running one to show itself
// and ends. The lock is the system's (flock), so it goes with the process
// that held it, however that ended; the file names the holder's process.
class SingleInstance final : public QObject {
  public:
    // `settingsKey` names the settings in use (the INI file's path); copies
    // with other settings run side by side.
    explicit SingleInstance(const QString& settingsKey, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True: this is the running copy now, and `onRaise` is called whenever a
    // later copy starts. False: another copy runs and has been asked to show
    // itself (or could not be reached). `wait` is how long to wait for a
    // copy that is ending (a restart) before giving up.
    bool Claim(std::function<void()> onRaise,
               std::chrono::milliseconds wait = std::chrono::milliseconds::zero());

    // The runtime folder's lock and socket names for `settingsKey`.
    static QString LockPath(const QString& settingsKey);
    static QString SocketPath(const QString& settingsKey);

  private:
    void OnConnection();

    enum class Lock { kTaken, kHeld, kUnusable };
    Lock TryLock(std::chrono::milliseconds wait);

    QString m_key;
    int m_lockFd = -1;
    QLocalServer m_server;
    std::function<void()> m_onRaise;
};

}  // namespace quillon
