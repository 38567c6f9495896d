#pragma once

#include <QString>

namespace quillon {

// The size part of a file offer line: " (nKB)을 보내려고 합니다." below one
// MiB, with the size in KiB rounded and at least 1, else " (n.nnMB)을 보내려고
// 합니다.".
QString OfferSizeText(qint64 bytes);

// "n% - name": the progress line, bytes done against the size (taken as at
// least 1), truncated.
QString ProgressText(qint64 done, qint64 size, const QString& fileName);

// The text after the file name when a receive failed on our side, by the
// cancel code it set (CFileTrans::kDiskFull ...): " 파일을 저장하지 못했습니다."
// and what failed.
QString ReceiveFailureText(const QString& cancelCode);

}  // namespace quillon
