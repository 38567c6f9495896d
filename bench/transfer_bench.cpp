// Sends one 256 MiB file from one signed-in client to another the way the
// program does it (an invitation through the devserver's switchboard, then
// MSNFTP on loopback: the file-send server's send thread to the receive
// connection), and copies the same file over a plain TCP connection on
// loopback (a blocking sender thread and a reader), a few times each,
// interleaved. Prints the throughputs in MiB/s and their ratio, median and best.
//
// The MSNFTP time runs from the receiver's acceptance (a switchboard round
// trip and a connect before the send thread's first read) to the receiver's
// completion event, so it slightly understates the transfer itself.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QDir>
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
#include "ftp/SOCK_RECV.h"
#include "net/SOCK_SESSION.h"
#include "tests/ftp/FileClient.h"
#include "tests/support/TestUtil.h"

using namespace quillon;
using SteadyClock = std::chrono::steady_clock;

namespace {

constexpr qint64 kFileSize = 256LL * 1024 * 1024;
constexpr int kRuns = 7;
constexpr size_t kReadChunk = 256 * 1024;

double Seconds(SteadyClock::time_point from, SteadyClock::time_point to) {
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

// The program's path: the friend accepts the offer; the file is written into
// the receive folder and removed again after the run.
double ProgramRun(Conversation& mine, Conversation& theirs, test::RecordingView& view,
                  const QString& path, const QString& inbox) {
    const size_t before = theirs.Transfers().size();
    mine.OfferFiles({path});
    if (!test::WaitUntil([&] { return theirs.Transfers().size() > before; }, 10000))
        return -1;
    CFileTrans* offer = theirs.Transfers().back().get();
    const int completed = view.log.filter(QStringLiteral("complete ")).size();
    const auto start = SteadyClock::now();
    if (!theirs.AcceptTransfer(offer))
        return -1;
    if (!test::WaitUntil(
            [&] { return view.log.filter(QStringLiteral("complete ")).size() > completed; },
            600000))
        return -1;
    const auto end = SteadyClock::now();
    const bool whole = offer->transferred == kFileSize;
    QFile::remove(QDir(inbox).filePath(offer->fileName));
    return whole ? Seconds(start, end) : -1;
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

    SteadyClock::time_point start;
    std::thread sender([&] {
        const int fd = ConnectLoopback(port);
        const int file = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        std::vector<char> buffer(kReadChunk);
        start = SteadyClock::now();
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
    const auto end = SteadyClock::now();
    sender.join();
    ::close(fd);
    ::close(listener);
    return received == kFileSize ? Seconds(start, end) : -1;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_LOGGING_RULES", "quillon.trace=false");
    QCoreApplication app(argc, argv);
    test::LocalService service(test::Accounts());
    if (!service.started) {
        std::fprintf(stderr, "devserver did not start\n");
        return 1;
    }
    QTemporaryDir dir, inbox;
    Settings().SetString(QStringLiteral("CONFIG"), QStringLiteral("FILE_PATH"), inbox.path());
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

    test::FileClient demoSide(test::kDemo), palSide(test::kFriend);
    test::Client& demo = demoSide.client;
    test::Client& pal = palSide.client;
    if (!demo.SignIn(test::kDemo) || !pal.SignIn(test::kFriend)) {
        std::fprintf(stderr, "sign-in failed\n");
        return 1;
    }
    test::WaitUntil([&] { return demo.model.Find(test::kFriend)->status == "NLN"; });
    Conversation* mine = demo.router.OpenConversation(test::kFriend);
    if (!test::WaitUntil([&] { return !mine->IsWaiting() && pal.With(test::kDemo); }, 10000)) {
        std::fprintf(stderr, "no conversation\n");
        return 1;
    }
    Conversation* theirs = pal.With(test::kDemo);

    std::vector<double> plainRates, msnftpRates;
    // Interleaved, so that a busy moment of the machine hits both alike.
    for (int run = 0; run < kRuns; ++run) {
        const double plain = PlainRun(path);
        const double msnftp = ProgramRun(*mine, *theirs, pal.View(theirs), path, inbox.path());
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
    return 0;
}
