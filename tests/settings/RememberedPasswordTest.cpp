/*
 * Runs RememberPassword and RememberedPassword twice against a temporary settings store. The first
 * run has no session bus, so the password goes into LOGIN_PWD in scrambled form. The second runs
 * gnome-keyring-daemon on the test's own bus, so the password goes into the keyring and the
 * settings hold only kPasswordInKeyring. Then an empty password must clear the keyring entry, and
 * kKeyring set to 0 must put the scrambled form back in the settings. InstallSettings swaps the
 * store Settings() returns, so the previous store is put back at the end.
 */
#include <gtest/gtest.h>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "platform/SecretStore.h"
#include "settings/PasswordScramble.h"
#include "settings/RememberedPassword.h"
#include "settings/SettingsStore.h"
#include "tests/support/SessionBus.h"
#include "tests/support/TestUtil.h"

namespace quillon::test {
namespace {

const QString kAccount = QStringLiteral("me@x.test");

// Without a keyring the password is scrambled in the settings, as it always
// was; with one (GNOME Keyring on a bus of the test's own) it lives there
// and the settings hold only a marker; CONFIG/KEYRING=0 moves it back.
TEST(RememberedPasswordTest, KeyringWhenOneAnswersScrambledSettingsOtherwise) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString ini = dir.filePath("quillon_unicode.ini");
    // InstallSettings hands back the store it replaces, which is reinstalled when the test
    // finishes.
    auto previous = InstallSettings(std::make_unique<SettingsStore>(ini, ini + ".user"));
    ASSERT_TRUE(Settings().CreateIniFile());
    // With no bus address, no keyring can be reached. XDG_RUNTIME_DIR, HOME and XDG_DATA_HOME all
    // point into the temporary folder, which is also where the daemon started later keeps its
    // files.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.path()));
    qputenv("HOME", QFile::encodeName(dir.path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath("data")));

    RememberPassword(kAccount, QStringLiteral("비밀 pw"));
    // The stored value scrambles the account followed by the password, not the password alone.
    // Asking for another account must give an empty result.
    EXPECT_EQ(Settings().Get(Key::kPassword), ScramblePassword(kAccount + "비밀 pw"));
    EXPECT_EQ(RememberedPassword(kAccount), "비밀 pw");
    EXPECT_EQ(RememberedPassword("other@x.test"), "");

    const QString daemon = QStandardPaths::findExecutable("gnome-keyring-daemon");
    SessionBus bus;
    // Everything below needs both daemons; the keyring-less half above has already run either way.
    if (daemon.isEmpty() || !bus.Start())
        GTEST_SKIP() << "no gnome-keyring-daemon or dbus-daemon";
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.Address());
    QProcess keyring;
    // --unlock has the daemon read the keyring password from standard input, which is closed right
    // after so it stops waiting.
    keyring.start(daemon, {"--foreground", "--components=secrets", "--unlock"});
    ASSERT_TRUE(keyring.waitForStarted());
    keyring.write("keyring password");
    keyring.closeWriteChannel();
    // A second connection to the same bus polls for the Secret Service name for up to 15 seconds,
    // since the daemon registers it only some time after starting.
    QDBusConnection watch = QDBusConnection::connectToBus(QString::fromLatin1(bus.Address()), "w");
    ASSERT_TRUE(WaitUntil(
        [&] { return watch.interface()->isServiceRegistered("org.freedesktop.secrets").value(); },
        15000));

    RememberPassword(kAccount, QStringLiteral("비밀 pw"));
    EXPECT_EQ(Settings().Get(Key::kPassword), kPasswordInKeyring);
    // Once the keyring holds the password, its scrambled form must not linger anywhere in the
    // file.
    EXPECT_FALSE(ReadAll(ini).contains(ScramblePassword(kAccount + "비밀 pw").toLatin1()));
    EXPECT_EQ(SecretStore::Lookup(kAccount), QStringLiteral("비밀 pw"));
    EXPECT_EQ(RememberedPassword(kAccount), "비밀 pw");
    EXPECT_EQ(RememberedPassword("other@x.test"), "");

    // Forgotten: nothing left in the keyring.
    RememberPassword(kAccount, QString());
    EXPECT_EQ(RememberedPassword(kAccount), "");
    EXPECT_EQ(SecretStore::Lookup(kAccount), std::nullopt);

    // Kept out of the keyring by the user's choice.
    RememberPassword(kAccount, QStringLiteral("pw2"));
    // ASSERT because the step below only means something if the keyring held the password first.
    ASSERT_EQ(Settings().Get(Key::kPassword), kPasswordInKeyring);
    Settings().Set(Key::kKeyring, 0);
    RememberPassword(kAccount, QStringLiteral("pw2"));
    // Writing again with kKeyring at 0 brings the scrambled form back into the settings and leaves
    // nothing in the keyring.
    EXPECT_EQ(Settings().Get(Key::kPassword), ScramblePassword(kAccount + "pw2"));
    EXPECT_EQ(SecretStore::Lookup(kAccount), std::nullopt);
    EXPECT_EQ(RememberedPassword(kAccount), "pw2");

    // The daemon is stopped before the previous settings store is reinstalled.
    keyring.terminate();
    keyring.waitForFinished(10000);
    InstallSettings(std::move(previous));
}

}  // namespace
}  // namespace quillon::test
