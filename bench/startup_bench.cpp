// Start-up time and resident memory of the quillon executable against a bare
// Qt Widgets window (bare_window), both run as separate processes on the same
// platform. In each round the two start in turn (which one goes first
// alternates), and the figures are the medians over the rounds of each
// round's ratio:
//
// - start-up: from just before the process is started until it says it has
//   painted its first window ("shown" on standard error,
//   QUILLON_SAY_WHEN_SHOWN), quillon on a fresh settings file showing the
//   sign-in form; the bare window is also run with one line of Korean text
//   (--text), which tells what drawing text at all costs against the bare
//   window, and quillon is compared with that too;
// - memory at the form: VmRSS of each a second after that;
// - memory signed in: VmRSS of quillon signed in to the devserver with 1,000
//   contacts in 50 groups (automatic sign-in; its trace shows the list, then
//   the answer to its first status change), a second after that, against
//   bare_window's of the same round; the time from start to signed in is
//   reported too.
//
// Runs offscreen, and again under X (the $DISPLAY given, or an Xvfb of its
// own when Xvfb is installed; those results end in "_x11").
// Usage: quillon_startup_bench [--runs N]; QUILLON_BENCH_PROGRAM=path runs
// that build of quillon instead of this tree's.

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

#include "bench/BenchSupport.h"
#include "settings/PasswordScramble.h"
#include "settings/SettingsStore.h"
#include "tests/support/DevServerProcess.h"
#include "tests/support/TestUtil.h"

using namespace quillon;
using quillon::bench::Median;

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

struct Reached {
    double ms = 0;  // from start to the line that said so
    Resident rss;   // a settle time later
};

// Runs a program until `ready` says (from its standard error, line by line)
// that it is where it should be measured, lets it settle, reads its resident
// memory and stops it.
std::optional<Reached> RunUntil(const QString& program, const QStringList& arguments,
                                const QProcessEnvironment& env,
                                const std::function<bool(const QByteArray&)>& ready,
                                int timeoutMs) {
    QProcess process;
    QProcessEnvironment said = env;
    said.insert(QStringLiteral("QUILLON_SAY_WHEN_SHOWN"), QStringLiteral("1"));
    process.setProcessEnvironment(said);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setProgram(program);
    process.setArguments(arguments);
    QByteArray pending, tail;
    QElapsedTimer timer;
    std::optional<double> readyMs;
    // Read as it comes, so the child never waits on a full pipe.
    QObject::connect(&process, &QProcess::readyReadStandardError, [&] {
        pending += process.readAllStandardError();
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(end);
            pending.remove(0, end + 1);
            if (!readyMs && ready(line))
                readyMs = timer.nsecsElapsed() / 1e6;
            tail = line;
        }
    });
    timer.start();
    process.start();
    const bool reached = test::WaitUntil(
        [&] { return readyMs || process.state() == QProcess::NotRunning; }, timeoutMs);
    std::optional<Reached> result;
    if (reached && readyMs) {
        test::WaitUntil([&] { return process.state() == QProcess::NotRunning; }, kSettleMs);
        if (process.state() == QProcess::Running)
            if (const auto rss = ReadResident(process.processId()))
                result = Reached{*readyMs, *rss};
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

// Medians over the rounds; the ratios are the medians of each round's ratio.
struct Figures {
    double quillonMs = 0, bareMs = 0, startRatio = 0;
    double formMb = 0, bareMb = 0, formRatio = 0;
    double signedInMb = 0, signedInRatio = 0;
    double signInMs = 0;
    // The bare window with one line of text (--text): what drawing any text costs.
    double textMs = 0, textRatio = 0, toTextRatio = 0, textMb = 0, textMbRatio = 0;
    Resident form, signedIn, bare;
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
    std::printf("  %-30s", what);
    for (double v : values)
        std::printf(" %7.2f", v);
    std::printf("   median %.2f\n", Median(values));
}

std::optional<Figures> Measure(const Platform& platform, const QString& memorySettings, int runs) {
    // QUILLON_BENCH_PROGRAM measures another build of quillon (before and after a change).
    const QString quillon = qEnvironmentVariableIsEmpty("QUILLON_BENCH_PROGRAM")
                                ? QStringLiteral(QUILLON_PROGRAM)
                                : qEnvironmentVariable("QUILLON_BENCH_PROGRAM");
    const QString bare = QStringLiteral(QUILLON_BARE_WINDOW);
    QTemporaryDir fresh;
    std::printf("%s\n", qPrintable(platform.name));

    std::vector<double> quillonMs, bareMs, startRatios, formMb, bareMb, formRatios, signedInMb,
        signedInRatios, signInMs, textMs, textRatios, toTextRatios, textMb, textMbRatios;
    std::vector<Resident> form, signedIn, bareRss;
    // One unmeasured round first, so neither pays for a cold disk cache.
    for (int run = -1; run < runs; ++run) {
        const QString settings = fresh.filePath(QStringLiteral("fresh-%1.ini").arg(run + 1));
        std::optional<Reached> q, b, t;
        // Take turns at going first, so drift in the machine's load hits all alike.
        for (int i = 0; i < 3; ++i) {
            switch ((i + run + 3) % 3) {
                case 0:
                    q = RunUntil(quillon,
                                 {QStringLiteral("--settings"), settings, QStringLiteral("-")},
                                 platform.env, Shown, kStartTimeoutMs);
                    break;
                case 1:
                    b = RunUntil(bare, {}, platform.env, Shown, kStartTimeoutMs);
                    break;
                default:
                    t = RunUntil(bare, {QStringLiteral("--text")}, platform.env, Shown,
                                 kStartTimeoutMs);
            }
        }
        // The trace tells when the list is in.
        const auto s = RunUntil(
            quillon, {QStringLiteral("--trace"), QStringLiteral("--settings"), memorySettings},
            platform.env, SignedInWithList(), kSignInTimeoutMs);
        if (!q || !b || !t || !s)
            return std::nullopt;
        if (run < 0)
            continue;
        quillonMs.push_back(q->ms);
        bareMs.push_back(b->ms);
        startRatios.push_back(q->ms / b->ms);
        formMb.push_back(q->rss.total);
        bareMb.push_back(b->rss.total);
        formRatios.push_back(q->rss.total / b->rss.total);
        signedInMb.push_back(s->rss.total);
        signedInRatios.push_back(s->rss.total / b->rss.total);
        signInMs.push_back(s->ms);
        textMs.push_back(t->ms);
        textRatios.push_back(t->ms / b->ms);
        toTextRatios.push_back(q->ms / t->ms);
        textMb.push_back(t->rss.total);
        textMbRatios.push_back(t->rss.total / b->rss.total);
        form.push_back(q->rss);
        signedIn.push_back(s->rss);
        bareRss.push_back(b->rss);
    }
    PrintRuns("start-up quillon (ms)", quillonMs);
    PrintRuns("start-up bare window (ms)", bareMs);
    PrintRuns("start-up ratio", startRatios);
    PrintRuns("VmRSS quillon form (MB)", formMb);
    PrintRuns("VmRSS bare window (MB)", bareMb);
    PrintRuns("VmRSS form ratio", formRatios);
    PrintRuns("VmRSS quillon 1000 (MB)", signedInMb);
    PrintRuns("VmRSS 1000 ratio", signedInRatios);
    PrintRuns("start to signed in 1000 (ms)", signInMs);
    PrintRuns("start-up text window (ms)", textMs);
    PrintRuns("start-up text/bare ratio", textRatios);
    PrintRuns("start-up quillon/text ratio", toTextRatios);
    PrintRuns("VmRSS text window (MB)", textMb);
    PrintRuns("VmRSS text/bare ratio", textMbRatios);

    Figures f;
    f.quillonMs = Median(quillonMs);
    f.bareMs = Median(bareMs);
    f.startRatio = Median(startRatios);
    f.formMb = Median(formMb);
    f.bareMb = Median(bareMb);
    f.formRatio = Median(formRatios);
    f.signedInMb = Median(signedInMb);
    f.signedInRatio = Median(signedInRatios);
    f.signInMs = Median(signInMs);
    f.textMs = Median(textMs);
    f.textRatio = Median(textRatios);
    f.toTextRatio = Median(toTextRatios);
    f.textMb = Median(textMb);
    f.textMbRatio = Median(textMbRatios);
    f.form = MedianResident(form);
    f.signedIn = MedianResident(signedIn);
    f.bare = MedianResident(bareRss);
    for (const auto& [name, r] :
         {std::pair{"form", f.form}, {"signed in", f.signedIn}, {"bare", f.bare}})
        std::printf("  %-10s median MB: anon %.1f  file %.1f  shmem %.1f\n", name, r.anon, r.file,
                    r.shared);
    return f;
}

void PrintResults(const QString& suffix, const Figures& f) {
    const QByteArray s = suffix.toUtf8();
    const char* x = s.constData();
    std::printf("result startup_quillon_ms%s %.1f ms\n", x, f.quillonMs);
    std::printf("result startup_bare_ms%s %.1f ms\n", x, f.bareMs);
    std::printf("result startup_ratio%s %.2f ratio\n", x, f.startRatio);
    std::printf("result rss_form_mb%s %.1f MB\n", x, f.formMb);
    std::printf("result rss_bare_mb%s %.1f MB\n", x, f.bareMb);
    std::printf("result rss_form_ratio%s %.2f ratio\n", x, f.formRatio);
    std::printf("result rss_signed_in_1000_mb%s %.1f MB\n", x, f.signedInMb);
    std::printf("result rss_signed_in_1000_ratio%s %.2f ratio\n", x, f.signedInRatio);
    std::printf("result signed_in_1000_ms%s %.1f ms\n", x, f.signInMs);
    std::printf("result startup_text_window_ms%s %.1f ms\n", x, f.textMs);
    std::printf("result startup_text_window_ratio%s %.2f ratio\n", x, f.textRatio);
    std::printf("result startup_ratio_to_text_window%s %.2f ratio\n", x, f.toTextRatio);
    std::printf("result rss_text_window_mb%s %.1f MB\n", x, f.textMb);
    std::printf("result rss_text_window_ratio%s %.2f ratio\n", x, f.textMbRatio);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int runs = bench::CountOption(app.arguments(), QStringLiteral("--runs"), kDefaultRuns);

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

    std::printf("%d rounds, %d contacts in %d groups for the signed-in figures\n", runs, kContacts,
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
