// Times the work of a sign-in through the devserver, from Connect until the
// contact tree is shown with the whole list (drawn once, offscreen), as the
// main window shows it when the list is complete, for accounts of 1,000,
// 5,000 and 20,000 contacts in 50 groups. Prints the median of a few runs per
// size and the growth from 1,000 and from 5,000 to 20,000 contacts.
// Usage: quillon_signin_bench [--runs N]

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <memory>

#include "app/ServiceConfig.h"
#include "bench/BenchSupport.h"
#include "contacts/ContactModel.h"
#include "contacts/SockNsListCommands.h"
#include "contacts/gui/CContactTree.h"
#include "net/SOCK_NS.h"
#include "settings/SettingsStore.h"
#include "tests/support/DevServerProcess.h"
#include "tests/support/TestUtil.h"

using namespace quillon;

namespace {

// Contact i goes into group i % kGroups, so 1,000 contacts put 20 in each of the 50 groups, and
// contacts 7 and 57 share group 7.
constexpr int kGroups = 50;
constexpr int kDefaultRuns = 5;

// Builds the devserver's account JSON: one signed-in account whose fl lists every contact with its
// single group, and whose al lists the same accounts.
QByteArray Accounts(int contacts) {
    QJsonArray groups, fl, al;
    for (int g = 0; g < kGroups; ++g)
        groups.append(QJsonObject{{"id", g}, {"name", QStringLiteral("그룹 %1").arg(g)}});
    for (int i = 0; i < contacts; ++i) {
        // Padding to five digits keeps the names the same length up to 20,000 contacts, from
        // c00000 to c19999.
        const QString account = QStringLiteral("c%1@quillon.test").arg(i, 5, 10, QLatin1Char('0'));
        fl.append(QJsonObject{{"account", account}, {"groups", QJsonArray{i % kGroups}}});
        al.append(account);
    }
    const QJsonObject me{{"account", "bench@quillon.test"},
                         {"password", "bench"},
                         {"friendlyName", "벤치"},
                         {"groups", groups},
                         {"fl", fl},
                         {"al", al}};
    return QJsonDocument(QJsonObject{{"accounts", QJsonArray{me}}}).toJson(QJsonDocument::Compact);
}

// Feeds the session's list events into the model.
class Owner : public QObject {
  public:
    // The model is passed as null here and set later by SignInOnce, because SOCK_NS and
    // ContactModel both need the owner before the model exists; customEvent dereferences model, so
    // it must be set before any event arrives.
    explicit Owner(ContactModel* model) : model(model) {}
    ContactModel* model;
    bool complete = false;
    bool failed = false;

  protected:
    // The model gets each session event first and returns true for the ones it consumes. The rest
    // answer the status query with NLN or raise the flags that SignInOnce's wait polls.
    void customEvent(QEvent* event) override {
        UserEvent* e = AsUserEvent(event);
        if (!e)
            return;
        if (model->ApplySessionEvent(e->code(), e->text()))
            return;
        switch (e->code()) {
            case EV("STAT"):
                e->setResult(QStringLiteral("NLN"));
                break;
            case SOCK_NS::kListComplete:
                complete = true;
                break;
            case SOCK_NS::kConnectionLost:
            case SOCK_NS::kAuthFailed:
                failed = true;
                break;
            default:
                break;
        }
    }
};

// One sign-in; milliseconds from Connect to the list shown, or -1.
double SignInOnce(const ServiceConfig& config, int contacts) {
    // The tree, owner, session, commands and model are built fresh for every run, so no list or
    // settings state carries over from the previous sign-in.
    CContactTree tree;
    tree.resize(200, 300);
    Owner owner(nullptr);
    SOCK_NS ns(&owner);
    SockNsListCommands commands(ns);
    ContactModel model(tree, commands, &owner);
    owner.model = &model;
    ConfigureSession(ns, config);

    QElapsedTimer timer;
    timer.start();
    // The timer starts before Connect, so the figure covers connecting, authentication, the whole
    // list and the first paint.
    if (!ns.Connect(QStringLiteral("bench@quillon.test"), QStringLiteral("bench")))
        return -1;
    // A lost connection or an auth failure ends the wait early rather than after the 120-second
    // limit, and both count as a failed run.
    if (!test::WaitUntil([&] { return owner.complete || owner.failed; }, 120000) || owner.failed)
        return -1;
    // Showing and grabbing the tree forces one full offscreen paint, so drawing the list is inside
    // the measured time.
    tree.show();
    tree.grab();
    const double ms = timer.nsecsElapsed() / 1e6;
    // The count is checked after the time is taken, so the check itself is not measured. A short
    // list means the run fails.
    if (static_cast<int>(model.Contacts().size()) != contacts) {
        std::fprintf(stderr, "model holds %zu contacts, expected %d\n", model.Contacts().size(),
                     contacts);
        return -1;
    }
    ns.Close();
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    // The platform defaults to offscreen only when the caller has not chosen one.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The trace category is disabled so that no trace output is written while sign-ins are being
    // timed.
    qputenv("QT_LOGGING_RULES", "quillon.trace=false");
    QApplication app(argc, argv);
    const int runs = bench::CountOption(app.arguments(), QStringLiteral("--runs"), kDefaultRuns);
    std::printf("%10s %12s\n", "contacts", "median ms");
    double at1000 = 0, at5000 = 0, at20000 = 0;
    // Each size gets its own devserver and its own settings directory, both destroyed at the end
    // of the iteration.
    for (int contacts : {1000, 5000, 20000}) {
        test::DevServerProcess server;
        if (!server.start(Accounts(contacts))) {
            std::fprintf(stderr, "devserver did not start\n");
            return 1;
        }
        // The model and the tree read their settings (the arrangement, the
        // display mode) from a file of the bench's own, with the defaults.
        QTemporaryDir dir;
        // InstallSettings replaces the global store that Settings() returns, so the config below
        // and the model and tree all read this fresh file.
        InstallSettings(std::make_unique<SettingsStore>(dir.filePath("quillon_unicode.ini"),
                                                        dir.filePath("user.json")));
        SettingsStore& settings = Settings();
        settings.CreateIniFile();
        settings.Set(Key::kNsHost, QStringLiteral("127.0.0.1"));
        settings.Set(Key::kNsPort, server.dispatchPort());
        settings.Set(Key::kNexusUrl, server.nexusUrl());
        settings.Set(Key::kCaFile, server.caFile());
        const ServiceConfig config = ServiceConfig::Read(settings);

        std::vector<double> times;
        for (int run = 0; run < runs; ++run) {
            const double ms = SignInOnce(config, contacts);
            // One failed run aborts the whole bench with exit code 1, and no result lines are
            // printed.
            if (ms < 0) {
                std::fprintf(stderr, "sign-in with %d contacts failed\n", contacts);
                return 1;
            }
            times.push_back(ms);
        }
        const double median = bench::Median(times);
        std::printf("%10d %12.1f\n", contacts, median);
        if (contacts == 1000)
            at1000 = median;
        if (contacts == 5000)
            at5000 = median;
        if (contacts == 20000)
            at20000 = median;
    }
    std::printf("result signin_1000 %.1f ms\n", at1000);
    std::printf("result signin_5000 %.1f ms\n", at5000);
    std::printf("result signin_20000 %.1f ms\n", at20000);
    // For example, 100 ms at 1,000 contacts and 1,500 ms at 20,000 gives 15.00, while a cost
    // linear in contacts would give 20.
    std::printf("result signin_growth_1000_20000 %.2f ratio\n", at20000 / at1000);
    std::printf("result signin_growth_5000_20000 %.2f ratio\n", at20000 / at5000);
    return 0;
}
