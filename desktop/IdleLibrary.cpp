#include "desktop/IdleLibrary.h"

#include <QDir>
#include <QFileInfo>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef QUILLON_AWAY_FILE_NAME
#error "QUILLON_AWAY_FILE_NAME: the idle library's file name, set by the build"
#endif
#ifndef QUILLON_AWAY_INSTALL_DIR
#error "QUILLON_AWAY_INSTALL_DIR: the private library folder, relative to the executable's"
#endif

namespace quillon {

namespace {

// Owned by root or by us, and writable by nobody else.
bool SafeOwnerAndMode(const struct stat& info) {
    return (info.st_uid == 0 || info.st_uid == geteuid()) &&
           (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool CheckFolder(const QString& folder, QString* why) {
    struct stat info {};
    if (stat(QFile::encodeName(folder).constData(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        if (why)
            *why = QStringLiteral("%1 is not a folder").arg(folder);
        return false;
    }
    if (!SafeOwnerAndMode(info)) {
        if (why)
            *why = QStringLiteral("%1 can be changed by other users").arg(folder);
        return false;
    }
    return true;
}

}  // namespace

bool IdleLibrary::IsPrivateFile(const QString& path, QString* why) {
    if (!QDir::isAbsolutePath(path)) {
        if (why)
            *why = QStringLiteral("%1 is not a full path").arg(path);
        return false;
    }
    const QString given = QDir::cleanPath(path);
    const QString real = QFileInfo(given).canonicalFilePath();
    if (real.isEmpty()) {
        if (why)
            *why = QStringLiteral("%1 does not exist").arg(path);
        return false;
    }
    struct stat info {};
    if (stat(QFile::encodeName(real).constData(), &info) != 0 || !S_ISREG(info.st_mode)) {
        if (why)
            *why = QStringLiteral("%1 is not a file").arg(real);
        return false;
    }
    if (!SafeOwnerAndMode(info)) {
        if (why)
            *why = QStringLiteral("%1 can be changed by other users").arg(real);
        return false;
    }
    // Both the folder that holds the file and, when the path went through a
    // link, the folder that holds the link: whoever can write either can
    // swap the library.
    if (!CheckFolder(QFileInfo(real).absolutePath(), why))
        return false;
    if (given != real && !CheckFolder(QFileInfo(given).absolutePath(), why))
        return false;
    return true;
}

QString IdleLibrary::InstalledPath() {
    // The executable's own folder, never the working folder or a search path.
    const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    if (exe.isEmpty())
        return {};
    const QString exeDir = QFileInfo(exe).absolutePath();
    const QString name = QStringLiteral(QUILLON_AWAY_FILE_NAME);
    const QString installDir = QStringLiteral(QUILLON_AWAY_INSTALL_DIR);
    const QStringList candidates = {
        exeDir + QLatin1Char('/') + name,
        QDir::cleanPath(QDir::isAbsolutePath(installDir)
                            ? installDir + QLatin1Char('/') + name
                            : exeDir + QLatin1Char('/') + installDir + QLatin1Char('/') + name),
    };
    for (const QString& candidate : candidates) {
        if (QFileInfo(candidate).isFile())
            return candidate;
    }
    return {};
}

std::unique_ptr<IdleLibrary> IdleLibrary::Load(const QString& path, QString* why) {
    if (!IsPrivateFile(path, why))
        return nullptr;
    const QString real = QFileInfo(path).canonicalFilePath();
    // Kept mapped after the last close: the library brings the bus library
    // with it, whose threads must not lose their code under them.
    void* handle =
        dlopen(QFile::encodeName(real).constData(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle) {
        if (why)
            *why = QString::fromLocal8Bit(dlerror());
        return nullptr;
    }
    std::unique_ptr<IdleLibrary> library(new IdleLibrary);
    library->m_handle = handle;
    library->m_path = real;
    library->m_hook = reinterpret_cast<HookInitiateFunction>(dlsym(handle, "HookInitiate"));
    library->m_unhook = reinterpret_cast<UnHookInitiateFunction>(dlsym(handle, "UnHookInitiate"));
    library->m_isAway = reinterpret_cast<IsAwayFunction>(dlsym(handle, "isAway"));
    if (!library->m_hook || !library->m_unhook || !library->m_isAway) {
        if (why)
            *why = QStringLiteral("%1 lacks an export").arg(real);
        // Nothing was started: only let go of the handle.
        library->m_unhook = nullptr;
        return nullptr;
    }
    library->m_watching = library->m_hook();
    return library;
}

IdleLibrary::~IdleLibrary() {
    if (m_unhook)
        m_unhook();
    if (m_handle)
        dlclose(m_handle);
}

bool IdleLibrary::IsAway(int seconds) {
    return m_isAway && m_isAway(seconds);
}

}  // namespace quillon
