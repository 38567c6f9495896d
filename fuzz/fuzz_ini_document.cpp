// Reads arbitrary bytes as the settings file, then edits it: the file must
// come back byte for byte, and an accepted edit must read back as written
// while every other key keeps its value.
#include "fuzz/FuzzSupport.h"
#include "settings/IniDocument.h"

using namespace quillon;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::StartApp();
    // "section\0key\0value\0" then the file, so edits reach the sections the file has.
    QByteArray rest = fuzz::Bytes(data, size);
    const QString section = fuzz::Text(fuzz::TakeUntil(rest, '\0'));
    const QString key = fuzz::Text(fuzz::TakeUntil(rest, '\0'));
    const QString value = fuzz::Text(fuzz::TakeUntil(rest, '\0'));

    IniDocument document(rest);
    fuzz::Check(document.Content() == rest, "file not kept byte for byte");
    const std::optional<QString> before = document.Value(section, key);
    const std::optional<QString> other = document.Value(section, QStringLiteral("OTHER_KEY"));
    const std::optional<QString> elsewhere = document.Value(QStringLiteral("OTHER_SECTION"), key);

    const bool stored = document.SetValue(section, key, value);
    fuzz::Check(stored == IniDocument::CanStore(section, key, value), "CanStore disagrees");
    if (!stored) {
        fuzz::Check(document.Content() == rest, "a refused edit changed the file");
        fuzz::Check(document.Value(section, key) == before, "a refused edit changed the value");
        return 0;
    }
    fuzz::Check(document.Value(section, key) == value, "stored value reads back differently");
    if (key.compare(u"OTHER_KEY", Qt::CaseInsensitive) != 0)
        fuzz::Check(document.Value(section, QStringLiteral("OTHER_KEY")) == other,
                    "an edit changed another key");
    if (section.compare(u"OTHER_SECTION", Qt::CaseInsensitive) != 0)
        fuzz::Check(document.Value(QStringLiteral("OTHER_SECTION"), key) == elsewhere,
                    "an edit changed another section");

    // What is written is read again the same way.
    const IniDocument reread(document.Content());
    fuzz::Check(reread.Value(section, key) == value, "written file reads back differently");
    fuzz::Check(reread.Content() == document.Content(), "written file not kept");
    return 0;
}
