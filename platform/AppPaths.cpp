#include "platform/AppPaths.h"

#include <QDir>
#include <QFileInfo>

namespace quillon {

QString ExecutableDir() {
    const QFileInfo exe(QStringLiteral("/proc/self/exe"));
    return exe.canonicalFilePath().isEmpty()
               ? QDir::currentPath() + QLatin1Char('/')
               : QFileInfo(exe.canonicalFilePath()).absolutePath() + QLatin1Char('/');
}

QString UserConfigDir() {
    QString dir = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (dir.isEmpty() || !QDir::isAbsolutePath(dir))
        dir = QDir::homePath() + QStringLiteral("/.config");
    return dir + QLatin1Char('/');
}

}  // namespace quillon
