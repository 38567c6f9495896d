// Reads arbitrary bytes as a custom-name file, writes what it read and reads
// that again: the names must survive, and a file path made from a stranger's
// account must stay inside the folder.
#include <QDir>

#include "contacts/CustomNameFile.h"
#include "fuzz/FuzzSupport.h"

using namespace quillon;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::StartApp();
    const QByteArray bytes = fuzz::Bytes(data, size);

    CustomNameMap names;
    ParseCustomNames(bytes, names);
    for (const auto& [account, name] : names)
        fuzz::Check(!account.isEmpty() && !name.isEmpty(), "an empty account or name kept");

    CustomNameMap again;
    ParseCustomNames(SerializeCustomNames(names), again);
    fuzz::Check(again == names, "names changed on writing and reading again");

    // The input's first line as an account from the network.
    const QString folder = QStringLiteral("/tmp/names");
    for (const QString& account :
         {QString::fromUtf8(
              bytes.first(bytes.indexOf('\n') < 0 ? bytes.size() : bytes.indexOf('\n'))),
          QString::fromLatin1(bytes)}) {
        const QString path = CustomNameFilePath(folder, account);
        if (path.isEmpty())
            continue;
        const QString clean = QDir::cleanPath(path);
        fuzz::Check(clean.startsWith(folder + u'/') && clean.indexOf(u'/', folder.size() + 1) < 0,
                    "custom-name file outside its folder");
        fuzz::Check(clean.endsWith(u".txt"), "custom-name file without its ending");
    }
    return 0;
}
