// The runtime's own sounds (the message box's error sound): a WAV file of
// the terminal played once, asynchronously, on the chosen sound device
// (platform/Audio.h), without a default sound when the file is missing.
//
// One sound plays at a time: a new one stops the one playing. Files are
// bounded (kMaxSoundBytes) and checked: "RIFF" ... "WAVE", a "fmt " chunk of
// playable PCM, a "data" chunk inside the file; anything else is not played.
// Any thread; an internal lock guards the one player.
#pragma once

#include <cstdint>
#include <string_view>

inline constexpr uint32_t kMaxSoundBytes = 4u << 20;

// False (and silence) when the file is missing, too large or not playable.
bool PlayRuntimeSound(std::wstring_view terminalPath);
// Stops the sound playing, if any.
void StopRuntimeSound();
// Sounds started since the process began (tests).
[[nodiscard]] uint32_t GetRuntimeSoundCount();
