#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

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

// The real player: a program found on the PATH plays a file holding the
// sound; without one nothing happens and nothing fails.
TEST(SoundPlayerTest, PlaysThroughThePlayerProgramOnThePath) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray oldPath = qgetenv("PATH");

    // No player at all: returns quietly.
    qputenv("PATH", QFile::encodeName(dir.filePath("empty")));
    PlaySound(SoundId::kNewMessage);

    // A stand-in for aplay that keeps what it was asked to play.
    const QString log = dir.filePath("args");
    const QString copy = dir.filePath("played.wav");
    const QString script = dir.filePath("aplay");
    {
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("#!/bin/sh\n/bin/cp \"$2\" '%1.part' && /bin/mv '%1.part' '%1'\n"
                               "echo \"$1\" >> '%2'\n")
                    .arg(copy, log)
                    .toUtf8());
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    qputenv("PATH", QFile::encodeName(dir.path()));
    PlaySound(SoundId::kNewMessage);
    PlaySound(12345);  // an unknown sound starts nothing
    qputenv("PATH", oldPath);

    ASSERT_TRUE(test::WaitUntil([&] { return QFile::exists(copy) && QFile::exists(log); }));
    QFile played(copy);
    ASSERT_TRUE(played.open(QIODevice::ReadOnly));
    EXPECT_EQ(played.readAll(), SoundWave(SoundId::kNewMessage));
    QFile args(log);
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    EXPECT_EQ(args.readAll(), "-q\n");
}

}  // namespace
