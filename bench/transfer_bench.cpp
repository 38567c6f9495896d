// Sends one 256 MiB file from one signed-in client to another the way the
// program does it (an invitation through the devserver's switchboard, then
// MSNFTP on loopback: the file-send server's send thread to the receive
// connection), and copies the same file over a plain TCP connection on
// loopback three times: into a file in the same receive folder (what the
// receiver has to do as well), into a file synced to disk before it is
// closed (as the receiver does before it names the file), and into a
// counter. The four run in turn, seven rounds (A B C D A B C D ...), so that a
// busy moment of the machine hits all alike. Prints each round, then as
// `result` lines the medians: MiB/s, the CPU time per MiB of the whole process
// and of the receiving thread (which a busy machine disturbs far less than the
// elapsed time), and MSNFTP's ratio to the baselines.
//
// Writing a file costs the receiving thread about three times what reading
// the socket does, so the copy into a file is the baseline MSNFTP can match;
// the counted copy shows what the file system costs. The plain copy into a
// file leaves its data in memory (it is removed before the system writes it
// out); the synced copy pays for the disk as the program's receive does.
//
// The MSNFTP time runs from the receiver's acceptance (a switchboard round
// trip and a connect before the send thread's first read) to the receiver's
// completion event, so it slightly understates the transfer itself.
//
// QUILLON_BENCH_MIB sets another file size (in MiB); QUILLON_BENCH_ONLY=msnftp
// runs only the program's path (for a profiler). `--load N` starts N busy
// loops (processes of their own) beside the benchmark for its whole run, as
// a busy machine would have them.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "bench/BenchSupport.h"
#include "conv/CFileTrans.h"
#include "ftp/CFileSend.h"
#include "ftp/SOCK_RECV.h"
#include "net/SOCK_SESSION.h"
#include "settings/SettingsStore.h"
#include "tests/ftp/FileClient.h"
#include "tests/support/TestUtil.h"

using namespace quillon;
using quillon::bench::Median;
using SteadyClock = std::chrono::steady_clock;

namespace {

qint64 g_fileSize = 256LL * 1024 * 1024;
constexpr int kRuns = 7;
constexpr size_t kReadChunk = 256 * 1024;

double Seconds(SteadyClock::time_point from, SteadyClock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// CPU time (user and system) of the whole process, or of the calling thread
// (the receiving side of every path), so far: figures that a busy machine
// disturbs much less than the elapsed time.
double CpuSeconds(int who = RUSAGE_SELF) {
    rusage usage{};
    ::getrusage(who, &usage);
    const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double CpuMsPerMiB(double cpuSeconds) {
    return cpuSeconds * 1000.0 / (static_cast<double>(g_fileSize) / (1024.0 * 1024.0));
}

double MiBps(double seconds) {
    return static_cast<double>(g_fileSize) / (1024.0 * 1024.0) / seconds;
}

bool WriteFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    quint32 x = 88172645u;
    for (qint64 done = 0; done < g_fileSize; done += chunk.size()) {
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

// Runs the event loop the way the program's own loop does, asleep until
// something happens, until `condition` holds. (WaitUntil of the tests spins
// through the loop without sleeping, which takes a core from the transfer.)
bool WaitAsleep(const std::function<bool()>& condition, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    QTimer wake;  // so that the deadline is seen even when nothing else happens
    wake.start(100);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

// The program's path: the friend accepts the offer; the file is written into
// the receive folder and removed again after the run.
double ProgramRun(Conversation& mine, Conversation& theirs, test::RecordingView& view,
                  const QString& path, const QString& inbox) {
    const size_t before = theirs.Transfers().size();
    mine.OfferFiles({path});
    if (!WaitAsleep([&] { return theirs.Transfers().size() > before; }, 10000))
        return -1;
    CFileTrans* offer = theirs.Transfers().back().get();
    const int completed = view.log.filter(QStringLiteral("complete ")).size();
    const auto start = SteadyClock::now();
    if (!theirs.AcceptTransfer(offer))
        return -1;
    if (!WaitAsleep([&] { return view.log.filter(QStringLiteral("complete ")).size() > completed; },
                    600000))
        return -1;
    const auto end = SteadyClock::now();
    const bool whole = offer->transferred == g_fileSize;
    QFile::remove(QDir(inbox).filePath(offer->fileName));
    return whole ? Seconds(start, end) : -1;
}

// The same bytes over plain TCP: a blocking sender that reads the file in
// large chunks, and a reader that writes them into a new file at `target`
// (syncs it when `synced`, and closes it) or, with an empty target, only
// counts them.
double PlainRun(const QString& path, const QString& target, bool synced = false) {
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
    const QByteArray out = QFile::encodeName(target);
    const int file = target.isEmpty()
                         ? -1
                         : ::open(out.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    bool written = target.isEmpty() || file >= 0;
    std::vector<char> buffer(kReadChunk);
    qint64 received = 0;
    ssize_t n;
    while (written && received < g_fileSize &&
           (n = ::recv(fd, buffer.data(), buffer.size(), 0)) > 0) {
        received += n;
        if (file >= 0)
            written = ::write(file, buffer.data(), static_cast<size_t>(n)) == n;
    }
    if (file >= 0 && synced && ::fsync(file) != 0)
        written = false;
    if (file >= 0 && ::close(file) != 0)
        written = false;
    const auto end = SteadyClock::now();
    sender.join();
    ::close(fd);
    ::close(listener);
    if (!target.isEmpty())
        QFile::remove(target);
    return written && received == g_fileSize ? Seconds(start, end) : -1;
}

// Busy loops in processes of their own, ended with the benchmark (or with
// its death).
class BusyLoops final {
  public:
    explicit BusyLoops(int count) {
        for (int i = 0; i < count; ++i) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::prctl(PR_SET_PDEATHSIG, SIGKILL);
                volatile unsigned long spin = 0;
                for (;;)
                    spin = spin + 1;
            }
            if (pid > 0)
                m_pids.push_back(pid);
        }
    }
    ~BusyLoops() {
        for (const pid_t pid : m_pids) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    BusyLoops(const BusyLoops&) = delete;
    BusyLoops& operator=(const BusyLoops&) = delete;

    int Count() const { return static_cast<int>(m_pids.size()); }

  private:
    std::vector<pid_t> m_pids;
};

int LoadArgument(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--load") == 0)
            return std::max(0, std::atoi(argv[i + 1]));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_LOGGING_RULES", "quillon.trace=false");
    // Before any thread exists, so the children are plain copies.
    const BusyLoops load(LoadArgument(argc, argv));
    if (const int mib = qEnvironmentVariableIntValue("QUILLON_BENCH_MIB"); mib > 0)
        g_fileSize = qint64{mib} * 1024 * 1024;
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
    test::WaitUntil([&] { return demo.model.Find(test::kFriend)->status == Presence::kOnline; });
    Conversation* mine = demo.router.OpenConversation(test::kFriend);
    if (!test::WaitUntil([&] { return !mine->IsWaiting() && pal.With(test::kDemo); }, 10000)) {
        std::fprintf(stderr, "no conversation\n");
        return 1;
    }
    Conversation* theirs = pal.With(test::kDemo);

    const bool onlyProgram = qgetenv("QUILLON_BENCH_ONLY") == "msnftp";
    const QString copy = QDir(inbox.path()).filePath(QStringLiteral("plain-copy.bin"));
    struct Figures {
        const char* name;
        std::vector<double> rate, cpu, receiverCpu;  // MiB/s, ms/MiB, ms/MiB
    };
    Figures toFile{"tcp_to_file", {}, {}, {}}, toSynced{"tcp_to_synced_file", {}, {}, {}},
        counted{"tcp_counted", {}, {}, {}}, msnftp{"msnftp", {}, {}, {}};
    std::vector<double> toFileRatio, toSyncedRatio, countedRatio;
    // One run: its throughput, and the CPU time the process and the receiving
    // thread spent on it. False when it failed.
    const auto timed = [](Figures& figures, const auto& run) {
        const double cpu = CpuSeconds(), receiverCpu = CpuSeconds(RUSAGE_THREAD);
        const double seconds = run();
        figures.rate.push_back(MiBps(seconds));
        figures.cpu.push_back(CpuMsPerMiB(CpuSeconds() - cpu));
        figures.receiverCpu.push_back(CpuMsPerMiB(CpuSeconds(RUSAGE_THREAD) - receiverCpu));
        if (seconds <= 0)
            std::fprintf(stderr, "%s failed\n", figures.name);
        return seconds > 0;
    };
    for (int run = 0; run < kRuns; ++run) {
        if (!onlyProgram && (!timed(toFile, [&] { return PlainRun(path, copy); }) ||
                             !timed(toSynced, [&] { return PlainRun(path, copy, true); }) ||
                             !timed(counted, [&] { return PlainRun(path, QString()); })))
            return 1;
        if (!timed(msnftp, [&] {
                return ProgramRun(*mine, *theirs, pal.View(theirs), path, inbox.path());
            }))
            return 1;
        std::printf("run %d:", run);
        for (const Figures* f : {&toFile, &toSynced, &counted, &msnftp})
            if (!f->rate.empty())
                std::printf("  %s %7.1f MiB/s (CPU %.2f ms/MiB, receiver %.2f)", f->name,
                            f->rate.back(), f->cpu.back(), f->receiverCpu.back());
        std::printf("\n");
        std::fflush(stdout);
        if (!onlyProgram) {
            toFileRatio.push_back(msnftp.rate.back() / toFile.rate.back());
            toSyncedRatio.push_back(msnftp.rate.back() / toSynced.rate.back());
            countedRatio.push_back(msnftp.rate.back() / counted.rate.back());
        }
    }
    std::printf("%lld MiB over loopback, %d interleaved rounds, %d busy loops beside, medians\n",
                static_cast<long long>(g_fileSize >> 20), kRuns, load.Count());
    for (const Figures* f : {&toFile, &toSynced, &counted, &msnftp}) {
        if (f->rate.empty())
            continue;
        std::printf("result transfer_%s %.1f MiB/s\n", f->name, Median(f->rate));
        std::printf("result transfer_%s_cpu %.3f ms/MiB\n", f->name, Median(f->cpu));
        std::printf("result transfer_%s_receiver_cpu %.3f ms/MiB\n", f->name,
                    Median(f->receiverCpu));
    }
    if (onlyProgram)
        return 0;
    std::printf("result transfer_msnftp_to_file_ratio %.3f ratio\n",
                Median(msnftp.rate) / Median(toFile.rate));
    std::printf("result transfer_msnftp_to_counted_ratio %.3f ratio\n",
                Median(msnftp.rate) / Median(counted.rate));
    // The same, round by round: each ratio is taken within one round first.
    std::printf("result transfer_msnftp_to_file_round_ratio %.3f ratio\n", Median(toFileRatio));
    std::printf("result transfer_msnftp_to_synced_file_round_ratio %.3f ratio\n",
                Median(toSyncedRatio));
    std::printf("result transfer_msnftp_to_counted_round_ratio %.3f ratio\n", Median(countedRatio));
    return 0;
}
