// Sends one 256 MiB file through the file-send server and its send thread to
// an MSNFTP reader over loopback, and copies the same file over a plain TCP
// connection on loopback (a blocking sender thread and a reader), a few times
// each. Prints the throughputs in MiB/s and their ratio, median and best.
//
// The MSNFTP time runs from the moment the reader sends TFR (just before the
// send thread's first read) until it holds the last file byte.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "app/SettingsStore.h"
#include "conv/CFileTrans.h"
#include "ftp/CFileSend.h"
#include "net/SOCK_SESSION.h"
#include "tests/support/TestUtil.h"

using namespace quillon;
using Clock = std::chrono::steady_clock;

namespace {

constexpr qint64 kFileSize = 256LL * 1024 * 1024;
constexpr int kRuns = 7;
constexpr size_t kReadChunk = 256 * 1024;

double Seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

double MiBps(double seconds) {
    return static_cast<double>(kFileSize) / (1024.0 * 1024.0) / seconds;
}

bool WriteFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    quint32 x = 88172645u;
    for (qint64 done = 0; done < kFileSize; done += chunk.size()) {
        for (qsizetype i = 0; i < chunk.size(); ++i) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            chunk[i] = static_cast<char>(x);
        }
        if (file.write(chunk) != chunk.size())
            return false;
    }
    return true;
}

int ConnectLoopback(quint16 port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

bool WriteAll(int fd, const char* data, size_t length) {
    while (length > 0) {
        const ssize_t n = ::send(fd, data, length, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        data += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

// One CR LF line, read a byte at a time (only the few command lines).
bool ReadLine(int fd, std::string& line) {
    line.clear();
    char c;
    while (::recv(fd, &c, 1, 0) == 1) {
        if (c == '\n')
            return true;
        if (c != '\r')
            line += c;
    }
    return false;
}

// The receiving side of MSNFTP, as small as it gets: handshake, then blocks
// parsed in place from large reads. The time from TFR to the last byte.
double MsnftpReceive(quint16 port, const std::string& cookie, std::atomic<bool>& done) {
    double seconds = -1;
    const int fd = ConnectLoopback(port);
    std::string line;
    const std::string usr = "USR bench@quillon.test " + cookie + "\r\n";
    if (fd >= 0 && WriteAll(fd, "VER MSNFTP\r\n", 12) && ReadLine(fd, line) &&
        WriteAll(fd, usr.data(), usr.size()) && ReadLine(fd, line) && line.rfind("FIL ", 0) == 0) {
        const auto start = Clock::now();
        WriteAll(fd, "TFR\r\n", 5);
        std::vector<unsigned char> buffer(kReadChunk);
        qint64 received = 0;
        int header = 0;          // header bytes still to come in the current block
        unsigned char bytes[3];  // the header being read
        int data = 0;            // file bytes still to come in the current block
        bool bad = false;
        while (received < kFileSize && !bad) {
            const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
            if (n <= 0)
                break;
            for (ssize_t i = 0; i < n && !bad;) {
                if (data > 0) {
                    const int take = static_cast<int>(std::min<ssize_t>(data, n - i));
                    received += take;
                    data -= take;
                    i += take;
                    continue;
                }
                bytes[header++] = buffer[static_cast<size_t>(i++)];
                if (header == 3) {
                    header = 0;
                    bad = bytes[0] != 0;
                    data = bytes[1] | bytes[2] << 8;
                }
            }
        }
        if (received == kFileSize) {
            seconds = Seconds(start, Clock::now());
            WriteAll(fd, "BYE 16777989\r\n", 14);
        }
    }
    if (fd >= 0)
        ::close(fd);
    done = true;
    return seconds;
}

double MsnftpRun(CFileSend& server, const QString& path) {
    static int run = 0;
    CFileTrans transfer;
    transfer.folder = QFileInfo(path).path();
    transfer.fileName = QFileInfo(path).fileName();
    transfer.fileSize = kFileSize;
    transfer.cookie = QString::number(100 + run++);
    server.Register(&transfer);
    const quint16 port = server.Port();
    double seconds = -1;
    std::atomic<bool> done{false};
    std::thread reader([&] { seconds = MsnftpReceive(port, transfer.cookie.toStdString(), done); });
    test::WaitUntil([&] { return done.load(); }, 600000);
    reader.join();
    server.Unregister(&transfer);
    return seconds;
}

// The same bytes over plain TCP: a blocking sender that reads the file in
// large chunks and a reader that counts them.
double PlainRun(const QString& path) {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 1) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return -1;
    const quint16 port = ntohs(address.sin_port);

    Clock::time_point start;
    std::thread sender([&] {
        const int fd = ConnectLoopback(port);
        const int file = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        std::vector<char> buffer(kReadChunk);
        start = Clock::now();
        ssize_t n;
        while (fd >= 0 && (n = ::read(file, buffer.data(), buffer.size())) > 0)
            if (!WriteAll(fd, buffer.data(), static_cast<size_t>(n)))
                break;
        ::close(file);
        if (fd >= 0)
            ::close(fd);
    });
    const int fd = ::accept(listener, nullptr, nullptr);
    std::vector<char> buffer(kReadChunk);
    qint64 received = 0;
    ssize_t n;
    while (received < kFileSize && (n = ::recv(fd, buffer.data(), buffer.size(), 0)) > 0)
        received += n;
    const auto end = Clock::now();
    sender.join();
    ::close(fd);
    ::close(listener);
    return received == kFileSize ? Seconds(start, end) : -1;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_LOGGING_RULES", "quillon.trace=false");
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    auto previous = InstallSettings(
        std::make_unique<SettingsStore>(dir.filePath(QStringLiteral("quillon_unicode.ini")),
                                        dir.filePath(QStringLiteral("user/settings.json"))));
    {
        QTcpServer probe;  // a port that was free a moment ago
        probe.listen(QHostAddress::Any, 0);
        Settings().SetInt(QStringLiteral("CONFIG"), QStringLiteral("SEND_PORT"),
                          probe.serverPort());
    }

    const QString path = dir.filePath(QStringLiteral("bench.bin"));
    if (!WriteFile(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return 1;
    }

    CFileSend server;
    std::vector<double> plainRates, msnftpRates;
    // Interleaved, so that a busy moment of the machine hits both alike.
    for (int run = 0; run < kRuns; ++run) {
        const double plain = PlainRun(path);
        const double msnftp = MsnftpRun(server, path);
        if (plain <= 0 || msnftp <= 0) {
            std::fprintf(stderr, "run %d failed (plain %.3f s, msnftp %.3f s)\n", run, plain,
                         msnftp);
            return 1;
        }
        std::printf("run %d: plain TCP %8.1f MiB/s   MSNFTP %8.1f MiB/s\n", run, MiBps(plain),
                    MiBps(msnftp));
        plainRates.push_back(MiBps(plain));
        msnftpRates.push_back(MiBps(msnftp));
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const auto best = [](const std::vector<double>& v) {
        return *std::max_element(v.begin(), v.end());
    };
    std::printf("256 MiB over loopback, %d runs\n", kRuns);
    std::printf("median: plain TCP %.1f MiB/s, MSNFTP %.1f MiB/s, ratio %.2f\n", median(plainRates),
                median(msnftpRates), median(msnftpRates) / median(plainRates));
    std::printf("best:   plain TCP %.1f MiB/s, MSNFTP %.1f MiB/s, ratio %.2f\n", best(plainRates),
                best(msnftpRates), best(msnftpRates) / best(plainRates));
    InstallSettings(std::move(previous));
    return 0;
}
