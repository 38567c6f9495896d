// Reads arbitrary event texts, as a hostile server could send them, and drives
// the contact model with what they say.
#include <QCoreApplication>

#include <QTemporaryDir>

#include "fuzz/FuzzSupport.h"

#include "contacts/ContactModel.h"
#include "contacts/CustomNameFile.h"
#include "contacts/KeySetTree.h"
#include "contacts/ListCommands.h"
#include "net/NsRecords.h"
#include "settings/SettingsStore.h"

using namespace quillon;

namespace {

// Every list request reports success and does nothing, so the model can be driven with no server
// connection behind it.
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
    // The folder and the settings store live for the whole process; the lambda that initialises
    // the static `installed` runs only on the first input.
    static QTemporaryDir dir;
    static bool installed = [] {
        InstallSettings(std::make_unique<SettingsStore>(dir.filePath("s.ini"), dir.filePath("u")));
        return true;
    }();
    (void)installed;
    // An empty input has no first byte to pick the arrangement from, so it is skipped.
    if (size < 1)
        return 0;

    // A fresh tree, model and owner for each input, so no contact state carries from one input to
    // the next.
    KeySetTree tree;
    NoCommands commands;
    QObject owner;
    ContactModel model(tree, commands, &owner);
    model.SetCustomNameDir(dir.path());
    // The first byte picks the arrangement; the rest is lines of "<op> text".
    Settings().Set(Key::kGroupType, data[0] % 3);
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1),
                                           static_cast<qsizetype>(size - 1));
    // The first character's code modulo 10 picks the operation and the rest of the line is its
    // text, e.g. a line starting with '2' (code 50) is case 0, a list entry.
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (line.isEmpty())
            continue;
        const QString rest = line.mid(1);
        switch (line[0].unicode() % 10) {
            case 0:
                // Each parser yields an empty result for text it cannot read, and such a line
                // never reaches the model.
                if (const auto entry = ParseListEntry(rest))
                    model.OnListEntry(*entry);
                break;
            case 1:
                if (const auto group = ParseGroupEntry(rest))
                    model.OnGroupEntry(*group);
                break;
            case 2:
                // The same presence text is played both as online and as offline.
                if (const auto change = ParsePresence(rest))
                    model.OnPresence(EV("NLN"), *change);
                break;
            case 3:
                if (const auto change = ParsePresence(rest))
                    model.OnPresence(EV("FLN"), *change);
                break;
            case 4:
                if (const auto change = ParseListAdd(rest))
                    model.OnListAdd(*change);
                break;
            case 5:
                if (const auto change = ParseListRemove(rest))
                    model.OnListRemove(*change);
                break;
            case 6:
                if (const auto group = ParseGroupAdded(rest))
                    model.OnGroupAdded(*group);
                break;
            case 7:
                if (const auto groupId = ParseGroupRemoved(rest))
                    model.OnGroupRemoved(*groupId);
                break;
            case 8:
                if (const auto group = ParseGroupRenamed(rest))
                    model.OnGroupRenamed(*group);
                break;
            case 9:
                // Rebuild takes no text, so the rest of such a line is ignored.
                model.Rebuild();
                break;
        }
    }
    // Delivers the events this input posted while the model and its owner still exist, instead of
    // leaving them queued for the next run.
    QCoreApplication::sendPostedEvents();
    return 0;
}
