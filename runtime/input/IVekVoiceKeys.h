// What the runtime's keys and the main window ask of the voice library's
// wrapper: speaking a text (the volume keys say the volume they set) and
// saying the last prompt again (after a wake-up), and the voice keys.
//
// The wrapper's owner installs it on the application's keys while a voice
// library is loaded (CVekRuntimeKeys::SetVoiceKeys); without one the voice
// keys act on nothing. Called on the user-interface thread.
#pragma once

#include <cstdint>
#include <string_view>

class IVekVoiceKeys {
public:
    virtual ~IVekVoiceKeys() = default;

    virtual void SpeakText(std::wstring_view text) = 0;
    virtual void SayAgain() = 0;
    // A voice key of the key table (speech in and out, engine pause, resume
    // and toggle, noise sample, user preferences, text-to-speech speed...):
    // true when the key was one and was acted on; flag is DoHotKeys' flag.
    virtual bool OnVoiceKey(uint32_t code, uint32_t flag) { return false; }
};
