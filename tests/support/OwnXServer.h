#pragma once

#include <QByteArray>
#include <QProcess>
#include <QSize>
#include <QStandardPaths>
#include <QStringList>
#include <memory>

namespace quillon::test {

// An Xvfb of our own, so the tests need no desktop: the server picks a free
// display number and writes it to its standard output. -noreset: it would
// refuse connections while it resets after its last client left.
class OwnXServer {
  public:
    ~OwnXServer() { Stop(); }

    // `name` empty: any free display number.
    bool Start(const QSize& size = QSize(640, 480), const QByteArray& name = {}) {
        const QString xvfb = QStandardPaths::findExecutable("Xvfb");
        if (xvfb.isEmpty())
            return false;
        m_process = std::make_unique<QProcess>();
        m_process->setProcessChannelMode(QProcess::SeparateChannels);
        QStringList arguments;
        if (!name.isEmpty())
            arguments << QString::fromLatin1(name);
        arguments << "-displayfd"
                  << "1"
                  << "-noreset"
                  << "-nolisten"
                  << "tcp"
                  << "-screen"
                  << "0" << QString("%1x%2x24").arg(size.width()).arg(size.height());
        m_process->start(xvfb, arguments);
        QByteArray out;
        while (!out.contains('\n') && m_process->waitForReadyRead(10000))
            out += m_process->readAllStandardOutput();
        bool ok = false;
        const int number = out.trimmed().toInt(&ok);
        if (!ok)
            return false;
        m_name = ":" + QByteArray::number(number);
        return true;
    }
    void Stop() {
        if (!m_process)
            return;
        // Terminated, not killed, so that it frees its display number.
        m_process->terminate();
        if (!m_process->waitForFinished(10000)) {
            m_process->kill();
            m_process->waitForFinished(10000);
        }
        m_process.reset();
    }
    QByteArray Name() const { return m_name; }

  private:
    std::unique_ptr<QProcess> m_process;
    QByteArray m_name;
};

}  // namespace quillon::test
