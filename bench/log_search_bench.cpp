// The log search over 100 MiB of log files: 48 monthly files of one account
// with Korean and English conversations, and a few files of another account
// beside them. Searched for a rare Korean word, a rare English word in
// another case than written, and a common word (up to the first 1,000 hits).
// The files are fresh in the page cache, as after a day of use.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

#include "log/LogRecord.h"
#include "log/LogSearch.h"

using namespace quillon;

namespace {

const QString kOwn = QStringLiteral("bench@quillon.test");

// Writes about `bytes` of records into `path`; returns what was written.
qint64 WriteLog(const QString& path, const QString& account, qint64 bytes, int month, int seed) {
    static const QStringList texts = {
        QStringLiteral("안녕하세요, 오늘 회의는 몇 시에 시작하나요?"),
        QStringLiteral("Sure, let's meet at the usual place after lunch."),
        QStringLiteral("자료는 메일로 보냈어요. 확인 부탁드립니다 :)"),
        QStringLiteral("ok"),
        QStringLiteral("I'll call you back in ten minutes, the build is still running."),
        QStringLiteral("주말에 등산 갈래요? 날씨가 좋다고 하네요\r\n두 번째 줄도 있어요"),
    };
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return 0;
    QByteArray chunk = QByteArrayLiteral("\xFF\xFE");
    QDateTime time(QDate(2003 + month / 12, month % 12 + 1, 1), QTime(9, 0, 0));
    qint64 written = 0;
    for (int i = 0; written + chunk.size() < bytes; ++i) {
        const int peer = (seed + i / 40) % 50;
        const bool own = i % 2 == 1;
        QString text = texts[(i * 7 + seed) % texts.size()];
        if (i % 5000 == 2500)
            text = QStringLiteral("그 희귀한낱말 기억나요? And the Zyzzyva too.");
        chunk +=
            EncodeLogRecord(time, own ? QStringLiteral("나") : QStringLiteral("친구 %1").arg(peer),
                            own ? account : QStringLiteral("peer%1@quillon.test").arg(peer), text);
        time = time.addSecs(17);
        if (chunk.size() > (1 << 20)) {
            written += file.write(chunk);
            chunk.clear();
        }
    }
    written += file.write(chunk);
    return written;
}

template <typename F>
double Median(F&& work, int runs = 5) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const qint64 target = 100LL << 20;
    qint64 total = 0;
    for (int month = 0; month < 48; ++month) {
        const QString name = QStringLiteral("%1_%2%3.txt")
                                 .arg(kOwn)
                                 .arg(2003 + month / 12)
                                 .arg(month % 12 + 1, 2, 10, QLatin1Char('0'));
        total += WriteLog(dir.filePath(name), kOwn, target / 48, month, month);
    }
    // Another account's files, which the search passes over.
    QDir().mkpath(dir.filePath(QStringLiteral("other")));
    for (int i = 0; i < 4; ++i)
        WriteLog(dir.filePath(QStringLiteral("other/other%1.txt").arg(i)),
                 QStringLiteral("other@quillon.test"), 1 << 20, i, i);
    std::printf("%.1f MiB of our logs in 48 files\n", total / 1048576.0);

    LogSearchResult result;
    const double korean =
        Median([&] { result = SearchLogs(dir.path(), kOwn, QStringLiteral("희귀한낱말")); });
    std::printf("rare Korean word: %zu hits in %d files, %.1f ms\n", result.hits.size(),
                result.filesSearched, korean);
    const double english =
        Median([&] { result = SearchLogs(dir.path(), kOwn, QStringLiteral("zYZZYVA")); });
    std::printf("rare English word, other case: %zu hits, %.1f ms\n", result.hits.size(), english);
    const double common =
        Median([&] { result = SearchLogs(dir.path(), kOwn, QStringLiteral("meet")); });
    std::printf("common word: %zu hits (truncated %d), %.1f ms\n", result.hits.size(),
                result.truncated ? 1 : 0, common);

    std::printf("result log_search_100mib_ms %.1f ms\n", std::max(korean, english));
    std::printf("result log_search_100mib_english_ms %.1f ms\n", english);
    std::printf("result log_search_common_word_ms %.1f ms\n", common);
    std::printf("result log_search_mib_per_s %.0f MiB/s\n",
                total / 1048576.0 / (std::max(korean, english) / 1000.0));
    return 0;
}
