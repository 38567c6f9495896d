#include "platform/SoundPlayer.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <memory>

#include "platform/DebugTrace.h"
#include "platform/Ticks.h"

namespace quillon {

namespace {

std::function<void(int)>& Player() {
    static std::function<void(int)> player;
    return player;
}

QString ResourcePath(int id) {
    switch (id) {
        case SoundId::kNewMessage:
            return QStringLiteral(":/quillon/sounds/message.wav");
        default:
            return {};
    }
}

// Player programs read a file, so each sound is written once per run to a
// private temporary file that goes when the program ends.
QString SoundFile(int id) {
    static QHash<int, std::shared_ptr<QTemporaryFile>> files;
    if (const auto it = files.constFind(id); it != files.constEnd())
        return (*it)->fileName();
    const QByteArray wave = SoundWave(id);
    if (wave.isEmpty())
        return {};
    auto file = std::make_shared<QTemporaryFile>(
        QStringLiteral("%1/quillon-sound-XXXXXX.wav").arg(QDir::tempPath()));
    if (!file->open() || file->write(wave) != wave.size() || !file->flush())
        return {};
    file->close();
    files.insert(id, file);
    return file->fileName();
}

// The first player found on the PATH, with the arguments before the file:
// PulseAudio or PipeWire on a desktop, plain ALSA otherwise.
struct PlayerProgram {
    QString path;
    QStringList arguments;
};

PlayerProgram FindPlayer() {
    static const struct {
        const char* name;
        QStringList arguments;
    } candidates[] = {
        {"paplay", {}},
        {"pw-play", {}},
        {"aplay", {QStringLiteral("-q")}},
    };
    for (const auto& c : candidates) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(c.name));
        if (!path.isEmpty())
            return {path, c.arguments};
    }
    return {};
}

void PlayWithProgram(int id) {
    // A burst of messages rings once: a sound does not start again while the
    // previous one of the same id is still playing.
    constexpr quint64 kRingMs = 300;
    static QHash<int, quint64> lastStart;
    const quint64 now = TickCount();
    if (const auto it = lastStart.constFind(id); it != lastStart.constEnd() && now - *it < kRingMs)
        return;

    const QString file = SoundFile(id);
    if (file.isEmpty())
        return;
    const PlayerProgram program = FindPlayer();
    if (program.path.isEmpty())
        return;  // no player, no sound
    lastStart.insert(id, now);
    // Detached, with its output discarded: a missing audio device is the
    // player's business and never blocks or troubles the program.
    QProcess process;
    process.setProgram(program.path);
    process.setArguments(program.arguments + QStringList{file});
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    if (!process.startDetached())
        DebugTrace(QStringLiteral("PlaySound failed : %1\n").arg(program.path));
}

}  // namespace

void PlaySound(int id) {
    if (Player()) {
        Player()(id);
        return;
    }
    PlayWithProgram(id);
}

QByteArray SoundWave(int id) {
    const QString path = ResourcePath(id);
    if (path.isEmpty())
        return {};
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void SetSoundPlayer(std::function<void(int)> player) {
    Player() = std::move(player);
}

}  // namespace quillon
