/*
 * Runs the development server as a child process for tests. start makes a temporary data folder
 * and the argument list, launch runs the program and waits for its READY line, and restart
 * launches again with the same folder and arguments. Standard output is gathered into m_output by
 * a signal handler. launch takes the first line from m_output, and sendControl takes one answer
 * line per control line, both by polling through WaitUntil. stop, also run by the destructor, asks
 * the process to end and kills it if it does not.
 */
#include "tests/support/DevServerProcess.h"

#include <QFile>
#include <QRegularExpression>

#include "tests/support/TestUtil.h"

namespace quillon::test {

namespace {

// Generating the certificate on first start takes a moment, more so under sanitizers.
constexpr int kStartTimeoutMs = 30000;
// Used at most twice in a stop: once after terminate and once after kill.
constexpr int kStopTimeoutMs = 5000;

}  // namespace

DevServerProcess::DevServerProcess() : m_process(std::make_unique<QProcess>()) {}

DevServerProcess::~DevServerProcess() {
    stop();
}

void DevServerProcess::stop() {
    if (m_process->state() == QProcess::NotRunning)
        return;
    // terminate gives the server a chance to exit by itself; kill follows only if it has not
    // finished within kStopTimeoutMs.
    m_process->terminate();
    if (!m_process->waitForFinished(kStopTimeoutMs)) {
        m_process->kill();
        m_process->waitForFinished(kStopTimeoutMs);
    }
}

QString DevServerProcess::dataDir() const {
    return m_dir ? m_dir->path() : QString();
}

bool DevServerProcess::start(const QByteArray& accountsJson) {
    if (m_process->state() != QProcess::NotRunning)
        return false;
    // Each start makes a new temporary folder, and the previous one, if any, goes with the old
    // QTemporaryDir.
    m_dir = std::make_unique<QTemporaryDir>();
    if (!m_dir->isValid())
        return false;

    // Port 0 lets the server pick free ports, which it reports in its READY line.
    m_arguments = QStringList{QStringLiteral("--data"),          m_dir->path(),
                              QStringLiteral("--dispatch-port"), QStringLiteral("0"),
                              QStringLiteral("--https-port"),    QStringLiteral("0")};
    if (!accountsJson.isEmpty()) {
        const QString path = m_dir->filePath(QStringLiteral("test-accounts.json"));
        QFile file(path);
        // A short write counts as failure, so the server is never started with a partial accounts
        // file.
        if (!file.open(QIODevice::WriteOnly) || file.write(accountsJson) != accountsJson.size())
            return false;
        file.close();
        m_arguments << QStringLiteral("--accounts") << path;
    }
    return launch();
}

bool DevServerProcess::restart() {
    if (!m_dir)
        return false;
    stop();
    return launch();
}

bool DevServerProcess::launch() {
    // QUILLON_DEVSERVER takes precedence over the build-time path, and with neither set, launch
    // fails.
    QString program = qEnvironmentVariable("QUILLON_DEVSERVER");
#ifdef QUILLON_DEVSERVER_BUILT_AT
    if (program.isEmpty())
        program = QStringLiteral(QUILLON_DEVSERVER_BUILT_AT);
#endif
    if (program.isEmpty())
        return false;

    // The server traces every line; a file keeps that pipe from filling and
    // leaves the trace to read when a test fails.
    m_process->setStandardErrorFile(m_dir->filePath(QStringLiteral("devserver.log")),
                                    QIODevice::Append);
    m_process->setProgram(program);
    m_process->setArguments(m_arguments);

    // Standard output is read as it comes, so the pipe never fills; the first
    // line is READY, later ones answer control lines.
    m_output.clear();
    // restart calls launch on the same QProcess, so the old handler is removed first; otherwise
    // output would be appended once per launch.
    QObject::disconnect(m_process.get(), &QProcess::readyReadStandardOutput, nullptr, nullptr);
    QObject::connect(m_process.get(), &QProcess::readyReadStandardOutput, m_process.get(), [this] {
        m_output += m_process->readAllStandardOutput();
        // Nobody reads answers that were never asked for.
        if (m_output.size() > 1 << 20)
            m_output.clear();
    });
    m_process->start();
    QByteArray readyLine;
    const bool ready = WaitUntil(
        [&] {
            const qsizetype end = m_output.indexOf('\n');
            if (end >= 0) {
                readyLine = m_output.left(end);
                m_output.remove(0, end + 1);
            }
            // Waiting ends at the first full line or when the process exits. An exit leaves
            // readyLine empty, and launch fails.
            return !readyLine.isEmpty() || m_process->state() == QProcess::NotRunning;
        },
        kStartTimeoutMs);
    if (!ready || readyLine.isEmpty())
        return false;

    static const QRegularExpression pattern(
        QStringLiteral(R"(^READY dispatch=(\d+) ns=(\d+) https=(\d+) nexus=(\S+) ca=(.+)$)"));
    const QRegularExpressionMatch match = pattern.match(QString::fromUtf8(readyLine));
    if (!match.hasMatch())
        return false;
    // The ns field, group 2, is matched but not kept.
    m_dispatchPort = static_cast<quint16>(match.captured(1).toUInt());
    m_httpsPort = static_cast<quint16>(match.captured(3).toUInt());
    m_nexusUrl = match.captured(4);
    m_caFile = match.captured(5);
    // Either port reading as 0 fails the launch.
    return m_dispatchPort != 0 && m_httpsPort != 0;
}

bool DevServerProcess::sendControl(const QByteArray& line, int timeoutMs) {
    if (m_process->state() != QProcess::Running)
        return false;
    m_process->write(line + '\n');
    QByteArray answer;
    // Ends at the next full line or when the server stops. On a timeout, answer stays empty and
    // the comparison below fails.
    WaitUntil(
        [&] {
            const qsizetype end = m_output.indexOf('\n');
            if (end < 0)
                return m_process->state() != QProcess::Running;
            answer = m_output.left(end);
            m_output.remove(0, end + 1);
            return true;
        },
        timeoutMs);
    // Success only when the server echoes the command after OK; a refusal or any other line gives
    // false.
    return answer == "OK " + line;
}

}  // namespace quillon::test
