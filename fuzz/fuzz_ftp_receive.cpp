// Plays a hostile MSNFTP sender to the real receive connection over loopback:
// the input's first line is the offer ("<size> <file name>"), the rest is the
// byte stream the sender writes before it closes. Whatever it sends, the
// receiver ends, leaves at most the one complete file of the offered size in
// the receive folder and writes nothing anywhere else.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>

#include "conv/CFileTrans.h"
#include "ftp/SOCK_RECV.h"
#include "fuzz/FuzzSupport.h"
#include "platform/UserEvent.h"
#include "settings/SettingsStore.h"

using namespace quillon;

namespace {

// The conversation: remembers how the transfer ended.
class Owner final : public QObject {
  public:
    // Zero until the first ending code arrives; a second ending fails the check below.
    EventCode ended = 0;

  protected:
    // Only the three ending codes count; progress and other user events are ignored.
    void customEvent(QEvent* event) override {
        if (UserEvent* user = AsUserEvent(event)) {
            if (user->code() == CFileTrans::kCancelled || user->code() == CFileTrans::kFailed ||
                user->code() == CFileTrans::kReceived) {
                fuzz::Check(ended == 0, "a transfer ended twice");
                ended = user->code();
            }
        }
    }
};

// A loopback listener the receiver connects to, kept for the whole run.
int Listener(quint16& port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The zeroed address leaves port 0, so the system picks a free loopback port, which
    // getsockname reads back into `port`.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    fuzz::Check(fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
                    listen(fd, 16) == 0 &&
                    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0,
                "no loopback listener");
    port = ntohs(address.sin_port);
    return fd;
}

// Polls with a zero timeout: a readable listener has a connection waiting to be accepted.
bool Readable(int fd) {
    pollfd one{fd, POLLIN, 0};
    return poll(&one, 1, 0) > 0;
}

// Relative paths of every file below `folder`, hidden and system ones included, so files written
// anywhere in the temporary folder can be compared before and after.
QStringList FilesUnder(const QString& folder) {
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    return files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::StartApp();
    static QTemporaryDir dir;
    static const QString inbox = dir.filePath(QStringLiteral("in"));
    static quint16 port = 0;
    // The settings store and the listener are made once per process, on the first input.
    static const int listener = [] {
        InstallSettings(std::make_unique<SettingsStore>(dir.filePath(QStringLiteral("s.ini")),
                                                        dir.filePath(QStringLiteral("u/s.json"))));
        return Listener(port);
    }();
    // Emptied for each input, so a file left by the previous run is not counted as this run's.
    QDir(inbox).removeRecursively();
    QDir().mkpath(inbox);
    const QStringList filesBefore = FilesUnder(dir.path());

    QByteArray stream = fuzz::Bytes(data, size);
    // E.g. "12 a.txt\nXYZ" gives size 12, name "a.txt" and stream "XYZ"; a line without a blank is
    // all size with an empty name, and toLongLong reads text that is not a number as 0.
    const QByteArray offer = fuzz::TakeUntil(stream, '\n');
    const qsizetype blank = offer.indexOf(' ');
    Owner owner;
    auto transfer = std::make_unique<CFileTrans>();
    transfer->owner = &owner;
    transfer->cookie = QStringLiteral("1234567");
    transfer->folder = inbox;
    transfer->fileSize = offer.first(blank < 0 ? offer.size() : blank).toLongLong();
    transfer->fileName = QString::fromUtf8(blank < 0 ? QByteArray() : offer.sliced(blank + 1));
    const qint64 offeredSize = transfer->fileSize;

    SOCK_RECV::Start(*transfer, transfer->cookie, QStringLiteral("me@example.com"),
                     {{QStringLiteral("127.0.0.1"), port}});
    // One 10-second deadline bounds connecting, writing and waiting for the end together.
    const QDeadlineTimer deadline(10000);
    while (!Readable(listener) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Non-blocking, so a send into a full buffer returns EAGAIN and the event loop gets to run the
    // receiver instead of this thread blocking.
    const int peer = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    fuzz::Check(peer >= 0, "the receiver never connected");

    // Writes while the receiver reads; a receiver that has closed takes no more.
    qsizetype written = 0;
    // Stops once everything is written, once the transfer has ended, or at the deadline; any send
    // error other than a full buffer stops the writing too.
    while (written < stream.size() && owner.ended == 0 && !deadline.hasExpired()) {
        const ssize_t n = send(peer, stream.constData() + written,
                               static_cast<size_t>(stream.size() - written), MSG_NOSIGNAL);
        if (n > 0)
            written += n;
        else if (errno != EAGAIN && errno != EWOULDBLOCK)
            break;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    // Closing the write side is the sender's end of stream, which the receiver must answer by
    // ending the transfer.
    shutdown(peer, SHUT_WR);
    while (owner.ended == 0 && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Delivers the owner's queued user events, so `ended` is seen as soon as the receiver
        // posts it.
        QCoreApplication::sendPostedEvents(&owner);
    }
    fuzz::Check(owner.ended != 0, "the transfer never ended");

    const QStringList received = QDir(inbox).entryList(QDir::Files | QDir::Hidden | QDir::System);
    // A completed transfer must leave exactly the offered name at exactly the offered size; any
    // other ending must leave the folder empty.
    if (owner.ended == CFileTrans::kReceived) {
        fuzz::Check(received == QStringList{transfer->fileName}, "not exactly the one file");
        fuzz::Check(QFileInfo(QDir(inbox).filePath(transfer->fileName)).size() == offeredSize,
                    "the file differs from the offered size");
    } else {
        fuzz::Check(received.isEmpty(), "a failed transfer left a file");
    }
    QStringList filesAfter = FilesUnder(dir.path());
    // With the received files taken out, the tree must match its state before the run.
    for (const QString& name : received)
        filesAfter.removeOne(QStringLiteral("in/") + name);
    fuzz::Check(filesAfter == filesBefore, "a file written outside the receive folder");

    // The transfer goes first, while the peer is still open; its posted events are then flushed
    // before the owner on the stack is destroyed.
    transfer.reset();
    close(peer);
    QCoreApplication::sendPostedEvents();
    return 0;
}
