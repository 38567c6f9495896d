#include "ftp/SendThread.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#include <QFile>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <vector>

#include "platform/DebugTrace.h"

namespace quillon {

namespace {

constexpr int kHeader = 3;
constexpr int kSlot = kHeader + SendThread::kBlockData;  // one block on the wire: 2048 bytes
// Blocks read and sent per pass. Reading and sending them together saves two
// system calls per 2 KB block, which is what keeps up with a plain TCP copy.
constexpr int kBlocksPerPass = 256;

}  // namespace

struct SendThread::Job {
    int socket = -1;  // our own duplicate, closed with the job once both sides let go
    QByteArray path;
    qint64 size = 0;
    std::atomic<bool> cancelled{false};

    std::mutex lock;
    std::condition_variable finishedChanged;
    bool finished = false;
    Reporter reporter;  // empty once the connection has let go

    ~Job() {
        if (socket >= 0)
            ::close(socket);
    }

    void Post(Report report, qint64 transferred) {
        std::lock_guard<std::mutex> guard(lock);
        if (reporter)
            reporter(report, transferred);
    }

    // Sends every byte, waiting for room when the socket is full. 0, or -1
    // when the socket failed, stayed full too long, or the send was cancelled.
    int SendAll(const char* data, size_t length) {
        size_t done = 0;
        while (done < length) {
            if (cancelled.load(std::memory_order_relaxed))
                return -1;
            const ssize_t n = ::send(socket, data + done, length - done, MSG_NOSIGNAL);
            if (n >= 0) {
                done += static_cast<size_t>(n);
                continue;
            }
            const int error = errno;
            if (error == EINTR)
                continue;
            if (error != EAGAIN && error != EWOULDBLOCK && error != EINPROGRESS) {
                DebugTraceA("Send Error:%ld\n", static_cast<long>(error));
                return -1;
            }
            // A shut-down socket polls as ready at once, so Cancel never waits here.
            pollfd waiter{socket, POLLOUT, 0};
            const int ready = ::poll(&waiter, 1, kWriteWaitMs);
            if (ready == 0) {
                DebugTraceA("Send timeout\n");
                return -1;
            }
            if (ready < 0 && errno != EINTR) {
                DebugTraceA("Send Error:%ld\n", static_cast<long>(errno));
                return -1;
            }
        }
        return 0;
    }

    void SendCancelBlock() {
        static const char kCancel[kHeader] = {1, 0, 0};
        SendAll(kCancel, sizeof kCancel);
    }

    // Reads up to `wanted` bytes into the data parts of consecutive block
    // slots of `out`. The count read (less only at the end of the file), or -1.
    static qint64 ReadBlocks(int file, char* out, qint64 wanted) {
        qint64 got = 0;
        while (got < wanted) {
            iovec parts[kBlocksPerPass];
            int count = 0;
            for (qint64 pos = got; pos < wanted && count < kBlocksPerPass; ++count) {
                const qint64 slot = pos / kBlockData;
                const qint64 offset = pos % kBlockData;
                const qint64 length = std::min<qint64>(kBlockData - offset, wanted - pos);
                parts[count].iov_base = out + slot * kSlot + kHeader + offset;
                parts[count].iov_len = static_cast<size_t>(length);
                pos += length;
            }
            const ssize_t n = ::readv(file, parts, count);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return -1;
            }
            if (n == 0)
                break;
            got += n;
        }
        return got;
    }

    void Run() {
        // O_NONBLOCK keeps a path that became a pipe or device since the offer
        // from blocking the open; only a regular file is sent.
        const int file = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        struct stat info {};
        if (file < 0 || ::fstat(file, &info) != 0 || !S_ISREG(info.st_mode)) {
            DebugTraceA("File Error\n");
            if (file >= 0)
                ::close(file);
            SendCancelBlock();
            return;
        }

        std::vector<char> pass(static_cast<size_t>(kBlocksPerPass) * kSlot);
        qint64 transferred = 0;
        while (transferred < size && !cancelled.load(std::memory_order_relaxed)) {
            // Never more than offered: the receiver takes the offered size as
            // the end of the stream, so extra bytes would corrupt it.
            const qint64 wanted =
                std::min<qint64>(size - transferred, qint64{kBlocksPerPass} * kBlockData);
            const qint64 got = ReadBlocks(file, pass.data(), wanted);
            if (got <= 0) {
                // A read error, or the file is shorter than offered: tell the
                // receiver, which otherwise would wait for the rest forever.
                SendCancelBlock();
                break;
            }
            const int blocks = static_cast<int>((got + kBlockData - 1) / kBlockData);
            for (int b = 0; b < blocks; ++b) {
                const qint64 n = std::min<qint64>(kBlockData, got - qint64{b} * kBlockData);
                char* header = pass.data() + qint64{b} * kSlot;
                header[0] = 0;
                header[1] = static_cast<char>(n % 256);
                header[2] = static_cast<char>(n / 256);
            }
            const qint64 lastBlock = got - qint64{blocks - 1} * kBlockData;
            if (SendAll(pass.data(),
                        static_cast<size_t>((blocks - 1) * kSlot + kHeader + lastBlock)) != 0)
                break;
            for (int b = 0; b < blocks; ++b) {
                const qint64 n = std::min<qint64>(kBlockData, got - qint64{b} * kBlockData);
                const int before = Percent(transferred, size);
                transferred += n;
                if (Percent(transferred, size) != before)
                    Post(Report::kProgress, transferred);
            }
            if (got < wanted) {
                SendCancelBlock();
                break;
            }
        }
        DebugTraceA("End : %lld %lld\n", static_cast<long long>(transferred),
                    static_cast<long long>(size));
        ::close(file);
        Post(Report::kProgress, transferred);
        Post(Report::kFinished, transferred);
    }
};

int SendThread::Percent(qint64 done, qint64 size) {
    return static_cast<int>(static_cast<double>(done) * 100.0 /
                            static_cast<double>(size > 0 ? size : 1));
}

std::unique_ptr<SendThread> SendThread::Start(int socket, const QString& path, qint64 size,
                                              Reporter reporter) {
    auto job = std::make_shared<Job>();
    job->socket = ::fcntl(socket, F_DUPFD_CLOEXEC, 0);
    if (job->socket < 0)
        return nullptr;
    job->path = QFile::encodeName(path);
    job->size = size;
    job->reporter = std::move(reporter);
    std::unique_ptr<SendThread> handle(new SendThread(job));
    try {
        handle->m_thread = std::thread([job] {
            job->Run();
            {
                std::lock_guard<std::mutex> guard(job->lock);
                job->finished = true;
            }
            job->finishedChanged.notify_all();
        });
    } catch (const std::system_error&) {
        return nullptr;
    }
    return handle;
}

SendThread::SendThread(std::shared_ptr<Job> job) : m_job(std::move(job)) {}

SendThread::~SendThread() {
    Stop();
}

void SendThread::Cancel() {
    m_job->cancelled = true;
    ::shutdown(m_job->socket, SHUT_RDWR);
}

void SendThread::Stop(int timeoutMs) {
    {
        std::lock_guard<std::mutex> guard(m_job->lock);
        m_job->reporter = nullptr;
    }
    Cancel();
    if (!m_thread.joinable())
        return;
    std::unique_lock<std::mutex> guard(m_job->lock);
    const bool ended = m_job->finishedChanged.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                                                       [this] { return m_job->finished; });
    guard.unlock();
    if (ended)
        m_thread.join();
    else
        m_thread.detach();
}

bool SendThread::Finished() const {
    std::lock_guard<std::mutex> guard(m_job->lock);
    return m_job->finished;
}

}  // namespace quillon
