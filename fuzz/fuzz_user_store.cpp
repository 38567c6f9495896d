// Reads arbitrary bytes as the per-user store file: reads of either type, and
// a write after them, which must keep the file readable and the value stored.
#include <QFile>
#include <QTemporaryDir>

#include "fuzz/FuzzSupport.h"
#include "platform/UserStore.h"

using namespace quillon;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::StartApp();
    // One folder for the whole fuzzing run, made on the first input; each input rewrites the same
    // store file in it.
    static QTemporaryDir dir;
    // "section\0key\0" then the file.
    QByteArray rest = fuzz::Bytes(data, size);
    const QString section = fuzz::Text(fuzz::TakeUntil(rest, '\0'));
    const QString key = fuzz::Text(fuzz::TakeUntil(rest, '\0'));

    const QString path = dir.filePath(QStringLiteral("store.json"));
    // Removes any file left at this name by an earlier input, so each input starts from the same
    // folder contents.
    QFile::remove(path + QStringLiteral(".bad"));
    {
        QFile file(path);
        fuzz::Check(file.open(QIODevice::WriteOnly | QIODevice::Truncate), "cannot write file");
        file.write(rest);
    }
    UserStore store(path);
    const std::optional<QString> text = store.ReadString(section, key);
    const std::optional<qint32> number = store.ReadInt(section, key);
    // A section and key may hold a string or a number, never both at once.
    fuzz::Check(!(text && number), "a value of both types");
    (void)store.ReadString(QStringLiteral("CONFIG"), QStringLiteral("UID"));
    (void)store.ReadInt(QStringLiteral("CONFIG"), QStringLiteral("PORT"));

    const QString other = QStringLiteral("FUZZ_OTHER");
    const std::optional<QString> otherBefore = store.ReadString(section, other);
    // A non-ASCII value that changes with the input size, for example "값 12" for a 12-byte file.
    const QString value = QStringLiteral("값 %1").arg(rest.size());
    if (!store.WriteString(section, key, value)) {
        // Only an empty section or key may turn a write away; any other refusal fails the run.
        fuzz::Check(section.isEmpty() || key.isEmpty(), "write refused");
        return 0;
    }
    // A second store opened on the same path reads what the write put on disk.
    UserStore again(path);
    fuzz::Check(again.ReadString(section, key) == value, "written value reads back differently");
    fuzz::Check(!again.ReadInt(section, key), "a string read as a number");
    // When the key is FUZZ_OTHER in any case, the write itself replaced that value, so there is
    // nothing else to compare.
    if (key.compare(other, Qt::CaseInsensitive) != 0)
        fuzz::Check(again.ReadString(section, other) == otherBefore, "a write lost another value");
    return 0;
}
