/*
 * Builds the text pieces of file-transfer lines: an offer's size suffix, a progress line and the
 * reason a receive failed.
 */
#include "chat/FileLineText.h"

#include <QtGlobal>

#include "conv/CFileTrans.h"

namespace quillon {

QString OfferSizeText(qint64 bytes) {
    constexpr qint64 kMiB = 1048576;
    // Below 1 MiB the size is rounded to the nearest KiB and is never 0. For example, 1 byte gives
    // (1+512)/1024 = 0, which is raised to 1, and 1536 bytes gives 2. At 1572864 bytes the MB
    // branch prints 1.50.
    if (bytes < kMiB) {
        const qint64 kib = qMax<qint64>(1, (bytes + 512) / 1024);
        return QStringLiteral(" (%1KB)을 보내려고 합니다.").arg(kib);
    }
    return QStringLiteral(" (%1MB)을 보내려고 합니다.")
        .arg(static_cast<double>(bytes) / 1024.0 / 1024.0, 0, 'f', 2);
}

QString ProgressText(qint64 done, qint64 size, const QString& fileName) {
    // `done` is clamped into 0..size, so the result stays in 0..100, and a size of 0 is taken as
    // 1. Integer division truncates: 999 of 1000 gives 99.
    const qint64 percent =
        qBound<qint64>(0, done, qMax<qint64>(1, size)) * 100 / qMax<qint64>(1, size);
    return QStringLiteral("%1% - %2").arg(percent).arg(fileName);
}

QString ReceiveFailureText(const QString& cancelCode) {
    const auto is = [&](const char* code) { return cancelCode == QLatin1String(code); };
    QString why;
    // Codes not listed here fall through to the general write failure text.
    if (is(CFileTrans::kDiskFull))
        why = QStringLiteral("디스크 공간이 부족합니다.");
    else if (is(CFileTrans::kNoFolder))
        why = QStringLiteral("받은 파일 저장 폴더가 없습니다.");
    else if (is(CFileTrans::kNotAllowed))
        why = QStringLiteral("받은 파일 저장 폴더에 쓸 권한이 없습니다.");
    else if (is(CFileTrans::kTooLarge))
        why = QStringLiteral("파일이 너무 커서 이 디스크에 저장할 수 없습니다.");
    else if (is(CFileTrans::kNoFreeName))
        why = QStringLiteral("같은 이름의 파일이 너무 많습니다.");
    else
        why = QStringLiteral("파일을 쓸 수 없습니다.");
    return QStringLiteral(" 파일을 저장하지 못했습니다. ") + why + QStringLiteral("\n");
}

}  // namespace quillon
