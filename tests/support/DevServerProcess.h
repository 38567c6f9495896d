#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace quillon::test {

// Runs quillon-devserver (path from $QUILLON_DEVSERVER) in a private temporary
// data folder on ephemeral loopback ports, and reads the ports it reports.
class DevServerProcess {
  public:
    DevServerProcess();
    ~DevServerProcess();  // stops the server

    // Starts the server; `accountsJson`, when given, is written as its accounts file.
    bool start(const QByteArray& accountsJson = {});
    // Stops the server and starts it again on the same data folder and accounts
    // file (new ports), as a user restarting it would.
    bool restart();

    // One line on the server's control channel (see its --help); true once the
    // server has acted on it, false when it refused or did not answer.
    bool sendControl(const QByteArray& line, int timeoutMs = 5000);

    quint16 dispatchPort() const { return m_dispatchPort; }
    quint16 httpsPort() const { return m_httpsPort; }
    QString nexusUrl() const { return m_nexusUrl; }
    QString caFile() const { return m_caFile; }
    QString dataDir() const;
    QProcess& process() { return *m_process; }

  private:
    bool launch();
    void stop();

    std::unique_ptr<QTemporaryDir> m_dir;
    QStringList m_arguments;
    QByteArray m_output;  // standard output not yet consumed
    std::unique_ptr<QProcess> m_process;
    quint16 m_dispatchPort = 0;
    quint16 m_httpsPort = 0;
    QString m_nexusUrl;
    QString m_caFile;
};

}  // namespace quillon::test
