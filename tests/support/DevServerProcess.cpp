#include "tests/support/DevServerProcess.h"

#include <QFile>
#include <QRegularExpression>

#include "tests/support/TestUtil.h"

namespace quillon::test {

namespace {

// Generating the certificate on first start takes a moment, more so under sanitizers.
constexpr int kStartTimeoutMs = 30000;
constexpr int kStopTimeoutMs = 5000;

}  // namespace

DevServerProcess::DevServerProcess() : m_process(std::make_unique<QProcess>()) {}

DevServerProcess::~DevServerProcess() {
    if (m_process->state() == QProcess::NotRunning)
        return;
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
    QString program = qEnvironmentVariable("QUILLON_DEVSERVER");
#ifdef QUILLON_DEVSERVER_BUILT_AT
    if (program.isEmpty())
        program = QStringLiteral(QUILLON_DEVSERVER_BUILT_AT);
#endif
    if (program.isEmpty() || m_process->state() != QProcess::NotRunning)
        return false;
    m_dir = std::make_unique<QTemporaryDir>();
    if (!m_dir->isValid())
        return false;

    QStringList arguments{QStringLiteral("--data"),          m_dir->path(),
                          QStringLiteral("--dispatch-port"), QStringLiteral("0"),
                          QStringLiteral("--https-port"),    QStringLiteral("0")};
    if (!accountsJson.isEmpty()) {
        const QString path = m_dir->filePath(QStringLiteral("test-accounts.json"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(accountsJson) != accountsJson.size())
            return false;
        file.close();
        arguments << QStringLiteral("--accounts") << path;
    }

    // The server traces every line; a file keeps that pipe from filling and
    // leaves the trace to read when a test fails.
    m_process->setStandardErrorFile(m_dir->filePath(QStringLiteral("devserver.log")));
    m_process->setProgram(program);
    m_process->setArguments(arguments);

    QByteArray output;
    QByteArray readyLine;
    QObject::connect(m_process.get(), &QProcess::readyReadStandardOutput, m_process.get(), [&] {
        output += m_process->readAllStandardOutput();
        const qsizetype end = output.indexOf('\n');
        if (readyLine.isEmpty() && end >= 0)
            readyLine = output.left(end);
    });
    m_process->start();
    const bool ready = WaitUntil(
        [&] { return !readyLine.isEmpty() || m_process->state() == QProcess::NotRunning; },
        kStartTimeoutMs);
    // From here on nothing is expected on stdout; drain it so the pipe never fills.
    QObject::disconnect(m_process.get(), &QProcess::readyReadStandardOutput, nullptr, nullptr);
    QObject::connect(m_process.get(), &QProcess::readyReadStandardOutput, m_process.get(),
                     [p = m_process.get()] { p->readAllStandardOutput(); });
    if (!ready || readyLine.isEmpty())
        return false;

    static const QRegularExpression pattern(
        QStringLiteral(R"(^READY dispatch=(\d+) ns=(\d+) https=(\d+) nexus=(\S+) ca=(.+)$)"));
    const QRegularExpressionMatch match = pattern.match(QString::fromUtf8(readyLine));
    if (!match.hasMatch())
        return false;
    m_dispatchPort = static_cast<quint16>(match.captured(1).toUInt());
    m_httpsPort = static_cast<quint16>(match.captured(3).toUInt());
    m_nexusUrl = match.captured(4);
    m_caFile = match.captured(5);
    return m_dispatchPort != 0 && m_httpsPort != 0;
}

}  // namespace quillon::test
