#pragma once

#include <QByteArray>
#include <QObject>
#include <functional>

#include "tools/devserver/LineFramer.h"

class QSocketNotifier;

namespace quillon::devserver {

// Lines on a file descriptor (standard input) that make the server act, so a
// test can trigger what the real service does on its own (mail arriving, a
// challenge). Each answer is written as one line to standard output.
class ControlChannel : public QObject {
  public:
    using Handler = std::function<QByteArray(const QByteArray& line)>;

    ControlChannel(int fd, Handler handler, QObject* parent = nullptr);
    ~ControlChannel() override;

  private:
    void readInput();
    static void answer(const QByteArray& line);

    int m_fd;
    Handler m_handler;
    QSocketNotifier* m_notifier;
    LineFramer m_framer{4096};
};

}  // namespace quillon::devserver
