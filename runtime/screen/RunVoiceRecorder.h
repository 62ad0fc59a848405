// The voice recorder as the sound-recording instruction and the hot key run
// it: the terminal's audio settings are saved through the hardware
// abstraction library, the recorder window records into a WAV file, and
// every setting that could be read is put back as it was.
//
// User-interface thread only: the window is modal over parent while it runs.
#pragma once

#include "platform/ui/Messages.h"

#include <cstdint>
#include <string_view>

// True when a recording was made into fileName (the full path of a terminal
// file) at sampleRate, 16 or 8 bits per sample.
bool RunVoiceRecorder(Ui::WindowHandle parent, std::wstring_view fileName, uint32_t sampleRate, bool sixteenBit);
