// The voice library's share of the runtime's keys and main window: the
// IVekVoiceKeys of a loaded voice wrapper (speak a text, say the last prompt
// again, the voice keys of the key table) over the device wrappers, which
// own the wrapper. The application's keys answer it while a voice library
// is loaded (CVekRuntimeKeys::GetVoiceKeys).
//
// User-interface thread, like the keys that call it; it holds no wrapper
// itself, so an unloaded library is never kept.
#pragma once

#include "input/IVekVoiceKeys.h"

class CVekDeviceWrappers;

class CVekVoiceKeys final : public IVekVoiceKeys {
public:
    // The text-to-speech speed the TTS keys step within (engine parameter
    // "TTS_SPEED").
    static constexpr int kSlowestTtsSpeed = 25;
    static constexpr int kFastestTtsSpeed = 80;
    static constexpr int kTtsSpeedStep = 5;

    explicit CVekVoiceKeys(CVekDeviceWrappers& devices) : m_devices(devices) {}

    void SpeakText(std::wstring_view text) override;
    void SayAgain() override;
    bool OnVoiceKey(uint32_t code, uint32_t flag) override;

private:
    CVekDeviceWrappers& m_devices;
};
