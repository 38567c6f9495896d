/*
 * Wraps a non-blocking POSIX TCP socket in event-loop callbacks. Connect resolves the host, or the
 * proxy that ProxyConfig::ForHost picks, through QHostInfo, starts a non-blocking connect and
 * reports the outcome through OnConnect; with a proxy, an HTTP CONNECT or SOCKS5 handshake runs
 * between the TCP connect and OnConnect(0). Private keeps the descriptor, a state machine and two
 * QSocketNotifiers whose enabling follows the state: readable data becomes OnReceive, a peer close
 * OnClose, a pending connection OnAccept, and writability OnSend when asked for. Release returns
 * everything to Closed and voids any failure still queued.
 */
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
#include <QTimer>
#include <cerrno>

#include "platform/ProxyConfig.h"

namespace quillon {

namespace {

// The port goes in network byte order; any address that is not IPv6 is written as IPv4. The
// returned length is the one bind and connect expect for that family.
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

// What may go into a proxy's request as a host: a name of letters, digits,
// dots, hyphens and underscores, or an address. Anything else (a line break
// from a hostile server, a space) would change the request.
bool IsPlainHost(const QString& host) {
    // 255 is the most a SOCKS name can carry in its one-byte length. Address literals, IPv6 ones
    // with their colons included, pass before the character check.
    if (host.isEmpty() || host.size() > 255)
        return false;
    if (!QHostAddress(host).isNull())
        return true;
    for (const QChar c : host) {
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'.' && c != u'-' && c != u'_')
            return false;
    }
    return true;
}

// A proxy that takes the connection and then says nothing must not hold the
// connect forever.
constexpr int kHandshakeTimeoutMs = 30000;
// Cap on the HTTP proxy's answer head; reaching it fails the handshake as Refused.
constexpr qsizetype kMaxProxyAnswer = 16 * 1024;

}  // namespace

struct AsyncSocket::Private {
    // Handshaking: connected to the proxy, asking it for the connection.
    enum class State { Closed, Resolving, Connecting, Handshaking, Connected, Listening };
    // SOCKS runs Greeting, Credentials when asked, then ReplyHead and ReplyRest; HTTP uses only
    // HttpAnswer. Request is never waited on: SendSocksRequest moves straight to ReplyHead.
    enum class Step { Greeting, Credentials, Request, ReplyHead, ReplyRest, HttpAnswer };

    explicit Private(AsyncSocket* q) : q(q) {}
    ~Private() { Release(); }

    AsyncSocket* q;
    // Notifiers, the handshake timer and lookup callbacks hang on this object, so they all go when
    // Private is destroyed.
    QObject context;  // parent of the notifiers, target of lookups
    int fd = -1;
    State state = State::Closed;
    int lastError = 0;
    // -1 while no lookup runs.
    int lookupId = -1;
    bool sendNotification = false;
    QSocketNotifier* readNotifier = nullptr;
    QSocketNotifier* writeNotifier = nullptr;
    // The connection through a proxy: where to, and how far the handshake is.
    ProxyConfig proxy;
    QString target;
    quint16 targetPort = 0;
    Step step = Step::Greeting;
    QByteArray answer;
    // The handshake reads until answer holds this many bytes in all; it is a total, not a
    // remainder.
    qsizetype wanted = 0;  // bytes of the SOCKS answer still to read
    QTimer* handshakeTimer = nullptr;
    // Raised by every Release and FailLater; a queued failure runs only if the count still matches
    // its own.
    quint64 failures = 0;  // tells a FailLater still due from a newer connect

    // lastError is left alone, so an errno stored just before Release survives it.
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
        if (handshakeTimer)
            handshakeTimer->stop();
        answer.clear();
        ++failures;
        state = State::Closed;
    }

    // Notifiers may be dropped from inside their own callback, so they are
    // disabled now and deleted later.
    void DropNotifiers() {
        // Disconnecting first ensures no later activation reaches the lambdas, whose Private may
        // be mid-release.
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
        // Both watch the same descriptor; UpdateNotifiers decides which of them may fire.
        readNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, &context);
        writeNotifier = new QSocketNotifier(fd, QSocketNotifier::Write, &context);
        QObject::connect(readNotifier, &QSocketNotifier::activated, &context,
                         [this] { OnReadable(); });
        QObject::connect(writeNotifier, &QSocketNotifier::activated, &context,
                         [this] { OnWritable(); });
        UpdateNotifiers();
    }

    void UpdateNotifiers() {
        // Reading is watched while connected, listening or handshaking; writing while a connect is
        // pending, since its completion shows as writability, or when the owner asked for OnSend.
        // Without that request a writable socket would wake the loop without end.
        if (readNotifier)
            readNotifier->setEnabled(state == State::Connected || state == State::Listening ||
                                     state == State::Handshaking);
        if (writeNotifier)
            writeNotifier->setEnabled(state == State::Connecting ||
                                      (state == State::Connected && sendNotification));
    }

    bool OpenSocket(int family) {
        // Non-blocking, so connect returns EINPROGRESS and recv never stalls the loop;
        // close-on-exec keeps the descriptor out of child processes.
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
        // Disables Nagle's delay so short protocol lines leave at once.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // EINPROGRESS is the usual answer of a non-blocking connect; any other error fails now and
        // returns false with lastError set.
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

    // Takes the first IPv4 address, else the first address of any family: for [v6a, v4b] it
    // connects to v4b.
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
        // Nothing to connect to: through a proxy this is told as the proxy being unreachable,
        // directly as EHOSTUNREACH. No descriptor exists yet, so setting Closed is enough.
        if (chosen.isNull()) {
            state = State::Closed;
            lastError =
                proxy.IsSet() ? ErrorOfProxyFailure(ProxyFailure::Unreachable) : EHOSTUNREACH;
            q->OnConnect(lastError);
            return;
        }
        if (!StartConnect(chosen, port)) {
            // With a proxy, the errno of the failed socket or connect is replaced by the proxy
            // failure code.
            if (proxy.IsSet())
                lastError = ErrorOfProxyFailure(ProxyFailure::Unreachable);
            const int error = lastError;
            q->OnConnect(error);
        }
    }

    void OnWritable() {
        // The result of the pending connect is read from SO_ERROR once the socket turns writable.
        if (state == State::Connecting) {
            int error = 0;
            socklen_t len = sizeof error;
            if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0)
                error = errno;
            // With a proxy the owner hears nothing until the handshake ends in HandshakeDone or
            // HandshakeFailed.
            if (error == 0 && proxy.IsSet()) {
                state = State::Handshaking;
                UpdateNotifiers();
                BeginHandshake();
                return;
            }
            if (error == 0) {
                state = State::Connected;
            } else {
                // A connect that failed leaves nothing open behind it.
                Release();
                lastError = proxy.IsSet() ? ErrorOfProxyFailure(ProxyFailure::Unreachable) : error;
                error = lastError;
            }
            UpdateNotifiers();
            q->OnConnect(error);
            return;
        }
        // Reached only while the owner keeps send notification on, as UpdateNotifiers enables
        // writing for Connected only then.
        if (state == State::Connected)
            q->OnSend(0);
    }

    // ---- the proxy's handshake ----------------------------------------------

    void BeginHandshake() {
        // Created once and reused; its timeout fails the handshake as Unreachable, while
        // HandshakeDone and Release stop it.
        if (!handshakeTimer) {
            handshakeTimer = new QTimer(&context);
            handshakeTimer->setSingleShot(true);
            QObject::connect(handshakeTimer, &QTimer::timeout, &context, [this] {
                HandshakeFailed(ErrorOfProxyFailure(ProxyFailure::Unreachable));
            });
        }
        handshakeTimer->start(kHandshakeTimeoutMs);
        answer.clear();
        if (proxy.type == ProxyConfig::Type::Http) {
            // An IPv6 literal needs brackets: target "::1" with port 80 gives "[::1]:80".
            QByteArray authority =
                target.contains(u':') ? '[' + target.toLatin1() + ']' : target.toLatin1();
            authority += ':' + QByteArray::number(targetPort);
            QByteArray request =
                "CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority + "\r\n";
            if (!proxy.user.isEmpty()) {
                // Basic authentication: "user:password" in UTF-8, then base64.
                request += "Proxy-Authorization: Basic " +
                           (proxy.user + u':' + proxy.password).toUtf8().toBase64() + "\r\n";
            }
            step = Step::HttpAnswer;
            return Write(request + "\r\n");
        }
        // SOCKS5: no authentication, or user name and password when we have them.
        step = Step::Greeting;
        wanted = 2;
        // Offers one method, or two when credentials exist; the Greeting case accepts the proxy's
        // choice of 0 or 2.
        Write(proxy.user.isEmpty() ? QByteArray("\x05\x01\x00", 3)
                                   : QByteArray("\x05\x02\x00\x02", 4));
    }

    void Write(const QByteArray& bytes) {
        // A few bytes into a fresh connection: they fit, or the proxy is no use.
        const ssize_t n = ::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL);
        if (n != bytes.size())
            HandshakeFailed(ErrorOfProxyFailure(ProxyFailure::Refused));
    }

    // A connect that fails before it starts, reported from the event loop as
    // one that failed later; a Close before then drops it.
    void FailLater(int error) {
        // Resolving keeps IsOpen true until the queued report runs; a Close or new Connect in
        // between moves failures on and the report is dropped.
        state = State::Resolving;
        const quint64 attempt = ++failures;
        QMetaObject::invokeMethod(
            &context,
            [this, attempt, error] {
                if (state != State::Resolving || attempt != failures)
                    return;
                state = State::Closed;
                lastError = error;
                q->OnConnect(error);
            },
            Qt::QueuedConnection);
    }

    void HandshakeFailed(int error) {
        // Release first, then the error, so the reported code is not lost.
        Release();
        lastError = error;
        q->OnConnect(error);
    }

    void HandshakeDone() {
        // Write watching goes back off unless the owner asked for it, as UpdateNotifiers shows.
        handshakeTimer->stop();
        answer.clear();
        state = State::Connected;
        UpdateNotifiers();
        q->OnConnect(0);
    }

    void OnHandshakeReadable() {
        if (step == Step::HttpAnswer)
            return ReadHttpAnswer();
        // Reads only the missing bytes, so nothing beyond the SOCKS answer is taken from the
        // server's stream. A partial answer waits for the next read notification; EOF or an error
        // fails as Refused.
        while (state == State::Handshaking && answer.size() < wanted) {
            char buffer[512];
            const ssize_t n = ::recv(fd, buffer, size_t(wanted - answer.size()), 0);
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
                return;
            if (n <= 0)
                return HandshakeFailed(ErrorOfProxyFailure(ProxyFailure::Refused));
            answer.append(buffer, n);
        }
        if (answer.size() == wanted)
            OnSocksAnswer();
    }

    void OnSocksAnswer() {
        const auto byte = [this](qsizetype i) { return quint8(answer.at(i)); };
        switch (step) {
            case Step::Greeting:
                // The first byte must be 5 in every SOCKS5 answer the code accepts.
                if (byte(0) != 5)
                    return HandshakeFailed(ErrorOfProxyFailure(ProxyFailure::Refused));
                if (byte(1) == 0)
                    return SendSocksRequest();
                if (byte(1) == 2 && !proxy.user.isEmpty()) {
                    // Each length travels in one byte, hence the cut at 255 bytes.
                    const QByteArray user = proxy.user.toUtf8().left(255);
                    const QByteArray password = proxy.password.toUtf8().left(255);
                    step = Step::Credentials;
                    answer.clear();
                    wanted = 2;
                    // Version 1, then the user name and the password, each after its length byte.
                    return Write('\x01' + QByteArray(1, char(user.size())) + user +
                                 QByteArray(1, char(password.size())) + password);
                }
                // 0xFF: none of our methods; 2 without credentials of ours.
                return HandshakeFailed(ErrorOfProxyFailure(byte(1) == 2 || byte(1) == 0xFF
                                                               ? ProxyFailure::Credentials
                                                               : ProxyFailure::Refused));
            case Step::Credentials:
                // Only a zero second byte accepts the credentials.
                if (byte(1) != 0)
                    return HandshakeFailed(ErrorOfProxyFailure(ProxyFailure::Credentials));
                return SendSocksRequest();
            case Step::Request:
                break;
            case Step::ReplyHead: {
                // A wrong version byte goes through SocksReplyError as 1, which lands on Refused.
                if (byte(0) != 5 || byte(1) != 0)
                    return HandshakeFailed(SocksReplyError(byte(0) == 5 ? byte(1) : 1));
                // The address the proxy bound follows; its length is in its type.
                const quint8 type = byte(3);
                // The address type sets how many bytes follow the four-byte head: type 1 gives 4 +
                // 2, type 4 gives 16 + 2, type 3 a name whose length byte is read first (-1), any
                // other fails. For type 1 wanted becomes 10.
                const qsizetype rest = type == 1 ? 4 + 2 : type == 4 ? 16 + 2 : type == 3 ? -1 : 0;
                if (rest == 0)
                    return HandshakeFailed(ErrorOfProxyFailure(ProxyFailure::Refused));
                step = Step::ReplyRest;
                // For a name, one more byte brings the answer to 5, the length byte.
                wanted = rest > 0 ? answer.size() + rest : answer.size() + 1;
                return OnHandshakeReadable();
            }
            case Step::ReplyRest:
                // A name passes here twice: at 5 bytes its length sets the total, e.g. length 9
                // gives 5 + 9 + 2 = 16; the second pass completes the handshake.
                if (byte(3) == 3 && answer.size() == 5) {
                    wanted = 5 + byte(4) + 2;  // a name: its length first
                    return OnHandshakeReadable();
                }
                return HandshakeDone();
            case Step::HttpAnswer:
                break;
        }
    }

    void SendSocksRequest() {
        QByteArray request("\x05\x01\x00", 3);
        // The target is tried as an address literal first; only otherwise is the name sent.
        const QHostAddress address(target);
        if (address.protocol() == QAbstractSocket::IPv4Protocol) {
            const quint32 v4 = htonl(address.toIPv4Address());
            request += '\x01' + QByteArray(reinterpret_cast<const char*>(&v4), 4);
        } else if (address.protocol() == QAbstractSocket::IPv6Protocol) {
            const Q_IPV6ADDR v6 = address.toIPv6Address();
            request += '\x04' + QByteArray(reinterpret_cast<const char*>(v6.c), 16);
        } else {
            // The proxy looks the name up: ours may not even resolve it.
            const QByteArray name = target.toLatin1();
            // One length byte, so the name must fit 255 bytes; IsPlainHost already held it to
            // ASCII of at most 255 characters.
            request += '\x03' + QByteArray(1, char(name.size())) + name;
        }
        // Port in big-endian order, high byte first.
        request += char(targetPort >> 8);
        request += char(targetPort & 0xFF);
        step = Step::ReplyHead;
        answer.clear();
        wanted = 4;
        Write(request);
    }

    // The server behind the proxy could not be reached: as a direct connect
    // would say. The proxy's own refusals are the user's to hear about.
    static int SocksReplyError(quint8 reply) {
        // Codes 3 to 6 become the errno a direct connect would give; every other code, 1 included,
        // counts as the proxy refusing.
        switch (reply) {
            case 3:
                return ENETUNREACH;
            case 4:
                return EHOSTUNREACH;
            case 5:
                return ECONNREFUSED;
            case 6:
                return ETIMEDOUT;
            default:
                return ErrorOfProxyFailure(ProxyFailure::Refused);
        }
    }

    // Read a byte at a time: what follows the blank line is the server's.
    void ReadHttpAnswer() {
        // One byte per recv, so nothing past the blank line is consumed and the server's first
        // bytes stay for OnReceive.
        while (state == State::Handshaking) {
            char c;
            const ssize_t n = ::recv(fd, &c, 1, 0);
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
                return;
            // Checked before appending, so the head holds at most kMaxProxyAnswer bytes.
            if (n <= 0 || answer.size() >= kMaxProxyAnswer)
                return HandshakeFailed(ErrorOfProxyFailure(ProxyFailure::Refused));
            answer.append(c);
            // Accepts a CRLF blank line or a bare LF one.
            if (answer.endsWith("\r\n\r\n") || answer.endsWith("\n\n"))
                return OnHttpAnswer();
        }
    }

    void OnHttpAnswer() {
        // "HTTP/1.1 200 Connection established"
        const QList<QByteArray> words = answer.left(answer.indexOf('\n')).simplified().split(' ');
        // "HTTP/1.1 200 Connection established" gives 200. Any 2xx completes, 407 means
        // credentials, and anything else, a first line that does not parse included (0), is a
        // refusal.
        const int status = words.size() >= 2 && words[0].startsWith("HTTP/") ? words[1].toInt() : 0;
        if (status >= 200 && status < 300)
            return HandshakeDone();
        if (status == 407)
            return HandshakeFailed(ErrorOfProxyFailure(ProxyFailure::Credentials));
        HandshakeFailed(ErrorOfProxyFailure(ProxyFailure::Refused));
    }

    void OnReadable() {
        if (state == State::Handshaking)
            return OnHandshakeReadable();
        if (state == State::Listening) {
            q->OnAccept(0);
            return;
        }
        if (state != State::Connected)
            return;
        char probe;
        // Peeking tells data from end of stream without consuming it; the owner reads the data
        // itself through Receive.
        const ssize_t n = ::recv(fd, &probe, 1, MSG_PEEK);
        if (n > 0) {
            q->OnReceive(0);
            return;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            return;
        // 0 for an orderly close by the peer, otherwise the errno of the failed peek.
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
    // Drops any earlier connection, lookup or queued failure first. True means the outcome comes
    // later through OnConnect; false means it failed at once with LastError set and no callback
    // follows.
    d->Release();
    d->lastError = 0;
    d->proxy = ProxyConfig::ForHost(host);
    d->target = host;
    d->targetPort = port;
    if (d->proxy.type == ProxyConfig::Type::Unusable) {
        d->proxy = {};
        // An unusable proxy setting is still reported through OnConnect, from the loop, like the
        // other proxy failures.
        d->FailLater(ErrorOfProxyFailure(ProxyFailure::Unusable));
        return true;
    }
    if (d->proxy.IsSet() && !IsPlainHost(host)) {
        // Through a proxy the host goes into the request text, so anything but a plain name or
        // address is turned away at once.
        d->lastError = EINVAL;
        return false;
    }
    const QString via = d->proxy.IsSet() ? d->proxy.host : host;
    const quint16 viaPort = d->proxy.IsSet() ? d->proxy.port : port;
    QHostAddress address;
    // A literal address skips the lookup; a direct connect that fails here returns false, one
    // through a proxy is reported later.
    if (address.setAddress(via)) {
        if (d->StartConnect(address, viaPort))
            return true;
        if (!d->proxy.IsSet())
            return false;
        // Said through OnConnect, where the proxy's failures are told to the user.
        d->FailLater(ErrorOfProxyFailure(ProxyFailure::Unreachable));
        return true;
    }
    d->state = Private::State::Resolving;
    Private* priv = d.get();
    // The raw pointer is tied to the context object inside Private, so the callback cannot run
    // after Private is gone.
    d->lookupId = QHostInfo::lookupHost(via, &d->context, [priv, viaPort](const QHostInfo& info) {
        priv->OnLookup(info, viaPort);
    });
    return true;
}

bool AsyncSocket::Listen(quint16 port, const QHostAddress& address) {
    d->Release();
    sockaddr_storage sa;
    const socklen_t len = ToSockaddr(address, port, sa);
    if (!d->OpenSocket(sa.ss_family))
        return false;
    const int one = 1;
    // Lets the port be bound again while earlier connections on it linger in TIME_WAIT.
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
    // The accepted descriptor is non-blocking and close-on-exec like the others; the peer starts
    // Connected with no OnConnect, after its earlier connection is released.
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
    // Works in any state with a descriptor, so data left after OnClose can still be read; 0 means
    // end of stream and -1 leaves errno in lastError.
    const ssize_t n = ::recv(d->fd, buffer, static_cast<size_t>(size), 0);
    if (n < 0)
        d->lastError = errno;
    return n;
}

qint64 AsyncSocket::Send(const char* data, qint64 size) {
    // Refused while connecting or handshaking, so nothing of the owner's mixes into the proxy
    // exchange. The count returned may be smaller than size.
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
    // True also while resolving or while a queued failure is pending, when no descriptor exists
    // yet.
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
    // The caller gets the descriptor and must close it; this object forgets it without closing.
    const int fd = d->fd;
    d->DropNotifiers();
    d->fd = -1;
    d->state = Private::State::Closed;
    return fd;
}

void AsyncSocket::SetSendNotification(bool enabled) {
    // Turn it on to get OnSend each time the connected socket becomes writable.
    d->sendNotification = enabled;
    d->UpdateNotifiers();
}

// The default handlers ignore every event; subclasses override the ones they need.
void AsyncSocket::OnConnect(int) {}
void AsyncSocket::OnReceive(int) {}
void AsyncSocket::OnSend(int) {}
void AsyncSocket::OnClose(int) {}
void AsyncSocket::OnAccept(int) {}

}  // namespace quillon
