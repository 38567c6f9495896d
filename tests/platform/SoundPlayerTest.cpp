#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <cstdlib>
#include <vector>

#include "platform/SoundPlayer.h"
#include "tests/support/TestUtil.h"

using namespace quillon;

namespace {

quint32 Le32(const QByteArray& b, int at) {
    return qFromLittleEndian<quint32>(b.constData() + at);
}
quint16 Le16(const QByteArray& b, int at) {
    return qFromLittleEndian<quint16>(b.constData() + at);
}

TEST(SoundPlayerTest, NewMessageSoundIsAShortMonoWave) {
    const QByteArray wave = SoundWave(SoundId::kNewMessage);
    ASSERT_GT(wave.size(), 44);
    EXPECT_EQ(wave.left(4), "RIFF");
    EXPECT_EQ(wave.mid(8, 8), "WAVEfmt ");
    EXPECT_EQ(Le16(wave, 20), 1);      // PCM
    EXPECT_EQ(Le16(wave, 22), 1);      // mono
    EXPECT_EQ(Le32(wave, 24), 22050);  // samples per second
    EXPECT_EQ(Le16(wave, 34), 16);     // bits per sample
    EXPECT_EQ(wave.mid(36, 4), "data");
    const quint32 bytes = Le32(wave, 40);
    EXPECT_EQ(qsizetype(bytes) + 44, wave.size());
    const double seconds = bytes / 2.0 / 22050;
    EXPECT_GT(seconds, 0.2);
    EXPECT_LT(seconds, 0.5);

    // Not silence, and never at full scale.
    int peak = 0;
    for (quint32 i = 0; i < bytes / 2; ++i)
        peak = std::max(peak, std::abs(int(qint16(Le16(wave, 44 + 2 * i)))));
    EXPECT_GT(peak, 4000);
    EXPECT_LT(peak, 32000);

    EXPECT_TRUE(SoundWave(0).isEmpty());
    EXPECT_TRUE(SoundWave(148).isEmpty());
}

TEST(SoundPlayerTest, ReplacedPlayerReceivesTheIds) {
    QList<int> played;
    SetSoundPlayer([&played](int id) { played.append(id); });
    PlaySound(SoundId::kNewMessage);
    PlaySound(7);
    SetSoundPlayer({});
    EXPECT_EQ(played, (QList<int>{SoundId::kNewMessage, 7}));
}

// The real player, in this process: the desktop's sound theme first, then the
// program's own sound from a file (the user's cache), and silence with no
// audio device. ALSA's null device stands in for a sound card. Nothing is
// left in the temporary folder and no process is started. The sound library
// keeps what it found for the rest of the run, so each case runs in a fresh
// copy of this test (a death test that ends with the outcome as exit code).
TEST(SoundPlayerTest, PlaysTheThemeSoundThenItsOwnThenNothing) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString home = dir.filePath("home");
    const QString tmp = dir.filePath("tmp");
    const QString noThemes = dir.filePath("no-themes");
    for (const QString& d : {home, tmp, noThemes})
        ASSERT_TRUE(QDir().mkpath(d));
    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(dir.filePath("cache")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(noThemes));

    struct Case {
        const char* pcm;  // the default sound device
        bool themes;      // the system's sound themes can be found
        int id;
        SoundOutcome expected;
    };
    std::vector<Case> cases = {
        {"type null", false, SoundId::kNewMessage, SoundOutcome::kOwnSound},
        {"type hw card 99", false, SoundId::kNewMessage, SoundOutcome::kSilent},
        {"type hw card 99", true, SoundId::kNewMessage, SoundOutcome::kSilent},
        {"type null", false, 12345, SoundOutcome::kSilent},
    };
    if (QFile::exists("/usr/share/sounds/freedesktop/stereo/message-new-instant.oga"))
        cases.push_back({"type null", true, SoundId::kNewMessage, SoundOutcome::kThemeSound});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.pcm << (c.themes ? " with themes" : "") << " " << c.id);
        QFile rc(home + "/.asoundrc");
        ASSERT_TRUE(rc.open(QIODevice::WriteOnly | QIODevice::Truncate));
        rc.write(QByteArray("pcm.!default { ") + c.pcm + " }\n");
        rc.close();
        qputenv("XDG_DATA_DIRS", c.themes ? QByteArray("/usr/share") : QFile::encodeName(noThemes));
        EXPECT_EXIT((qputenv("TMPDIR", QFile::encodeName(tmp)), std::exit(int(PlaySoundNow(c.id)))),
                    testing::ExitedWithCode(int(c.expected)), "");
    }

    QFile own(SoundFile(SoundId::kNewMessage));
    ASSERT_TRUE(own.open(QIODevice::ReadOnly));
    EXPECT_TRUE(own.fileName().startsWith(dir.filePath("cache")));
    EXPECT_EQ(own.readAll(), SoundWave(SoundId::kNewMessage));
    EXPECT_TRUE(QDir(tmp).isEmpty());
}

}  // namespace
