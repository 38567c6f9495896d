// Expands arbitrary log-name templates with strangers' accounts: whatever the
// template and the accounts, the file stays inside the log folder.
#include <QDateTime>
#include <QDir>
#include <cstring>

#include "fuzz/FuzzSupport.h"
#include "log/LogFileName.h"

using namespace quillon;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::StartApp();
    // "template\0own account\0partner account\0" then up to 8 bytes of time.
    QByteArray rest = fuzz::Bytes(data, size);
    const QString nameTemplate = fuzz::Text(fuzz::TakeUntil(rest, '\0'));
    const QString own = fuzz::Text(fuzz::TakeUntil(rest, '\0'));
    const QString partner = fuzz::Text(fuzz::TakeUntil(rest, '\0'));
    qint64 seconds = 0;
    std::memcpy(&seconds, rest.constData(), std::min<size_t>(sizeof seconds, rest.size()));
    // Four-digit years: the ones a clock may show.
    seconds = static_cast<qint64>(static_cast<quint64>(seconds) % 253402300800ULL);
    const QDateTime now = QDateTime::fromSecsSinceEpoch(seconds);

    for (const QString& account : {own, partner}) {
        const QString safe = SafeAccountName(account);
        fuzz::Check(!safe.isEmpty() && !safe.contains(u'/') && !safe.contains(u'\\') &&
                        !safe.startsWith(u'.') && !safe.contains(QLatin1String("..")),
                    "an account name that can leave its folder");
    }

    const std::optional<QStringList> parts = ExpandLogName(nameTemplate, own, partner, now);
    if (TemplateClimbsOut(nameTemplate))
        fuzz::Check(!parts, "a template that climbs out was expanded");
    if (!parts)
        return 0;
    fuzz::Check(!parts->isEmpty() && parts->last() != u".", "an expanded name without a file");
    for (const QString& part : *parts) {
        fuzz::Check(!part.isEmpty() && part != u"..", "an empty or climbing component");
        fuzz::Check(!part.contains(u'/') && !part.contains(u'\\') && !part.contains(QChar(0)),
                    "a component holds a separator");
    }
    // As the log writer joins it.
    const QString folder = QStringLiteral("/home/user/logs");
    const QString path = QDir::cleanPath(folder + u'/' + parts->join(u'/'));
    fuzz::Check(path.startsWith(folder + u'/'), "the log file leaves the log folder");
    return 0;
}
