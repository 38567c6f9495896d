// Start-up time and resident memory of the quillon executable against a bare
// Qt Widgets window (bare_window), both run as separate processes on the same
// platform, interleaved, median of several runs each:
//
// - start-up: from just before the process is started until it ends by
//   itself once its first window has been painted (QUILLON_QUIT_WHEN_SHOWN),
//   quillon on a fresh settings file showing the sign-in form;
// - memory: VmRSS of quillon signed in to the devserver with 1,000 contacts in
//   50 groups (its trace shows the list, then the answer to its first status
//   change), a second after that, against bare_window's a second after its
//   window was painted.
//
// Runs offscreen, and again under X (the $DISPLAY given, or an Xvfb of its
// own when Xvfb is installed; those results end in "_x11"). Usage: quillon_startup_bench [--runs N]

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "settings/PasswordScramble.h"
#include "settings/SettingsStore.h"
#include "tests/support/DevServerProcess.h"
#include "tests/support/TestUtil.h"

using namespace quillon;

namespace {

constexpr int kContacts = 1000;
constexpr int kGroups = 50;
constexpr int kDefaultRuns = 7;
constexpr int kStartTimeoutMs = 30000;
constexpr int kSignInTimeoutMs = 60000;
constexpr int kSettleMs = 1000;
const QString kAccount = QStringLiteral("bench@quillon.test");
const QString kPassword = QStringLiteral("bench");

QByteArray Accounts() {
    QJsonArray groups, fl, al;
    for (int g = 0; g < kGroups; ++g)
        groups.append(QJsonObject{{"id", g}, {"name", QStringLiteral("그룹 %1").arg(g)}});
    for (int i = 0; i < kContacts; ++i) {
        const QString account = QStringLiteral("c%1@quillon.test").arg(i, 5, 10, QLatin1Char('0'));
        fl.append(QJsonObject{{"account", account}, {"groups", QJsonArray{i % kGroups}}});
        al.append(account);
    }
    const QJsonObject me{{"account", kAccount},
                         {"password", kPassword},
                         {"friendlyName", "벤치"},
                         {"groups", groups},
                         {"fl", fl},
                         {"al", al}};
    return QJsonDocument(QJsonObject{{"accounts", QJsonArray{me}}}).toJson(QJsonDocument::Compact);
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// A platform both programs run on: its name in the results and its environment.
struct Platform {
    QString name;
    QString suffix;  // appended to the result names
    QProcessEnvironment env;
};

// An Xvfb of our own, for when no display is given.
class VirtualDisplay {
  public:
    ~VirtualDisplay() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(5000)) {
                m_process.kill();
                m_process.waitForFinished(5000);
            }
        }
    }

    // ":N" once the server accepts clients, or empty.
    QString start() {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty())
            return {};
        m_process.setStandardErrorFile(QProcess::nullDevice());
        // Xvfb writes the display number it chose to descriptor 1 once it is ready.
        m_process.start(
            xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                   QStringLiteral("0"), QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"),
                   QStringLiteral("tcp")});
        if (!m_process.waitForStarted(kStartTimeoutMs))
            return {};
        QByteArray out;
        QElapsedTimer timer;
        timer.start();
        while (!out.contains('\n') && timer.elapsed() < kStartTimeoutMs &&
               m_process.state() == QProcess::Running) {
            m_process.waitForReadyRead(1000);
            out += m_process.readAllStandardOutput();
        }
        const QByteArray number = out.trimmed();
        return number.isEmpty() ? QString() : QStringLiteral(":") + QString::fromLatin1(number);
    }

  private:
    QProcess m_process;
};

// Milliseconds from start to the process ending by itself with status 0, or -1.
double TimeStartUp(const QString& program, const QStringList& arguments,
                   const QProcessEnvironment& env) {
    QProcess process;
    QProcessEnvironment quitting = env;
    quitting.insert(QStringLiteral("QUILLON_QUIT_WHEN_SHOWN"), QStringLiteral("1"));
    process.setProcessEnvironment(quitting);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.setProgram(program);
    process.setArguments(arguments);
    QElapsedTimer timer;
    timer.start();
    process.start();
    if (!process.waitForFinished(kStartTimeoutMs)) {
        std::fprintf(stderr, "%s did not end by itself\n", qPrintable(program));
        process.kill();
        process.waitForFinished();
        return -1;
    }
    const double ms = timer.nsecsElapsed() / 1e6;
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "%s ended with status %d\n", qPrintable(program), process.exitCode());
        return -1;
    }
    return ms;
}

// Resident memory of a process from /proc/<pid>/status, in MB (MiB).
struct Resident {
    double total = 0;   // VmRSS
    double anon = 0;    // RssAnon: heap, stacks, anonymous mappings
    double file = 0;    // RssFile: mapped libraries, fonts, other files
    double shared = 0;  // RssShmem
};

std::optional<Resident> ReadResident(qint64 pid) {
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    Resident r;
    bool found = false;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() < 2)
            continue;
        const double mb = parts[1].toDouble() / 1024.0;
        if (parts[0] == "VmRSS:") {
            r.total = mb;
            found = true;
        } else if (parts[0] == "RssAnon:") {
            r.anon = mb;
        } else if (parts[0] == "RssFile:") {
            r.file = mb;
        } else if (parts[0] == "RssShmem:") {
            r.shared = mb;
        }
    }
    return found ? std::optional<Resident>(r) : std::nullopt;
}

// Runs a program until `ready` says (from its standard error, line by line)
// that it is where it should be measured, lets it settle, reads its resident
// memory and stops it.
std::optional<Resident> MeasureResident(const QString& program, const QStringList& arguments,
                                        const QProcessEnvironment& env,
                                        const std::function<bool(const QByteArray&)>& ready,
                                        int timeoutMs) {
    QProcess process;
    process.setProcessEnvironment(env);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setProgram(program);
    process.setArguments(arguments);
    QByteArray pending, tail;
    bool isReady = false;
    // Read as it comes, so the child never waits on a full pipe.
    QObject::connect(&process, &QProcess::readyReadStandardError, [&] {
        pending += process.readAllStandardError();
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(end);
            pending.remove(0, end + 1);
            if (!isReady && ready(line))
                isReady = true;
            tail = line;
        }
    });
    process.start();
    const bool reached = test::WaitUntil(
        [&] { return isReady || process.state() == QProcess::NotRunning; }, timeoutMs);
    std::optional<Resident> result;
    if (reached && isReady) {
        test::WaitUntil([&] { return process.state() == QProcess::NotRunning; }, kSettleMs);
        if (process.state() == QProcess::Running)
            result = ReadResident(process.processId());
    }
    if (!result)
        std::fprintf(stderr, "%s was not measured; its last line: %s\n", qPrintable(program),
                     tail.constData());
    process.disconnect();
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
    return result;
}

// Signed in with the list shown: the whole list has come, then the server's
// answer to the first status change.
std::function<bool(const QByteArray&)> SignedInWithList() {
    auto lists = std::make_shared<int>(0);
    return [lists](const QByteArray& line) {
        if (line.contains("N<<LST "))
            ++*lists;
        return *lists >= kContacts && line.contains("N<<CHG ");
    };
}

bool Shown(const QByteArray& line) {
    return line == "shown";
}

struct Figures {
    double quillonMs = 0, bareMs = 0;
    Resident quillonRss, bareRss;
};

Resident MedianResident(const std::vector<Resident>& runs) {
    auto pick = [&](double Resident::*field) {
        std::vector<double> v;
        for (const Resident& r : runs)
            v.push_back(r.*field);
        return Median(v);
    };
    return {pick(&Resident::total), pick(&Resident::anon), pick(&Resident::file),
            pick(&Resident::shared)};
}

void PrintRuns(const char* what, const std::vector<double>& values) {
    std::printf("  %-26s", what);
    for (double v : values)
        std::printf(" %7.1f", v);
    std::printf("   median %.1f\n", Median(values));
}

std::optional<Figures> Measure(const Platform& platform, const QString& memorySettings, int runs) {
    const QString quillon = QStringLiteral(QUILLON_PROGRAM);
    const QString bare = QStringLiteral(QUILLON_BARE_WINDOW);
    QTemporaryDir fresh;
    std::printf("%s\n", qPrintable(platform.name));

    // One unmeasured start of each first, so neither pays for a cold disk cache.
    std::vector<double> quillonMs, bareMs;
    for (int run = -1; run < runs; ++run) {
        const QString settings = fresh.filePath(QStringLiteral("fresh-%1.ini").arg(run + 1));
        // Alternate which goes first, so drift in the machine's load hits both.
        double q = 0, b = 0;
        for (int i = 0; i < 2; ++i) {
            if ((i == 0) == (run % 2 == 0))
                q = TimeStartUp(quillon,
                                {QStringLiteral("--settings"), settings, QStringLiteral("-")},
                                platform.env);
            else
                b = TimeStartUp(bare, {}, platform.env);
        }
        if (q < 0 || b < 0)
            return std::nullopt;
        if (run >= 0) {
            quillonMs.push_back(q);
            bareMs.push_back(b);
        }
    }
    PrintRuns("start-up quillon (ms)", quillonMs);
    PrintRuns("start-up bare window (ms)", bareMs);

    std::vector<Resident> quillonRss, bareRss;
    for (int run = 0; run < runs; ++run) {
        const auto q = MeasureResident(
            quillon,
            // The trace tells when the list is in.
            {QStringLiteral("--trace"), QStringLiteral("--settings"), memorySettings}, platform.env,
            SignedInWithList(), kSignInTimeoutMs);
        const auto b = MeasureResident(bare, {}, platform.env, Shown, kStartTimeoutMs);
        if (!q || !b)
            return std::nullopt;
        quillonRss.push_back(*q);
        bareRss.push_back(*b);
    }
    auto totals = [](const std::vector<Resident>& v) {
        std::vector<double> out;
        for (const Resident& r : v)
            out.push_back(r.total);
        return out;
    };
    PrintRuns("VmRSS quillon 1000 (MB)", totals(quillonRss));
    PrintRuns("VmRSS bare window (MB)", totals(bareRss));

    Figures f{Median(quillonMs), Median(bareMs), MedianResident(quillonRss),
              MedianResident(bareRss)};
    for (const auto& [name, r] : {std::pair{"quillon", f.quillonRss}, {"bare", f.bareRss}})
        std::printf("  %-8s median MB: anon %.1f  file %.1f  shmem %.1f\n", name, r.anon, r.file,
                    r.shared);
    return f;
}

void PrintResults(const QString& suffix, const Figures& f) {
    const QByteArray s = suffix.toUtf8();
    std::printf("result startup_quillon_ms%s %.1f ms\n", s.constData(), f.quillonMs);
    std::printf("result startup_bare_ms%s %.1f ms\n", s.constData(), f.bareMs);
    std::printf("result startup_ratio%s %.2f ratio\n", s.constData(), f.quillonMs / f.bareMs);
    std::printf("result rss_quillon_1000_mb%s %.1f MB\n", s.constData(), f.quillonRss.total);
    std::printf("result rss_bare_mb%s %.1f MB\n", s.constData(), f.bareRss.total);
    std::printf("result rss_ratio%s %.2f ratio\n", s.constData(),
                f.quillonRss.total / f.bareRss.total);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int runs = kDefaultRuns;
    const QStringList arguments = app.arguments();
    const qsizetype runsAt = arguments.indexOf(QStringLiteral("--runs"));
    if (runsAt >= 0 && runsAt + 1 < arguments.size())
        runs = std::max(1, arguments.at(runsAt + 1).toInt());

    test::DevServerProcess server;
    if (!server.start(Accounts())) {
        std::fprintf(stderr, "devserver did not start\n");
        return 1;
    }

    // Both programs keep whatever they write per user inside this folder.
    QTemporaryDir home;
    QProcessEnvironment base = QProcessEnvironment::systemEnvironment();
    base.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    base.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    // quillon's trace is how signing in is seen; it is on unless rules turn it off.
    base.remove(QStringLiteral("QT_LOGGING_RULES"));

    // Remembered for automatic sign-in, the way the sign-in form stores it.
    const QString memorySettings = home.filePath(QStringLiteral("quillon_unicode.ini"));
    {
        SettingsStore settings(memorySettings, memorySettings + QStringLiteral(".user"));
        settings.CreateIniFile();
        settings.Set(Key::kNsHost, QStringLiteral("127.0.0.1"));
        settings.Set(Key::kNsPort, server.dispatchPort());
        settings.Set(Key::kNexusUrl, server.nexusUrl());
        settings.Set(Key::kCaFile, server.caFile());
        settings.Set(Key::kAutoSignIn, 1);
        settings.Set(Key::kSaveAccount, 1);
        settings.Set(Key::kSavePassword, 1);
        settings.Set(Key::kAccount, kAccount);
        settings.Set(Key::kPassword, ScramblePassword(kAccount + kPassword));
    }

    std::vector<Platform> platforms;
    QProcessEnvironment offscreen = base;
    offscreen.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    platforms.push_back({QStringLiteral("offscreen"), QString(), offscreen});

    VirtualDisplay xvfb;
    QString display = qEnvironmentVariable("DISPLAY");
    QString displayName = QStringLiteral("X display %1").arg(display);
    if (display.isEmpty()) {
        display = xvfb.start();
        displayName = QStringLiteral("Xvfb %1 (no window manager)").arg(display);
    }
    if (!display.isEmpty()) {
        QProcessEnvironment x = base;
        x.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        x.insert(QStringLiteral("DISPLAY"), display);
        platforms.push_back({displayName, QStringLiteral("_x11"), x});
    } else {
        std::printf("no X display and no Xvfb: offscreen only\n");
    }

    std::printf("%d runs each, %d contacts in %d groups for the memory figures\n", runs, kContacts,
                kGroups);
    std::vector<std::pair<QString, Figures>> results;
    for (const Platform& platform : platforms) {
        const auto figures = Measure(platform, memorySettings, runs);
        if (!figures) {
            std::fprintf(stderr, "measuring on %s failed\n", qPrintable(platform.name));
            return 1;
        }
        results.emplace_back(platform.suffix, *figures);
    }
    for (const auto& [suffix, figures] : results)
        PrintResults(suffix, figures);
    return 0;
}
