// Drives the contact model with arbitrary event texts, as a hostile server
// could send them.
#include <QCoreApplication>

#include <QTemporaryDir>

#include "fuzz/FuzzSupport.h"

#include "contacts/ContactModel.h"
#include "contacts/CustomNameFile.h"
#include "contacts/KeySetTree.h"
#include "contacts/ListCommands.h"
#include "settings/SettingsStore.h"

using namespace quillon;

namespace {

class NoCommands : public ListCommands {
  public:
    bool AddContact(const QString&, const QString&, const QString&) override { return true; }
    bool RemoveContact(const QString&, const QString&, const QString&) override { return true; }
    bool AddGroup(const QString&) override { return true; }
    bool RemoveGroup(const QString&) override { return true; }
    bool RenameGroup(const QString&, const QString&) override { return true; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::StartApp();
    static QTemporaryDir dir;
    static bool installed = [] {
        InstallSettings(std::make_unique<SettingsStore>(dir.filePath("s.ini"), dir.filePath("u")));
        return true;
    }();
    (void)installed;
    if (size < 1)
        return 0;

    KeySetTree tree;
    NoCommands commands;
    QObject owner;
    ContactModel model(tree, commands, &owner);
    model.SetCustomNameDir(dir.path());
    // The first byte picks the arrangement; the rest is lines of "<op> text".
    Settings().SetInt("CONFIG", "GROUP_TYPE", data[0] % 3);
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1),
                                           static_cast<qsizetype>(size - 1));
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (line.isEmpty())
            continue;
        const QString rest = line.mid(1);
        switch (line[0].unicode() % 10) {
            case 0:
                model.OnListEntry(rest);
                break;
            case 1:
                model.OnGroupEntry(rest);
                break;
            case 2:
                model.OnPresence(EV("NLN"), rest);
                break;
            case 3:
                model.OnPresence(EV("FLN"), rest);
                break;
            case 4:
                model.OnListAdd(rest);
                break;
            case 5:
                model.OnListRemove(rest);
                break;
            case 6:
                model.OnGroupAdded(rest);
                break;
            case 7:
                model.OnGroupRemoved(rest);
                break;
            case 8:
                model.OnGroupRenamed(rest);
                break;
            case 9:
                model.Rebuild();
                break;
        }
    }
    QCoreApplication::sendPostedEvents();
    return 0;
}
