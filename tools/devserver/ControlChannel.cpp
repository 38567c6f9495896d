/*
 * Turns lines read from a descriptor into handler calls. Each time the notifier reports input,
 * readInput reads up to 4096 bytes and feeds them to a LineFramer that caps a line at 4096 bytes.
 * Each non-blank line, trimmed, goes to the handler, and the handler's reply goes to standard
 * output. End of input, a read error or an overlong line disables the notifier for good.
 */
#include "tools/devserver/ControlChannel.h"

#include <unistd.h>
#include <QSocketNotifier>
#include <cerrno>
#include <cstdio>

#include "tools/devserver/WireText.h"

namespace quillon::devserver {

ControlChannel::ControlChannel(int fd, Handler handler, QObject* parent)
    : QObject(parent),
      m_fd(fd),
      m_handler(std::move(handler)),
      m_notifier(new QSocketNotifier(fd, QSocketNotifier::Read, this)) {
    connect(m_notifier, &QSocketNotifier::activated, this, &ControlChannel::readInput);
}

ControlChannel::~ControlChannel() = default;

void ControlChannel::readInput() {
    char buffer[4096];
    const ssize_t count = ::read(m_fd, buffer, sizeof buffer);
    // EINTR and EAGAIN leave the notifier enabled, so the next activation retries the read.
    if (count < 0 && (errno == EINTR || errno == EAGAIN))
        return;
    if (count <= 0) {
        // End of input (or none to begin with): the server runs on without it.
        m_notifier->setEnabled(false);
        return;
    }
    m_framer.append(QByteArray(buffer, qsizetype(count)));
    QByteArray line;
    for (;;) {
        const LineFramer::Result result = m_framer.next(&line);
        if (result == LineFramer::Result::NeedMore)
            return;
        if (result == LineFramer::Result::Overlong) {
            answer("ERR control line too long; control channel closed");
            m_notifier->setEnabled(false);
            return;
        }
        if (line.endsWith('\r'))
            line.chop(1);
        // Blank lines get no answer; every other line gets exactly one answer line, in input
        // order.
        if (!line.trimmed().isEmpty())
            answer(m_handler(line.trimmed()));
    }
}

void ControlChannel::answer(const QByteArray& line) {
    const QByteArray out = Printable(line) + '\n';
    // Flushed at once, so a process reading standard output sees each answer as soon as its
    // command is handled.
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    std::fflush(stdout);
}

}  // namespace quillon::devserver
