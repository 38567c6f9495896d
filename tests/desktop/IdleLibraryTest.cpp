/*
 * Checks that IdleLibrary::Load and IdleLibrary::IsPrivateFile refuse library files that other
 * users could replace, or that are not full paths to a library, by planting copies in temporary
 * folders with chosen modes and then reading the refusal reason and /proc/self/maps. The loading
 * test clears every variable an idle source could use, loads a private copy and expects it never
 * to report away. The last test ties the built library's place to the program's.
 */
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <functional>
#include <memory>

#include "desktop/IdleLibrary.h"
#include "tests/support/TestUtil.h"

#include <sys/stat.h>
#include <unistd.h>

using namespace quillon;
using namespace quillon::test;

namespace {

const QString kBuilt = QStringLiteral(QUILLON_AWAY_BUILT_AT);

// Whether any file at `path` is mapped into this process.
bool Mapped(const QString& path) {
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    // Matches the raw bytes of the whole maps text, so any mapped path that contains `path`
    // counts; an unreadable maps file reports false.
    return maps.readAll().contains(QFile::encodeName(path));
}

// A copy of the built library in a folder of the test's, with the folder's and
// file's modes given.
struct Planted {
    // The QTemporaryDir removes the folder and everything planted in it when the Planted is
    // destroyed.
    QTemporaryDir root;
    QString folder;
    QString file;
};

// Returns null if the folder or the copy cannot be made. The file's mode is set first, while the
// folder still has the mode mkpath gave it, because chmod on the file needs search permission on
// the folder.
std::unique_ptr<Planted> Plant(mode_t folderMode, mode_t fileMode, const QString& source = kBuilt) {
    auto planted = std::make_unique<Planted>();
    planted->folder = planted->root.path() + QStringLiteral("/lib");
    planted->file = planted->folder + QStringLiteral("/libquillon-away.so");
    if (!QDir().mkpath(planted->folder) || !QFile::copy(source, planted->file))
        return nullptr;
    chmod(QFile::encodeName(planted->file).constData(), fileMode);
    chmod(QFile::encodeName(planted->folder).constData(), folderMode);
    return planted;
}

// Keeps an environment variable changed for a scope.
class EnvironmentValue {
  public:
    EnvironmentValue(const char* name, const QByteArray& value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name)) {
        // A null QByteArray, as from QByteArray(), unsets the variable; an empty but non-null one
        // would set it to an empty value.
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    // Restores the variable as it was, unset again if it was unset before, rather than leaving it
    // empty.
    ~EnvironmentValue() {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

  private:
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

TEST(IdleLibraryTest, RefusesPlacesOtherUsersCanChange) {
    struct Case {
        const char* name;
        mode_t folderMode;
        mode_t fileMode;
        // May point `file` elsewhere or clear it; an empty file after the tweak skips the row.
        std::function<void(Planted&)> tweak;  // after planting
    };
    const Case cases[] = {
        {"world-writable folder", 0777, 0755, {}},
        {"world-writable sticky folder", 01777, 0755, {}},
        {"group-writable folder", 0775, 0755, {}},
        {"world-writable file", 0755, 0757, {}},
        {"group-writable file", 0755, 0775, {}},
        {"link from a world-writable folder to a private copy", 0755, 0755,
         [](Planted& p) {
             // The link lies in an open folder while its target keeps the private 0755 folder, so
             // the refusal must come from the path as given, not only from its canonical target.
             const QString open = p.root.path() + QStringLiteral("/open");
             QDir().mkpath(open);
             chmod(QFile::encodeName(open).constData(), 0777);
             QFile::link(p.file, open + QStringLiteral("/libquillon-away.so"));
             p.file = open + QStringLiteral("/libquillon-away.so");
         }},
        {"file of another user", 0755, 0755,
         [](Planted& p) {
             // Giving a file to another owner needs root; an unprivileged run clears the file,
             // which skips the row.
             if (geteuid() == 0)
                 (void)chown(QFile::encodeName(p.file).constData(), 65534, 65534);
             else
                 p.file.clear();  // cannot give a file away: row skipped
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto planted = Plant(c.folderMode, c.fileMode);
        ASSERT_TRUE(planted);
        if (c.tweak)
            c.tweak(*planted);
        if (planted->file.isEmpty())
            continue;
        QString why;
        EXPECT_FALSE(IdleLibrary::IsPrivateFile(planted->file, &why));
        EXPECT_EQ(IdleLibrary::Load(planted->file, &why), nullptr);
        EXPECT_TRUE(why.contains(QLatin1String("other users"))) << why.toStdString();
        // Both the given path and the canonical one are checked, so a refused file reached through
        // a link is mapped under neither name.
        EXPECT_FALSE(Mapped(planted->file));
        EXPECT_FALSE(Mapped(QFileInfo(planted->file).canonicalFilePath()));
    }
}

TEST(IdleLibraryTest, RefusesWhatIsNotAFullPathToALibrary) {
    // A plain text file planted with private modes passes every check on the path and fails only
    // when loaded; its row expects an empty substring, which any reason contains, so it only
    // requires a non-empty reason.
    auto planted = Plant(0700, 0644, QStringLiteral("/etc/hostname"));
    ASSERT_TRUE(planted);
    const QString folderItself = planted->folder;
    const struct {
        const char* name;
        QString path;
        const char* why;
    } cases[] = {
        {"relative path", QStringLiteral("libquillon-away.so"), "not a full path"},
        {"missing file", planted->folder + QStringLiteral("/missing.so"), "does not exist"},
        {"a folder", folderItself, "not a file"},
        {"not a library", planted->file, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString why;
        EXPECT_EQ(IdleLibrary::Load(c.path, &why), nullptr);
        EXPECT_FALSE(why.isEmpty());
        EXPECT_TRUE(why.contains(QLatin1String(c.why))) << why.toStdString();
    }
}

TEST(IdleLibraryTest, RefusesALibraryWithoutTheExports) {
    // Any other shared library of the system will do.
    const QString other =
        QFileInfo(QStringLiteral("/usr/lib/x86_64-linux-gnu/libXss.so.1")).canonicalFilePath();
    if (other.isEmpty())
        GTEST_SKIP() << "no libXss to stand in";
    // Folder 0700 and file 0755 are writable by the owner alone, so the refusal can only come from
    // the missing exports.
    auto planted = Plant(0700, 0755, other);
    ASSERT_TRUE(planted);
    QString why;
    EXPECT_EQ(IdleLibrary::Load(planted->file, &why), nullptr);
    EXPECT_TRUE(why.contains(QLatin1String("lacks an export"))) << why.toStdString();
}

TEST(IdleLibraryTest, LoadsFromAPrivateFolderAndIsNeverIdleWithoutASource) {
    // No display and no session bus: no source answers.
    EnvironmentValue display("DISPLAY", QByteArray());
    EnvironmentValue wayland("WAYLAND_DISPLAY", QByteArray());
    EnvironmentValue bus("DBUS_SESSION_BUS_ADDRESS", QByteArray());
    EnvironmentValue runtime("XDG_RUNTIME_DIR", QByteArray());

    auto planted = Plant(0700, 0700);
    ASSERT_TRUE(planted);
    QString why;
    auto library = IdleLibrary::Load(planted->file, &why);
    ASSERT_TRUE(library) << why.toStdString();
    // Unlike the refused files, a loaded copy shows up in the maps under its canonical path.
    EXPECT_TRUE(Mapped(QFileInfo(planted->file).canonicalFilePath()));
    EXPECT_FALSE(library->Watching());
    EXPECT_FALSE(library->IsAway(0));
    // Thresholds of zero and below still report not away when no source is watched.
    EXPECT_FALSE(library->IsAway(-1));
}

TEST(IdleLibraryTest, TheBuiltLibraryLiesBesideTheProgram) {
    // Where the build puts it, and where the program looks: beside quillon.
    EXPECT_EQ(QFileInfo(kBuilt).absolutePath(),
              QFileInfo(QStringLiteral(QUILLON_PROGRAM_BUILT_AT)).absolutePath());
    // The build's own output must pass the same check the loader applies to a planted copy.
    EXPECT_TRUE(IdleLibrary::IsPrivateFile(kBuilt));
}

}  // namespace
