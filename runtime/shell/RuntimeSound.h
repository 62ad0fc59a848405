// The runtime's own sounds: a WAV file of the terminal played on the chosen
// sound device (platform/Audio.h), without a default sound when the file is
// missing. The message box's error sound plays once in the background; the
// sound instruction also plays a file to its end before it returns, or loops
// one until it is stopped.
//
// One sound plays at a time: a new one stops the one playing. Files are
// bounded (kMaxSoundBytes) and checked: "RIFF" ... "WAVE", a "fmt " chunk of
// playable PCM, a "data" chunk inside the file; anything else is not played.
// Any thread; an internal lock guards the one player. A looping sound is fed
// again by a player thread of its own, which lives as long as the sound.
#pragma once

#include <cstdint>
#include <string_view>

inline constexpr uint32_t kMaxSoundBytes = 4u << 20;

enum class RuntimeSoundMode {
    Background, // plays once; the call returns at once
    Wait,       // plays once; the call returns when it has played (or was stopped)
    Loop,       // plays again and again in the background until stopped
};

// False (and silence) when the file is missing, too large or not playable.
bool PlayRuntimeSound(std::wstring_view terminalPath, RuntimeSoundMode mode = RuntimeSoundMode::Background);
// Stops the sound playing, if any (a caller waiting for it returns).
void StopRuntimeSound();
// Sounds started since the process began (tests).
[[nodiscard]] uint32_t GetRuntimeSoundCount();
// True while a sound plays (a looping one until stopped).
[[nodiscard]] bool IsRuntimeSoundPlaying();
