/*
 * Chooses the folders the program reads and writes: settings and data sit beside the executable
 * when the user owns that folder and may write there, otherwise under the XDG config and data
 * homes. DataDir also honours a process-wide override, and the dialog defaults fall back to the
 * home folder.
 */
#include "platform/AppPaths.h"

#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace quillon {

namespace {

QString WithSlash(QString dir) {
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

QString& DataDirOverride() {
    static QString dir;
    return dir;
}

// $XDG_DATA_HOME or ~/.local/share, read as the configuration folder is.
QString UserDataDir() {
    QString dir = qEnvironmentVariable("XDG_DATA_HOME");
    if (dir.isEmpty() || !QDir::isAbsolutePath(dir))
        dir = QDir::homePath() + QStringLiteral("/.local/share");
    return WithSlash(dir);
}

}  // namespace

QString ExecutableDir() {
    // /proc/self/exe links to the running binary and canonicalFilePath resolves it; when that
    // fails, the working folder stands in.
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

bool IsOwnWritableFolder(const QString& dir) {
    const QByteArray path = QFile::encodeName(dir);
    struct stat info {};
    // All four must hold: a writable folder owned by another user does not make the install
    // portable.
    return ::stat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::geteuid() && ::access(path.constData(), W_OK) == 0;
}

bool IsPortableInstall() {
    return IsOwnWritableFolder(ExecutableDir());
}

QString SettingsDir() {
    return IsPortableInstall() ? ExecutableDir() : UserConfigDir() + QStringLiteral("quillon/");
}

QString DataDir() {
    // The override wins even over a portable install.
    if (!DataDirOverride().isEmpty())
        return DataDirOverride();
    return IsPortableInstall() ? ExecutableDir() : UserDataDir() + QStringLiteral("quillon/");
}

void SetDataDirOverride(const QString& dir) {
    // An empty path clears the override.
    DataDirOverride() = dir.isEmpty() ? QString() : WithSlash(dir);
}

QString DefaultReceiveFolder() {
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    return QFileInfo(downloads).isDir() ? downloads : QDir::homePath();
}

QString DefaultLogFolder() {
    const QString logs = DataDir() + QStringLiteral("logs");
    // When the logs folder cannot be made, dialogs start in the home folder instead.
    return MakePrivateDir(logs) ? logs : QDir::homePath();
}

QString ExistingFolderOr(const QString& chosen, const QString& fallback) {
    return !chosen.isEmpty() && QFileInfo(chosen).isDir() ? chosen : fallback;
}

bool MakePrivateDir(const QString& path) {
    const QString dirPath = QDir::cleanPath(path);
    // An existing folder is accepted as it is; its permissions are not changed.
    if (QFileInfo(dirPath).isDir())
        return true;
    const QString parent = QFileInfo(dirPath).absolutePath();
    if (!QDir().mkpath(parent))
        return false;
    // Only the last folder gets owner-only permissions; parents made by mkpath get the default
    // ones.
    return QDir().mkdir(dirPath, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

}  // namespace quillon
