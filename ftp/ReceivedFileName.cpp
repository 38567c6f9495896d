#include "ftp/ReceivedFileName.h"

namespace quillon {

namespace {

// Room for the longest name on common file systems (255 bytes), less the
// "[99]" a taken name may get.
constexpr int kMaxNameBytes = 240;
// An "extension" longer than this is not one worth keeping whole when the
// name has to be shortened.
constexpr int kMaxExtensionBytes = 32;
// The longest name a common file system takes, in bytes.
constexpr int kNameLimitBytes = 255;
constexpr char16_t kPartPrefix[] = u".";
constexpr char16_t kPartSuffix[] = u".quillon-part";

bool IsDropped(QChar c) {
    const char16_t u = c.unicode();
    if (c.category() == QChar::Other_Control)
        return true;
    // Marks that reorder text would let "txt.exe" pass for "exe.txt".
    return u == 0x200E || u == 0x200F || (u >= 0x202A && u <= 0x202E) ||
           (u >= 0x2066 && u <= 0x2069);
}

int Utf8Size(const QString& text) {
    return static_cast<int>(text.toUtf8().size());
}

// Cuts characters from the end (never half a surrogate pair) until the text
// fits `bytes` in UTF-8.
QString CutToBytes(QString text, int bytes) {
    while (!text.isEmpty() && Utf8Size(text) > bytes) {
        text.chop(1);
        if (!text.isEmpty() && text.back().isHighSurrogate())
            text.chop(1);
    }
    return text;
}

}  // namespace

QString SafeReceivedName(const QString& offered) {
    QString name;
    name.reserve(offered.size());
    for (QChar c : offered) {
        if (!IsDropped(c))
            name.append(c);
    }

    // Only the last component counts, whichever separator the sender's
    // system uses.
    const qsizetype slash = qMax(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
    if (slash >= 0)
        name = name.mid(slash + 1);
    if (name.size() >= 2 && name[1] == u':' && name[0].unicode() < 0x80 && name[0].isLetter())
        name = name.mid(2);
    name = name.trimmed();

    bool onlyDots = true;
    for (QChar c : name)
        onlyDots = onlyDots && c == u'.';
    if (onlyDots)
        return QStringLiteral("file");
    while (IsPartFileName(name))
        name = name.mid(1);

    if (Utf8Size(name) > kMaxNameBytes) {
        ReceivedNameParts parts = SplitReceivedName(name);
        if (Utf8Size(parts.extension) > kMaxExtensionBytes)
            parts = {name, QString()};
        name = CutToBytes(parts.base, kMaxNameBytes - Utf8Size(parts.extension)) + parts.extension;
    }
    return name;
}

ReceivedNameParts SplitReceivedName(const QString& name) {
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0)
        return {name, QString()};
    return {name.left(dot), name.mid(dot)};
}

QString NumberedName(const ReceivedNameParts& parts, int attempt) {
    if (attempt == 0)
        return parts.base + parts.extension;
    // One pass, so a "%2" inside the name itself is never replaced.
    return QStringLiteral("%1[%2]%3").arg(parts.base, QString::number(attempt), parts.extension);
}

QString PartFileName(const QString& finalName) {
    const int room = kNameLimitBytes - Utf8Size(QString::fromUtf16(kPartPrefix)) -
                     Utf8Size(QString::fromUtf16(kPartSuffix));
    return QString::fromUtf16(kPartPrefix) + CutToBytes(finalName, room) +
           QString::fromUtf16(kPartSuffix);
}

bool IsPartFileName(const QString& name) {
    const QString prefix = QString::fromUtf16(kPartPrefix);
    const QString suffix = QString::fromUtf16(kPartSuffix);
    return name.size() > prefix.size() + suffix.size() && name.startsWith(prefix) &&
           name.endsWith(suffix);
}

}  // namespace quillon
