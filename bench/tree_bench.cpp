// Times the contact tree filled by the contact model from a list download of
// 5,000 and 20,000 contacts in 50 groups (a fifth of them online), drawn at a
// normal window size, and a rebuild after the arrangement changes from groups
// to online/offline. The sizes take turns in each round; prints each round,
// the median of each figure and the median of the rounds' growth from 5,000 to
// 20,000 contacts. Usage: quillon_tree_bench [--runs N] [--contacts N]
// (--contacts: one size only, for a profiler)

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench/BenchSupport.h"
#include "contacts/ContactModel.h"
#include "contacts/ListCommands.h"
#include "contacts/gui/CContactTree.h"
#include "platform/EventCode.h"
#include "settings/SettingsStore.h"

using namespace quillon;
using quillon::bench::Median;

namespace {

constexpr int kGroups = 50;
constexpr int kDefaultRuns = 7;

class NoCommands final : public ListCommands {
  public:
    bool AddContact(const QString&, const QString&, const QString&) override { return true; }
    bool RemoveContact(const QString&, const QString&, const QString&) override { return true; }
    bool AddGroup(const QString&) override { return true; }
    bool RemoveGroup(const QString&) override { return true; }
    bool RenameGroup(const QString&, const QString&) override { return true; }
};

// Korean names of two or three syllables, different for every contact.
QString FriendlyName(int i) {
    static const char16_t kSyllables[] = u"김이박최정강조윤장임한오서신권황안송류홍민서준지우현";
    const int count = int(std::size(kSyllables)) - 1;
    QString name;
    for (int n = i * 7919 + 13; name.size() < 3; n /= count)
        name += QChar(kSyllables[n % count]);
    return name + QStringLiteral("%20") + QString::number(i);
}

struct ListTexts {
    QStringList groups, contacts, presence;
};

ListTexts Download(int contacts) {
    ListTexts texts;
    for (int g = 0; g < kGroups; ++g)
        texts.groups.append(QStringLiteral("%1 그룹%20%2 0").arg(g).arg(g));
    for (int i = 0; i < contacts; ++i) {
        const QString account = QStringLiteral("c%1@quillon.test").arg(i, 5, 10, QLatin1Char('0'));
        texts.contacts.append(
            QStringLiteral("%1 %2 11 %3").arg(account, FriendlyName(i)).arg(i % kGroups));
        if (i % 5 == 0)
            texts.presence.append(
                QStringLiteral("%1 %2 %3 0").arg(i % 10 ? "NLN" : "AWY", account, FriendlyName(i)));
    }
    return texts;
}

void Paint(CContactTree& tree) {
    tree.resize(320, 640);
    tree.show();
    QApplication::processEvents();
    tree.grab();
}

struct Times {
    double build = 0;
    double rebuild = 0;
};

Times RunOnce(const ListTexts& texts) {
    Settings().Set(Key::kGroupType, 1);
    NoCommands commands;
    CContactTree tree;
    ContactModel model(tree, commands, nullptr);

    QElapsedTimer timer;
    timer.start();
    // In the order of a list download: SYN, then the groups, then the contacts.
    model.ShowFixedGroups();
    for (const QString& text : texts.groups)
        model.ApplySessionEvent(EV("LSG"), text);
    for (const QString& text : texts.contacts)
        model.ApplySessionEvent(EV("LST"), text);
    for (const QString& text : texts.presence)
        model.ApplySessionEvent(EV("ILN"), text);
    Paint(tree);
    Times times;
    times.build = timer.nsecsElapsed() / 1e6;

    timer.restart();
    Settings().Set(Key::kGroupType, 0);
    model.Rebuild();
    tree.grab();
    times.rebuild = timer.nsecsElapsed() / 1e6;
    return times;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "quillon.trace=false");
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const int runs = bench::CountOption(arguments, QStringLiteral("--runs"), kDefaultRuns);
    QTemporaryDir dir;
    InstallSettings(std::make_unique<SettingsStore>(dir.filePath("quillon_unicode.ini"),
                                                    dir.filePath("user.json")));
    Settings().CreateIniFile();

    // The two sizes take turns (which goes first alternates), so that a busy
    // moment of the machine hits both alike; the growth is the median of the
    // rounds' own ratios.
    // --contacts N builds only a list of N, once per round (for a profiler).
    if (const int contacts = bench::CountOption(arguments, QStringLiteral("--contacts"), 0)) {
        const ListTexts texts = Download(contacts);
        std::vector<double> builds;
        for (int run = 0; run < runs; ++run)
            builds.push_back(RunOnce(texts).build);
        std::printf("result tree_build_only %.1f ms\n", Median(builds));
        return 0;
    }
    const ListTexts small = Download(5000);
    const ListTexts large = Download(20000);
    std::vector<double> builds5000, builds20000, rebuilds20000, growths;
    std::printf("%6s %14s %14s %16s %8s\n", "round", "build 5000", "build 20000", "rebuild 20000",
                "growth");
    for (int run = 0; run < runs; ++run) {
        Times smallTimes, largeTimes;
        if (run % 2 == 0) {
            smallTimes = RunOnce(small);
            largeTimes = RunOnce(large);
        } else {
            largeTimes = RunOnce(large);
            smallTimes = RunOnce(small);
        }
        builds5000.push_back(smallTimes.build);
        builds20000.push_back(largeTimes.build);
        rebuilds20000.push_back(largeTimes.rebuild);
        growths.push_back(largeTimes.build / smallTimes.build);
        std::printf("%6d %14.1f %14.1f %16.1f %8.2f\n", run + 1, smallTimes.build, largeTimes.build,
                    largeTimes.rebuild, growths.back());
    }
    std::printf("result tree_build_5000 %.1f ms\n", Median(builds5000));
    std::printf("result tree_build_20000 %.1f ms\n", Median(builds20000));
    std::printf("result tree_rebuild_20000 %.1f ms\n", Median(rebuilds20000));
    std::printf("result tree_build_growth_5000_20000 %.2f ratio\n", Median(growths));
    return 0;
}
