/*
 * Replaces a file by writing a uniquely named temporary in the same folder and then renaming it
 * over the target. It also clears temporaries that killed writes left behind. Both entry points
 * share one naming scheme: TempPrefix and RandomSuffix build "<name>.quillon-tmp.<six letters or
 * digits>", and the cleanup matches exactly that shape. Descriptor and the fail lambda make every
 * early exit close and unlink the temporary, so only the final rename touches the target.
 */
#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

namespace quillon {

namespace {

// RemoveInterruptedWrites recognises temporaries by this marker and by the suffix length, so both
// must stay in step with TempPrefix and RandomSuffix.
constexpr char kMarker[] = ".quillon-tmp.";
constexpr int kSuffixLength = 6;

QString Reason(const char* what, int error) {
    return QStringLiteral("%1: %2").arg(QLatin1String(what),
                                        QString::fromLocal8Bit(std::strerror(error)));
}

// The temporary's name starts with the file's, cut where the whole would
// exceed the longest name a folder entry may have.
QString TempPrefix(const QString& fileName) {
    constexpr int kNameMax = 255;
    // The room is 255 minus 13 marker bytes minus 6 suffix characters, which leaves 236 bytes.
    // Chopping removes UTF-16 units but measures encoded bytes, so a long non-ASCII name shrinks
    // until its encoded form fits.
    const int room = kNameMax - int(sizeof kMarker - 1) - kSuffixLength;
    QString prefix = fileName;
    while (QFile::encodeName(prefix).size() > room)
        prefix.chop(1);
    return prefix + QLatin1String(kMarker);
}

QString RandomSuffix() {
    static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString suffix;
    for (int i = 0; i < kSuffixLength; ++i)
        suffix += QLatin1Char(kChars[QRandomGenerator::global()->bounded(int(sizeof kChars) - 1)]);
    return suffix;
}

// Closes the descriptor however the write ends.
class Descriptor final {
  public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }
    // close() reports what a delayed write could not store.
    int Close() {
        const int result = ::close(m_fd);
        m_fd = -1;
        return result;
    }

  private:
    int m_fd;
};

bool WriteAll(int fd, const char* data, qsizetype size, int& error) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(size));
        if (written < 0) {
            // A write interrupted by a signal is retried. A partial write advances data and size
            // and the loop goes on until every byte is out.
            if (errno == EINTR)
                continue;
            error = errno;
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

QString TargetOf(const QString& path) {
    const QFileInfo info(path);
    if (info.isSymLink()) {
        const QString target = info.canonicalFilePath();
        // A dangling link has an empty canonical path, so the link's own path is used and the
        // rename replaces the link itself.
        if (!target.isEmpty())
            return target;
    }
    return path;
}

AtomicWriteResult Failed(const QString& reason) {
    return {false, reason};
}

}  // namespace

AtomicWriteResult WriteFileAtomically(const QString& path, const QByteArray& content,
                                      std::optional<unsigned> permissions) {
    if (path.isEmpty())
        return Failed(QStringLiteral("no file name"));
    const QString target = TargetOf(path);
    const QByteArray targetName = QFile::encodeName(target);
    const QByteArray dirName = QFile::encodeName(QFileInfo(target).absolutePath());

    struct stat existing {};
    const bool exists = ::stat(targetName.constData(), &existing) == 0;
    // A new file without a given mode gets what open() gives it, umask and all.
    const bool setMode = permissions || exists;
    // The & 0777 keeps only the permission bits, dropping setuid, setgid and sticky. For example,
    // an existing 0755 file with no given permissions gets fchmod 0755. A new file with no given
    // permissions gets 0666 at open, less the umask, and no fchmod.
    const mode_t mode = permissions ? mode_t(*permissions)
                        : exists    ? (existing.st_mode & 0777)
                                    : 0666;

    QByteArray tempName;
    int fd = -1;
    // O_EXCL makes open fail with EEXIST when a name is taken. Only that error tries a fresh
    // suffix, up to 100 times; any other error ends the write at once.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        tempName = QFile::encodeName(QFileInfo(target).absolutePath() + QLatin1Char('/') +
                                     TempPrefix(QFileInfo(target).fileName()) + RandomSuffix());
        fd = ::open(tempName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode & 0666);
        if (fd < 0 && errno != EEXIST)
            return Failed(Reason("create", errno));
    }
    if (fd < 0)
        return Failed(QStringLiteral("create: no free temporary name"));
    Descriptor file(fd);
    // Closes the temporary if it is still open and unlinks it, then returns a reason such as
    // "write: No space left on device".
    auto fail = [&](const char* what, int error) {
        if (file.get() >= 0)
            file.Close();
        ::unlink(tempName.constData());
        return Failed(Reason(what, error));
    };

    int error = 0;
    if (!WriteAll(file.get(), content.constData(), content.size(), error))
        return fail("write", error);
    if (setMode && ::fchmod(file.get(), mode) != 0)
        return fail("chmod", errno);
    // The content is synced before the rename, so the new name never points at data that is not
    // yet on disk.
    if (::fsync(file.get()) != 0)
        return fail("sync", errno);
    // close can report a deferred write error, so its result is checked like the writes.
    if (file.Close() != 0)
        return fail("close", errno);
    if (::rename(tempName.constData(), targetName.constData()) != 0)
        return fail("rename", errno);

    // The rename itself is on disk only once the folder is.
    const int dir = ::open(dirName.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that cannot be opened or synced does not change the successful result.
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {true, {}};
}

// Files that do not match, or that fail to be removed, are skipped and not counted.
int RemoveInterruptedWrites(const QString& path) {
    const QFileInfo info(TargetOf(path));
    const QString prefix = TempPrefix(info.fileName());
    QDir dir = info.absoluteDir();
    // Compared by hand, not by a name filter: a filter is a wildcard pattern
    // (a '[' in the file's name would be read as one) that ignores case and
    // costs a regular expression compile at every start.
    const auto isOurs = [&prefix](const QString& name) {
        // For "notes.txt", only names like "notes.txt.quillon-tmp.Ab3xQz" pass: the length must be
        // the prefix plus exactly six ASCII letters or digits.
        if (name.size() != prefix.size() + kSuffixLength || !name.startsWith(prefix))
            return false;
        for (qsizetype i = prefix.size(); i < name.size(); ++i) {
            const char16_t c = name.at(i).unicode();
            if (!((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')))
                return false;
        }
        return true;
    };
    int removed = 0;
    // QDir::Hidden is needed because a target whose name starts with a dot gives temporaries that
    // also start with one.
    QDirIterator entries(dir.path(), QDir::Files | QDir::Hidden);
    while (entries.hasNext()) {
        const QString name = entries.nextFileInfo().fileName();
        if (isOurs(name) && dir.remove(name))
            ++removed;
    }
    return removed;
}

}  // namespace quillon
