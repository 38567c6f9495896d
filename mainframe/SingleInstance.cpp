#include "mainframe/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QThread>
#include <cerrno>

#include "platform/AppPaths.h"
#include "platform/DebugTrace.h"

namespace quillon {

namespace {

constexpr auto kRaise = "raise\n";
constexpr int kReachMs = 2000;

// $XDG_RUNTIME_DIR (private to the user, emptied at log-out), else a folder
// of the user's own under the temporary folder.
QString RuntimeFolder() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && IsOwnWritableFolder(runtime))
        return runtime;
    const QString dir =
        QDir::tempPath() + QStringLiteral("/quillon-") + QString::number(::geteuid());
    MakePrivateDir(dir);
    return dir;
}

QString BaseName(const QString& settingsKey) {
    const QByteArray hash =
        QCryptographicHash::hash(QFileInfo(settingsKey).absoluteFilePath().toUtf8(),
                                 QCryptographicHash::Sha256)
            .toHex()
            .left(16);
    return RuntimeFolder() + QStringLiteral("/quillon-") + QString::fromLatin1(hash);
}

}  // namespace

QString SingleInstance::LockPath(const QString& settingsKey) {
    return BaseName(settingsKey) + QStringLiteral(".lock");
}

QString SingleInstance::SocketPath(const QString& settingsKey) {
    return BaseName(settingsKey) + QStringLiteral(".sock");
}

SingleInstance::SingleInstance(const QString& settingsKey, QObject* parent)
    : QObject(parent), m_key(settingsKey) {
    connect(&m_server, &QLocalServer::newConnection, this, &SingleInstance::OnConnection);
}

SingleInstance::~SingleInstance() {
    m_server.close();
    if (m_lockFd >= 0) {
        // Removed while still held, so no later copy can lock a file that is
        // no longer the one at the path.
        ::unlink(QFile::encodeName(LockPath(m_key)).constData());
        ::close(m_lockFd);
    }
}

SingleInstance::Lock SingleInstance::TryLock(std::chrono::milliseconds wait) {
    const QByteArray path = QFile::encodeName(LockPath(m_key));
    const QDeadlineTimer deadline(wait);
    for (;;) {
        // Close-on-exec: a copy started by a restart must not inherit it.
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0)
            return Lock::kUnusable;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            // The holder that ended may have removed the file after we opened
            // it: then the lock is on a file nobody else will find.
            struct stat held {
            }, named{};
            if (::fstat(fd, &held) == 0 && ::stat(path.constData(), &named) == 0 &&
                held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
                const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
                if (::ftruncate(fd, 0) != 0 || ::write(fd, pid.constData(), pid.size()) < 0)
                    DebugTrace(QStringLiteral("SingleInstance: cannot write %1\n")
                                   .arg(QFile::decodeName(path)));
                m_lockFd = fd;
                return Lock::kHeld;
            }
            ::close(fd);
            continue;
        }
        const int error = errno;
        ::close(fd);
        if (error != EWOULDBLOCK)
            return Lock::kUnusable;
        if (deadline.hasExpired())
            return Lock::kTaken;
        // A copy that is ending (a restart) gives it up within moments.
        QThread::msleep(20);
    }
}

bool SingleInstance::Claim(std::function<void()> onRaise, std::chrono::milliseconds wait) {
    const Lock lock = TryLock(wait);
    if (lock == Lock::kHeld) {
        m_onRaise = std::move(onRaise);
        const QString socket = SocketPath(m_key);
        // What a crashed copy left behind.
        QLocalServer::removeServer(socket);
        m_server.setSocketOptions(QLocalServer::UserAccessOption);
        if (!m_server.listen(socket))
            DebugTrace(QStringLiteral("SingleInstance: cannot listen on %1: %2\n")
                           .arg(socket, m_server.errorString()));
        return true;
    }
    if (lock == Lock::kUnusable) {
        // No usable runtime folder (somebody else's, full): better two
        // copies than none.
        DebugTrace(QStringLiteral("SingleInstance: cannot lock %1\n").arg(LockPath(m_key)));
        return true;
    }
    QLocalSocket socket;
    socket.connectToServer(SocketPath(m_key));
    if (socket.waitForConnected(kReachMs)) {
        socket.write(kRaise);
        socket.waitForBytesWritten(kReachMs);
        socket.disconnectFromServer();
    } else {
        DebugTrace(QStringLiteral("SingleInstance: the running copy does not answer\n"));
    }
    return false;
}

void SingleInstance::OnConnection() {
    while (QLocalSocket* client = m_server.nextPendingConnection()) {
        connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
        connect(client, &QLocalSocket::readyRead, this, [this, client] {
            // Only the one request is known; anything else is ignored.
            if (!client->canReadLine()) {
                if (client->bytesAvailable() > 64)
                    client->abort();
                return;
            }
            if (client->readLine(64) == kRaise && m_onRaise)
                m_onRaise();
            client->disconnectFromServer();
        });
    }
}

}  // namespace quillon
