#include "platform/AsyncSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QHostInfo>
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <cerrno>

namespace quillon {

namespace {

socklen_t ToSockaddr(const QHostAddress& address, quint16 port, sockaddr_storage& out) {
    out = {};
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        auto* sin6 = reinterpret_cast<sockaddr_in6*>(&out);
        sin6->sin6_family = AF_INET6;
        sin6->sin6_port = htons(port);
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        memcpy(&sin6->sin6_addr, bytes.c, 16);
        return sizeof(sockaddr_in6);
    }
    auto* sin = reinterpret_cast<sockaddr_in*>(&out);
    sin->sin_family = AF_INET;
    sin->sin_port = htons(port);
    sin->sin_addr.s_addr = htonl(address.toIPv4Address());
    return sizeof(sockaddr_in);
}

}  // namespace

struct AsyncSocket::Private {
    enum class State { Closed, Resolving, Connecting, Connected, Listening };

    explicit Private(AsyncSocket* q) : q(q) {}
    ~Private() { Release(); }

    AsyncSocket* q;
    QObject context;  // parent of the notifiers, target of lookups
    int fd = -1;
    State state = State::Closed;
    int lastError = 0;
    int lookupId = -1;
    bool sendNotification = false;
    QSocketNotifier* readNotifier = nullptr;
    QSocketNotifier* writeNotifier = nullptr;

    void Release() {
        if (lookupId >= 0) {
            QHostInfo::abortHostLookup(lookupId);
            lookupId = -1;
        }
        DropNotifiers();
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
        state = State::Closed;
    }

    // Notifiers may be dropped from inside their own callback, so they are
    // disabled now and deleted later.
    void DropNotifiers() {
        for (QSocketNotifier** n : {&readNotifier, &writeNotifier}) {
            if (*n) {
                (*n)->setEnabled(false);
                QObject::disconnect(*n, nullptr, nullptr, nullptr);
                (*n)->deleteLater();
                *n = nullptr;
            }
        }
    }

    void Watch() {
        DropNotifiers();
        readNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, &context);
        writeNotifier = new QSocketNotifier(fd, QSocketNotifier::Write, &context);
        QObject::connect(readNotifier, &QSocketNotifier::activated, &context,
                         [this] { OnReadable(); });
        QObject::connect(writeNotifier, &QSocketNotifier::activated, &context,
                         [this] { OnWritable(); });
        UpdateNotifiers();
    }

    void UpdateNotifiers() {
        if (readNotifier)
            readNotifier->setEnabled(state == State::Connected || state == State::Listening);
        if (writeNotifier)
            writeNotifier->setEnabled(state == State::Connecting ||
                                      (state == State::Connected && sendNotification));
    }

    bool OpenSocket(int family) {
        fd = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            lastError = errno;
            return false;
        }
        return true;
    }

    bool StartConnect(const QHostAddress& address, quint16 port) {
        sockaddr_storage sa;
        const socklen_t len = ToSockaddr(address, port, sa);
        if (!OpenSocket(sa.ss_family))
            return false;
        const int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), len) != 0 && errno != EINPROGRESS) {
            lastError = errno;
            Release();
            return false;
        }
        // Also an at-once success is reported through OnConnect, from the loop.
        state = State::Connecting;
        Watch();
        return true;
    }

    void OnLookup(const QHostInfo& info, quint16 port) {
        lookupId = -1;
        QHostAddress chosen;
        for (const QHostAddress& a : info.addresses()) {
            if (a.protocol() == QAbstractSocket::IPv4Protocol) {
                chosen = a;
                break;
            }
            if (chosen.isNull())
                chosen = a;
        }
        if (chosen.isNull()) {
            state = State::Closed;
            lastError = EHOSTUNREACH;
            q->OnConnect(EHOSTUNREACH);
            return;
        }
        if (!StartConnect(chosen, port)) {
            const int error = lastError;
            q->OnConnect(error);
        }
    }

    void OnWritable() {
        if (state == State::Connecting) {
            int error = 0;
            socklen_t len = sizeof error;
            if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0)
                error = errno;
            if (error == 0) {
                state = State::Connected;
            } else {
                // A connect that failed leaves nothing open behind it.
                Release();
                lastError = error;
            }
            UpdateNotifiers();
            q->OnConnect(error);
            return;
        }
        if (state == State::Connected)
            q->OnSend(0);
    }

    void OnReadable() {
        if (state == State::Listening) {
            q->OnAccept(0);
            return;
        }
        if (state != State::Connected)
            return;
        char probe;
        const ssize_t n = ::recv(fd, &probe, 1, MSG_PEEK);
        if (n > 0) {
            q->OnReceive(0);
            return;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            return;
        const int error = n == 0 ? 0 : errno;
        // The peer is gone: no more callbacks until the owner closes or reconnects.
        state = State::Closed;
        DropNotifiers();
        q->OnClose(error);
    }
};

AsyncSocket::AsyncSocket() : d(std::make_unique<Private>(this)) {}

AsyncSocket::~AsyncSocket() = default;

bool AsyncSocket::Connect(const QString& host, quint16 port) {
    d->Release();
    d->lastError = 0;
    QHostAddress address;
    if (address.setAddress(host))
        return d->StartConnect(address, port);
    d->state = Private::State::Resolving;
    Private* priv = d.get();
    d->lookupId = QHostInfo::lookupHost(
        host, &d->context, [priv, port](const QHostInfo& info) { priv->OnLookup(info, port); });
    return true;
}

bool AsyncSocket::Listen(quint16 port, const QHostAddress& address) {
    d->Release();
    sockaddr_storage sa;
    const socklen_t len = ToSockaddr(address, port, sa);
    if (!d->OpenSocket(sa.ss_family))
        return false;
    const int one = 1;
    setsockopt(d->fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(d->fd, reinterpret_cast<sockaddr*>(&sa), len) != 0 ||
        ::listen(d->fd, SOMAXCONN) != 0) {
        d->lastError = errno;
        d->Release();
        return false;
    }
    d->state = Private::State::Listening;
    d->Watch();
    return true;
}

bool AsyncSocket::Accept(AsyncSocket& peer) {
    if (d->state != Private::State::Listening)
        return false;
    const int fd = ::accept4(d->fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
        d->lastError = errno;
        return false;
    }
    peer.d->Release();
    peer.d->fd = fd;
    peer.d->state = Private::State::Connected;
    peer.d->Watch();
    return true;
}

qint64 AsyncSocket::Receive(char* buffer, qint64 size) {
    if (d->fd < 0) {
        d->lastError = ENOTCONN;
        return -1;
    }
    const ssize_t n = ::recv(d->fd, buffer, static_cast<size_t>(size), 0);
    if (n < 0)
        d->lastError = errno;
    return n;
}

qint64 AsyncSocket::Send(const char* data, qint64 size) {
    if (d->fd < 0 || d->state != Private::State::Connected) {
        d->lastError = ENOTCONN;
        return -1;
    }
    const ssize_t n = ::send(d->fd, data, static_cast<size_t>(size), MSG_NOSIGNAL);
    if (n < 0)
        d->lastError = errno;
    return n;
}

void AsyncSocket::Close() {
    d->Release();
}

bool AsyncSocket::IsOpen() const {
    return d->fd >= 0 || d->state == Private::State::Resolving;
}

bool AsyncSocket::IsConnected() const {
    return d->state == Private::State::Connected;
}

int AsyncSocket::Handle() const {
    return d->fd;
}

int AsyncSocket::LastError() const {
    return d->lastError;
}

QHostAddress AsyncSocket::LocalAddress() const {
    sockaddr_storage sa{};
    socklen_t len = sizeof sa;
    if (d->fd < 0 || getsockname(d->fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0)
        return {};
    return QHostAddress(reinterpret_cast<sockaddr*>(&sa));
}

quint16 AsyncSocket::LocalPort() const {
    sockaddr_storage sa{};
    socklen_t len = sizeof sa;
    if (d->fd < 0 || getsockname(d->fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0)
        return 0;
    if (sa.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<sockaddr_in6*>(&sa)->sin6_port);
    return ntohs(reinterpret_cast<sockaddr_in*>(&sa)->sin_port);
}

QHostAddress AsyncSocket::PeerAddress() const {
    sockaddr_storage sa{};
    socklen_t len = sizeof sa;
    if (d->fd < 0 || getpeername(d->fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0)
        return {};
    return QHostAddress(reinterpret_cast<sockaddr*>(&sa));
}

int AsyncSocket::Detach() {
    const int fd = d->fd;
    d->DropNotifiers();
    d->fd = -1;
    d->state = Private::State::Closed;
    return fd;
}

void AsyncSocket::SetSendNotification(bool enabled) {
    d->sendNotification = enabled;
    d->UpdateNotifiers();
}

void AsyncSocket::OnConnect(int) {}
void AsyncSocket::OnReceive(int) {}
void AsyncSocket::OnSend(int) {}
void AsyncSocket::OnClose(int) {}
void AsyncSocket::OnAccept(int) {}

}  // namespace quillon
