#include "mainframe/SingleInstance.h"

#include <unistd.h>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>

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
    : QObject(parent), m_key(settingsKey), m_lock(LockPath(settingsKey)) {
    // Held for as long as the program runs: never stale by age, only when
    // the process that holds it is gone.
    m_lock.setStaleLockTime(0);
    connect(&m_server, &QLocalServer::newConnection, this, &SingleInstance::OnConnection);
}

SingleInstance::~SingleInstance() {
    m_server.close();
}

bool SingleInstance::Claim(std::function<void()> onRaise, std::chrono::milliseconds wait) {
    if (m_lock.tryLock(wait)) {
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
    if (m_lock.error() != QLockFile::LockFailedError) {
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
