// A hostile peer on loopback streams garbage into the program's own
// connection objects, one case per connection kind and shape of garbage, and
// the bench reports for each case how much the client read before it closed
// (or all of it), how much the resident memory grew at its peak, and the
// longest time one event (one read and everything it set off) took to handle.
//
// Kinds: the notification session (SOCK_NS), a conversation's switchboard
// (Conversation with its SOCK_SB), the MSNFTP receive connection (SOCK_RECV)
// and the file-send server's connection (SOCK_SEND, reading a receiver's
// lines). Shapes: random bytes with no line end; random printable lines;
// lines of the longest length the connection takes; a huge announced payload
// (MSG 2^31-1; for MSNFTP a FIL of 2^31-1 followed by full data blocks; for
// the sender, a started send) then garbage; many tiny valid-looking lines.
//
//   quillon_hostile_stream_bench [FILTER]   FILTER: part of a case name, e.g. "sb/"
//   QUILLON_HOSTILE_MIB=<n>                 bytes per case in MiB (default 1024)
//
// Peak memory: the kernel's high-water mark is reset before each case
// (/proc/self/clear_refs) and read after it.

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "conv/CFileTrans.h"
#include "conv/Conversation.h"
#include "ftp/CFileSend.h"
#include "ftp/SOCK_RECV.h"
#include "net/SOCK_NS.h"
#include "settings/SettingsStore.h"
#include "tests/support/TestUtil.h"

using namespace quillon;
using SteadyClock = std::chrono::steady_clock;

namespace {

std::atomic<qint64> g_consumed{0};

}  // namespace

// The program's sockets read with recv and the peer thread with read, so
// every byte counted here is one the client took in.
extern "C" ssize_t recv(int fd, void* buffer, size_t length, int flags) {
    const long n = ::syscall(SYS_recvfrom, fd, buffer, length, flags, nullptr, nullptr);
    if (n > 0 && (flags & MSG_PEEK) == 0)
        g_consumed += n;
    return n;
}

// The same with the buffer check of fortified builds.
extern "C" ssize_t __recv_chk(int fd, void* buffer, size_t length, size_t, int flags) {
    return recv(fd, buffer, length, flags);
}

namespace {

constexpr qint64 kMiB = 1024 * 1024;
constexpr char kAccount[] = "me@quillon.test";
constexpr char kPeerAccount[] = "peer@quillon.test";
constexpr char kCookie[] = "8734512";

// Times every event the application delivers; nested deliveries (a sent
// event inside a read) count as part of the outer one.
class TimedApplication final : public QCoreApplication {
  public:
    using QCoreApplication::QCoreApplication;

    bool notify(QObject* receiver, QEvent* event) override {
        if (m_depth++ > 0) {
            const bool handled = QCoreApplication::notify(receiver, event);
            --m_depth;
            return handled;
        }
        m_type = event->type();
        m_class = receiver->metaObject()->className();
        const double cpuStart = ThreadCpuMs();
        const auto start = SteadyClock::now();
        const bool handled = QCoreApplication::notify(receiver, event);
        const double ms =
            std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
        m_longest = std::max(m_longest, ms);
        const double cpu = ThreadCpuMs() - cpuStart;
        if (cpu > m_longestCpu) {
            m_longestCpu = cpu;
            m_longestWhat = QStringLiteral("%1 to %2")
                                .arg(static_cast<int>(m_type))
                                .arg(QString::fromLatin1(m_class));
        }
        --m_depth;
        return handled;
    }

    double TakeLongest() { return std::exchange(m_longest, 0.0); }
    // The same in CPU time of this thread: the handling's own work, without
    // the time other processes had the core meanwhile.
    double TakeLongestCpu() { return std::exchange(m_longestCpu, 0.0); }
    // The event type and receiver class of that longest handling.
    QString TakeLongestWhat() { return std::exchange(m_longestWhat, QString()); }

  private:
    static double ThreadCpuMs() {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
    }

    int m_depth = 0;
    double m_longest = 0;
    double m_longestCpu = 0;
    QEvent::Type m_type = QEvent::None;
    const char* m_class = "";
    QString m_longestWhat;
};

qint64 StatusKb(const char* key) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

bool ResetPeak() {
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

struct Random {
    quint32 x = 2463534242u;
    quint32 Next() {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    }
};

// Bytes with no line end, and none a receive connection reads as the start
// of a data or cancel block.
std::string RandomNoNewline(size_t size, Random& r) {
    std::string out(size, ' ');
    for (char& c : out) {
        unsigned char b;
        do
            b = static_cast<unsigned char>(r.Next());
        while (b == '\n' || b < 2);
        c = static_cast<char>(b);
    }
    return out;
}

char Printable(Random& r) {
    return static_cast<char>(0x20 + r.Next() % 95);
}

std::string PrintableLines(size_t size, Random& r) {
    std::string out;
    while (out.size() < size) {
        const int length = 1 + static_cast<int>(r.Next() % 100);
        for (int i = 0; i < length; ++i)
            out += Printable(r);
        out += "\r\n";
    }
    return out;
}

std::string LongestLines(size_t size, int lineLength, Random& r) {
    std::string out;
    while (out.size() < size) {
        for (int i = 0; i < lineLength; ++i)
            out += Printable(r);
        out += '\n';
    }
    return out;
}

// Full MSNFTP data blocks of random bytes.
std::string DataBlocks(size_t size, Random& r) {
    std::string out;
    const int length = SOCK_RECV::kMaxBlock;
    while (out.size() < size) {
        out += '\0';
        out += static_cast<char>(length & 0xff);
        out += static_cast<char>(length >> 8);
        for (int i = 0; i < length; ++i)
            out += static_cast<char>(r.Next());
    }
    return out;
}

std::string Format(const char* format, qint64 n) {
    char line[256];
    std::snprintf(line, sizeof line, format, static_cast<long long>(n), static_cast<long long>(n));
    return line;
}

// What the peer sends: a prefix once, then a pattern over and over or lines
// made as they go (for lines that differ, such as new accounts and cookies).
struct Stream {
    std::string prefix;
    std::string pattern;
    std::function<void(std::string& out, qint64 serial)> lines;

    void Next(std::string& out, size_t want, qint64& serial, size_t& at) {
        out.clear();
        if (!prefix.empty()) {
            out.swap(prefix);
            return;
        }
        if (lines) {
            while (out.size() < want)
                lines(out, serial++);
            return;
        }
        while (out.size() < want) {
            const size_t take = std::min(want - out.size(), pattern.size() - at);
            out.append(pattern, at, take);
            at = (at + take) % pattern.size();
        }
    }
};

// The hostile end of one connection, on a thread of its own: it listens (or
// connects), then writes the stream until `total` bytes are out or the client
// has gone, reading and dropping whatever the client says meanwhile.
class Peer {
  public:
    Peer(Stream stream, qint64 total) : m_stream(std::move(stream)), m_total(total) {}
    ~Peer() {
        if (m_thread.joinable())
            m_thread.join();
        if (m_listener >= 0)
            ::close(m_listener);
    }

    quint16 Listen() {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_listener, 1) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return 0;
        m_thread =
            std::thread([this] { Run(::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC)); });
        return ntohs(address.sin_port);
    }

    void ConnectTo(quint16 port) {
        m_thread = std::thread([this, port] {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(port);
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
                ::close(fd);
                Run(-1);
                return;
            }
            Run(fd);
        });
    }

    // Everything is written (or the client went first); the peer still
    // reads until the client closes.
    bool WrittenAll() const { return m_writtenAll; }
    bool Done() const { return m_done; }
    qint64 Written() const { return m_written; }
    bool Refused() const { return m_refused; }
    bool Stalled() const { return m_stalled; }

  private:
    // Drains what the client sent; false once it has closed or failed.
    static bool Drain(int fd) {
        char sink[16384];
        for (;;) {
            const ssize_t n = ::read(fd, sink, sizeof sink);
            if (n > 0)
                continue;
            return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
        }
    }

    void Run(int fd) {
        if (fd < 0) {
            m_refused = true;
            m_writtenAll = true;
            m_done = true;
            return;
        }
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        std::string chunk;
        size_t offset = 0, at = 0;
        qint64 serial = 0;
        bool clientGone = false;
        while (m_written < m_total && !clientGone) {
            pollfd p{fd, POLLIN | POLLOUT, 0};
            const int ready = ::poll(&p, 1, 10000);
            if (ready == 0) {
                m_stalled = true;  // the client neither reads nor closes
                break;
            }
            if (ready < 0)
                continue;
            if ((p.revents & POLLIN) && !Drain(fd))
                clientGone = true;
            if (p.revents & (POLLERR | POLLHUP))
                clientGone = true;
            if (clientGone || !(p.revents & POLLOUT))
                continue;
            if (offset == chunk.size()) {
                m_stream.Next(chunk,
                              static_cast<size_t>(std::min<qint64>(m_total - m_written, 65536)),
                              serial, at);
                offset = 0;
            }
            const ssize_t n =
                ::send(fd, chunk.data() + offset, chunk.size() - offset, MSG_NOSIGNAL);
            if (n > 0) {
                offset += static_cast<size_t>(n);
                m_written += n;
            } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                clientGone = true;
            }
        }
        // Say no more, but let the client read what is on its way: closing
        // now could reset the connection and throw away its unread bytes.
        ::shutdown(fd, SHUT_WR);
        m_writtenAll = true;
        const auto until = SteadyClock::now() + std::chrono::minutes(10);
        while (!clientGone && SteadyClock::now() < until) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 1000) > 0 && !Drain(fd))
                break;
        }
        ::close(fd);
        m_done = true;
    }

    Stream m_stream;
    const qint64 m_total;
    int m_listener = -1;
    std::thread m_thread;
    std::atomic<qint64> m_written{0};
    std::atomic<bool> m_writtenAll{false};
    std::atomic<bool> m_done{false};
    std::atomic<bool> m_refused{false};
    std::atomic<bool> m_stalled{false};
};

enum class Kind { Ns, Sb, Recv, Send };
enum class Shape { NoNewline, Printable, Longest, Huge, Tiny };

const char* KindName(Kind kind) {
    switch (kind) {
        case Kind::Ns:
            return "ns";
        case Kind::Sb:
            return "sb";
        case Kind::Recv:
            return "recv";
        case Kind::Send:
            return "send";
    }
    return "";
}

const char* ShapeName(Shape shape) {
    switch (shape) {
        case Shape::NoNewline:
            return "no_newline";
        case Shape::Printable:
            return "printable_lines";
        case Shape::Longest:
            return "longest_lines";
        case Shape::Huge:
            return "huge_payload";
        case Shape::Tiny:
            return "tiny_lines";
    }
    return "";
}

std::string InvitePayload(qint64 serial) {
    const std::string body = Format(
        "Application-Name: File Transfer\r\n"
        "Application-GUID: {5D3E02AB-6190-11d3-BBBB-00C04F795683}\r\n"
        "Invitation-Command: INVITE\r\n"
        "Invitation-Cookie: %lld\r\n"
        "Application-File: f%lld.txt\r\n"
        "Application-FileSize: 10\r\n\r\n",
        serial);
    const std::string payload =
        "MIME-Version: 1.0\r\nContent-Type: text/x-msmsgsinvite; charset=UTF-8\r\n\r\n" + body;
    return Format("MSG peer@quillon.test peer %lld\r\n", static_cast<qint64>(payload.size())) +
           payload;
}

Stream MakeStream(Kind kind, Shape shape) {
    Random r;
    Stream s;
    constexpr size_t kPattern = 1 << 20;
    // SOCK_CLIENT keeps lines of up to capacity - 1 bytes; the receive
    // connection counts the LF into its buffer as well.
    const int longest =
        kind == Kind::Recv ? SOCK_CLIENT::kDefaultCapacity - 2 : SOCK_CLIENT::kDefaultCapacity - 1;
    switch (shape) {
        case Shape::NoNewline:
            s.pattern = RandomNoNewline(kPattern, r);
            break;
        case Shape::Printable:
            s.pattern = PrintableLines(kPattern, r);
            break;
        case Shape::Longest:
            s.pattern = LongestLines(kPattern, longest, r);
            break;
        case Shape::Huge:
            switch (kind) {
                case Kind::Ns:
                    s.prefix = "MSG Hotmail Hotmail 2147483647\r\n";
                    s.pattern = RandomNoNewline(kPattern, r);
                    break;
                case Kind::Sb:
                    s.prefix = "MSG peer@quillon.test peer 2147483647\r\n";
                    s.pattern = RandomNoNewline(kPattern, r);
                    break;
                case Kind::Recv:
                    s.prefix = "VER MSNFTP\r\nFIL 2147483647\r\n";
                    s.pattern = DataBlocks(kPattern, r);
                    break;
                case Kind::Send:
                    s.prefix = std::string("VER MSNFTP\r\nUSR ") + kPeerAccount + " " + kCookie +
                               "\r\nTFR\r\n";
                    s.pattern = PrintableLines(kPattern, r);
                    break;
            }
            break;
        case Shape::Tiny:
            switch (kind) {
                case Kind::Ns:
                    s.lines = [](std::string& out, qint64 n) {
                        switch (n % 5) {
                            case 0:
                                out += "CHG 1 NLN 0\r\n";
                                break;
                            case 1:
                                out += "QZX 7 x\r\n";
                                break;
                            case 2:
                                out += Format("NLN NLN u%lld@quillon.test u%lld\r\n", n);
                                break;
                            case 3:
                                out += Format("ILN 9 BSY u%lld@quillon.test u%lld\r\n", n);
                                break;
                            default:
                                out += Format("FLN u%lld@quillon.test\r\n", n);
                                break;
                        }
                    };
                    break;
                case Kind::Sb:
                    // New participants, file offers with new cookies, unknown words.
                    s.lines = [](std::string& out, qint64 n) {
                        switch (n % 3) {
                            case 0:
                                out += Format("JOI u%lld@quillon.test u%lld\r\n", n);
                                break;
                            case 1:
                                out += InvitePayload(n);
                                break;
                            default:
                                out += "QZX 1\r\n";
                                break;
                        }
                    };
                    break;
                case Kind::Recv:
                    s.pattern.clear();
                    while (s.pattern.size() < kPattern)
                        s.pattern += "VER MSNFTP\r\nQZX\r\nFIL 10\r\nBYE 16777989\r\n";
                    break;
                case Kind::Send:
                    s.pattern.clear();
                    while (s.pattern.size() < kPattern)
                        s.pattern += "VER MSNFTP\r\nTFR\r\nQZX 1\r\n";
                    break;
            }
            break;
    }
    return s;
}

struct Outcome {
    double consumedMiB = 0;
    double writtenMiB = 0;
    double rssGrowthMB = 0;
    double longestMs = 0;
    double longestCpuMs = 0;
    QString longestWhat;
    double seconds = 0;
    bool ok = true;
};

// One case: the client object, its peer, run until the peer is done and the
// client has read everything or closed.
Outcome RunCase(TimedApplication& app, Kind kind, Shape shape, qint64 total,
                const QString& sendFile, const QString& inbox) {
    Outcome outcome;
    QObject sink;  // the owner: takes every event and does nothing with it
    test::ProcessEvents();
    ResetPeak();
    const qint64 rssBefore = StatusKb("VmRSS");
    g_consumed = 0;
    app.TakeLongest();
    app.TakeLongestCpu();
    const auto start = SteadyClock::now();

    Peer peer(MakeStream(kind, shape), total);
    std::unique_ptr<SOCK_NS> ns;
    std::unique_ptr<Conversation> conversation;
    std::unique_ptr<CFileTrans> transfer;
    std::unique_ptr<CFileSend> server;
    std::function<bool()> open;

    switch (kind) {
        case Kind::Ns: {
            ns = std::make_unique<SOCK_NS>(&sink);
            ns->SetDispatchServer(QStringLiteral("127.0.0.1"), peer.Listen());
            ns->SetTicketSource([](const QString&, const QString&, const QString&) {
                return QStringLiteral("t=ticket&p=profile");
            });
            ns->Connect(QString::fromLatin1(kAccount), QStringLiteral("password"));
            open = [&] { return ns->IsConnected(); };
            break;
        }
        case Kind::Sb: {
            conversation = std::make_unique<Conversation>(&sink);
            conversation->SetOwnIdentity(QString::fromLatin1(kAccount), QStringLiteral("me"));
            const quint16 port = peer.Listen();
            conversation->OnReferral(
                QStringLiteral("127.0.0.1:%1 CKI 17262740.1050826919.32308").arg(port));
            open = [&] { return conversation->HasSwitchboard(); };
            break;
        }
        case Kind::Recv: {
            transfer = std::make_unique<CFileTrans>();
            transfer->owner = &sink;
            transfer->folder = inbox;
            transfer->fileName = QStringLiteral("hostile.bin");
            transfer->fileSize = 2147483647;
            transfer->cookie = QString::fromLatin1(kCookie);
            const quint16 port = peer.Listen();
            SOCK_RECV::Start(*transfer, QString::fromLatin1(kCookie), QString::fromLatin1(kAccount),
                             {{QStringLiteral("127.0.0.1"), port}});
            open = [&] {
                return transfer->receiveConnection && transfer->receiveConnection->IsOpen();
            };
            break;
        }
        case Kind::Send: {
            server = std::make_unique<CFileSend>();
            transfer = std::make_unique<CFileTrans>();
            transfer->owner = &sink;
            transfer->outgoing = true;
            transfer->folder = QFileInfo(sendFile).path();
            transfer->fileName = QFileInfo(sendFile).fileName();
            transfer->fileSize = QFileInfo(sendFile).size();
            transfer->cookie = QString::fromLatin1(kCookie);
            transfer->authCookie = QString::fromLatin1(kCookie);
            transfer->peerAccount = QString::fromLatin1(kPeerAccount);
            server->Register(transfer.get());
            peer.ConnectTo(server->Port());
            // Open while any connection of the server or the transfer is.
            open = [&] {
                return server->PendingCount() > 0 ||
                       (transfer->sendConnection && transfer->sendConnection->IsOpen());
            };
            break;
        }
    }

    // Until the peer has written all and the client has read all of it or closed.
    test::WaitUntil(
        [&] {
            if (!peer.WrittenAll())
                return false;
            return g_consumed >= peer.Written() || !open();
        },
        30 * 60 * 1000);
    outcome.ok = peer.WrittenAll() && !peer.Refused() && !peer.Stalled();
    outcome.consumedMiB = static_cast<double>(g_consumed) / kMiB;
    outcome.writtenMiB = static_cast<double>(peer.Written()) / kMiB;
    outcome.longestMs = app.TakeLongest();
    outcome.longestCpuMs = app.TakeLongestCpu();
    outcome.longestWhat = app.TakeLongestWhat();
    outcome.seconds = std::chrono::duration<double>(SteadyClock::now() - start).count();
    // Peak while the case ran, before anything is torn down.
    outcome.rssGrowthMB = static_cast<double>(StatusKb("VmHWM") - rssBefore) / 1024.0;

    if (server && transfer)
        server->Unregister(transfer.get());
    transfer.reset();
    server.reset();
    conversation.reset();
    ns.reset();
    test::ProcessEvents();
    return outcome;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_LOGGING_RULES", "quillon.trace=false");
    qint64 total = 1024 * kMiB;
    if (const int mib = qEnvironmentVariableIntValue("QUILLON_HOSTILE_MIB"); mib > 0)
        total = qint64{mib} * kMiB;
    TimedApplication app(argc, argv);
    const QString filter = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();

    QTemporaryDir dir;
    const QString inbox = QDir(dir.path()).filePath(QStringLiteral("inbox"));
    QDir().mkpath(inbox);
    InstallSettings(
        std::make_unique<SettingsStore>(QDir(dir.path()).filePath(QStringLiteral("settings.ini")),
                                        QDir(dir.path()).filePath(QStringLiteral("store"))));
    Settings().SetInt(QStringLiteral("CONFIG"), QStringLiteral("SEND_PORT"), test::FreePort());
    const QString sendFile = QDir(dir.path()).filePath(QStringLiteral("offer.bin"));
    {
        QFile file(sendFile);
        if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(kMiB, 'x')) != kMiB) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(sendFile));
            return 1;
        }
    }
    if (!ResetPeak())
        std::fprintf(stderr, "cannot reset the peak RSS: growth is measured from the start\n");

    std::printf("%lld MiB per case\n", static_cast<long long>(total / kMiB));
    std::printf("%-22s %10s %12s %9s %8s %10s %7s\n", "case", "sent MiB", "read MiB", "RSS+ MB",
                "max ms", "max CPU ms", "s");
    std::vector<std::string> results;
    double worstRss = 0, worstMs = 0, worstCpuMs = 0;
    for (Kind kind : {Kind::Ns, Kind::Sb, Kind::Recv, Kind::Send}) {
        for (Shape shape :
             {Shape::NoNewline, Shape::Printable, Shape::Longest, Shape::Huge, Shape::Tiny}) {
            const std::string name = std::string(KindName(kind)) + "/" + ShapeName(shape);
            if (!filter.isEmpty() && !QString::fromStdString(name).contains(filter))
                continue;
            const Outcome o = RunCase(app, kind, shape, total, sendFile, inbox);
            std::printf("%-22s %10.1f %12.3f %9.1f %8.2f %10.2f %7.1f%s\n", name.c_str(),
                        o.writtenMiB, o.consumedMiB, o.rssGrowthMB, o.longestMs, o.longestCpuMs,
                        o.seconds, o.ok ? "" : "  (peer failed or stalled)");
            if (!qEnvironmentVariableIsEmpty("QUILLON_HOSTILE_WHAT"))
                std::printf("    longest: event %s\n", qPrintable(o.longestWhat));
            std::fflush(stdout);
            worstRss = std::max(worstRss, o.rssGrowthMB);
            worstMs = std::max(worstMs, o.longestMs);
            worstCpuMs = std::max(worstCpuMs, o.longestCpuMs);
            const std::string key = std::string(KindName(kind)) + "_" + ShapeName(shape);
            char line[512];
            std::snprintf(line, sizeof line,
                          "result hostile_%s_read %.3f MiB\nresult hostile_%s_rss_growth %.1f MB\n"
                          "result hostile_%s_max_handling %.2f ms\n"
                          "result hostile_%s_max_handling_cpu %.2f ms\n",
                          key.c_str(), o.consumedMiB, key.c_str(), o.rssGrowthMB, key.c_str(),
                          o.longestMs, key.c_str(), o.longestCpuMs);
            results.push_back(line);
        }
    }
    for (const std::string& line : results)
        std::fputs(line.c_str(), stdout);
    std::printf("result hostile_worst_rss_growth %.1f MB\n", worstRss);
    std::printf("result hostile_worst_max_handling %.2f ms\n", worstMs);
    std::printf("result hostile_worst_max_handling_cpu %.2f ms\n", worstCpuMs);
    return 0;
}
