#pragma once

#include <QByteArray>
#include <QProcess>
#include <QStandardPaths>
#include <memory>

namespace quillon::test {

// A session bus of the test's own (dbus-daemon), ended with the object.
class SessionBus {
  public:
    ~SessionBus() {
        if (m_process) {
            m_process->terminate();
            m_process->waitForFinished(10000);
        }
    }
    // False when dbus-daemon is not installed or did not start.
    bool Start() {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            return false;
        m_process = std::make_unique<QProcess>();
        m_process->start(daemon, {"--session", "--nofork", "--print-address=1"});
        QByteArray out;
        while (!out.contains('\n') && m_process->waitForReadyRead(10000))
            out += m_process->readAllStandardOutput();
        m_address = out.trimmed();
        return !m_address.isEmpty();
    }
    const QByteArray& Address() const { return m_address; }

  private:
    std::unique_ptr<QProcess> m_process;
    QByteArray m_address;
};

}  // namespace quillon::test
