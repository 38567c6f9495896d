#include "chat/FileLineText.h"

#include <QtGlobal>

namespace quillon {

QString OfferSizeText(qint64 bytes) {
    constexpr qint64 kMiB = 1048576;
    if (bytes < kMiB) {
        const qint64 kib = qMax<qint64>(1, (bytes + 512) / 1024);
        return QStringLiteral(" (%1KB)을 보내려고 합니다.").arg(kib);
    }
    return QStringLiteral(" (%1MB)을 보내려고 합니다.")
        .arg(static_cast<double>(bytes) / 1024.0 / 1024.0, 0, 'f', 2);
}

QString ProgressText(qint64 done, qint64 size, const QString& fileName) {
    const qint64 percent =
        qBound<qint64>(0, done, qMax<qint64>(1, size)) * 100 / qMax<qint64>(1, size);
    return QStringLiteral("%1% - %2").arg(percent).arg(fileName);
}

}  // namespace quillon
