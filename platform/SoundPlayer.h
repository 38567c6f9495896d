#pragma once

#include <QByteArray>
#include <functional>

namespace quillon {

// The program's sounds by resource id.
namespace SoundId {
constexpr int kNewMessage = 149;  // a message arrived in a conversation window
}  // namespace SoundId

// Plays sound `id` and returns at once; the sound goes on by itself. Without
// an audio device or a player program nothing is heard and nothing fails.
void PlaySound(int id);

// The WAV bytes of a sound id; empty for an unknown id.
QByteArray SoundWave(int id);

// Replaces what PlaySound does (tests record the ids instead); an empty
// function restores the real player.
void SetSoundPlayer(std::function<void(int id)> player);

}  // namespace quillon
