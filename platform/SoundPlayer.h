#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

namespace quillon {

// The program's sounds by resource id.
namespace SoundId {
constexpr int kNewMessage = 149;  // a message arrived in a conversation window
}  // namespace SoundId

// Plays sound `id` and returns at once; the sound goes on by itself, in this
// process (through the desktop's event-sound library, loaded on first use).
// The desktop's sound theme is asked first ("message-new-instant"), then the
// program's own sound. Without the library or an audio device nothing is
// heard and nothing fails.
void PlaySound(int id);

// PlaySound without its once-per-burst rule, saying what it did.
enum class SoundOutcome { kThemeSound, kOwnSound, kSilent };
SoundOutcome PlaySoundNow(int id);

// The WAV bytes of a sound id; empty for an unknown id.
QByteArray SoundWave(int id);

// The program's own sound as a file the sound library can read: the installed
// copy beside the program, else one written once into the user's cache
// folder. Empty for an unknown id or when neither can be had.
QString SoundFile(int id);

// Replaces what PlaySound does (tests record the ids instead); an empty
// function restores the real player.
void SetSoundPlayer(std::function<void(int id)> player);

}  // namespace quillon
