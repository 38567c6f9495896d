/*
 * Destroys a transfer and joins its folder and file name into one path.
 */
#include "conv/CFileTrans.h"

#include <QDir>

#include "net/SOCK_SESSION.h"

namespace quillon {

CFileTrans::~CFileTrans() = default;

QString CFileTrans::FilePath() const {
    return QDir(folder).filePath(fileName);
}

}  // namespace quillon
