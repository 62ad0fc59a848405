/*
 * Maps voice keys of the key table onto calls of the voice wrapper, speaks a text, and repeats the
 * last prompt. Each method fetches the wrapper from the device wrappers afresh on every call and
 * does nothing when none is loaded. This means no wrapper pointer outlives the call that uses it.
 * The two text-to-speech keys read the engine's TTS_SPEED parameter as decimal text, step it
 * within the class's bounds and write it back.
 */
#include "input/CVekVoiceKeys.h"

#include "input/CVekDeviceWrappers.h"
#include "shell/CVekVoice.h"

#include <cstdlib>
#include <string>

namespace {

// The voice keys of the key table.
constexpr uint32_t kKeySpeechOutOff = 0xC0010000;   // "V0"
constexpr uint32_t kKeySpeechOutOn = 0xC0020000;    // "V1"
constexpr uint32_t kKeyNoiseSample = 0xC0050000;    // "VN"
constexpr uint32_t kKeySayAgain = 0xC00A0000;       // "VA"
constexpr uint32_t kKeyPauseEngine = 0xC00B0000;    // "VP"
constexpr uint32_t kKeyResumeEngine = 0xC00C0000;   // "VR"
constexpr uint32_t kKeyPreferences = 0xC00D0000;    // "VO"
constexpr uint32_t kKeySpeechInOn = 0xC00E0000;     // "VE"
constexpr uint32_t kKeySpeechInOff = 0xC00F0000;    // "VD"
constexpr uint32_t kKeyToggleEngine = 0xC0120000;   // "VT"
constexpr uint32_t kKeyTtsFaster = 0xC0140000;
constexpr uint32_t kKeyTtsSlower = 0xC0150000;
// Size in characters of the buffer the speed parameter is read into; its last character is forced
// to the terminator after the read.
constexpr size_t kTtsSpeedChars = 66;

// The engine's calls take text as a VoiceValue holding the pointer itself. The string it points at
// must therefore stay alive until the call returns.
VoiceValue Text(const wchar_t* text)
{
    return reinterpret_cast<VoiceValue>(text);
}

} // namespace

void CVekVoiceKeys::SpeakText(std::wstring_view text)
{
    if (auto voice = m_devices.GetVoice()) {
        // Copied because a string_view need not end in a terminator, and the engine is handed a
        // bare pointer.
        const std::wstring prompt(text);
        wchar_t result[kVoicePromptResultChars] = {};
        (void)voice->PromptOutEx(Text(prompt.c_str()), kVoicePromptBackground, 0, reinterpret_cast<VoiceValue>(result),
            kVoicePromptResultChars, 0, 1, 0);
    }
}

void CVekVoiceKeys::SayAgain()
{
    if (auto voice = m_devices.GetVoice())
        (void)voice->SayAgain();
}

bool CVekVoiceKeys::OnVoiceKey(uint32_t code, uint32_t flag)
{
    auto voice = m_devices.GetVoice();
    // Without a loaded library every key answers false, so the caller passes it on to the key
    // tables.
    if (!voice)
        return false;
    switch (code) {
    case kKeySpeechOutOff: (void)voice->EnableSpeechOut(0); return true;
    case kKeySpeechOutOn: (void)voice->EnableSpeechOut(1); return true;
    case kKeySpeechInOn: (void)voice->EnableSpeechIn(1); return true;
    case kKeySpeechInOff: (void)voice->EnableSpeechIn(0); return true;
    // FIXME: the hot-key lists are not disarmed around the noise sample and
    // the preferences, and neither waits for speech to be allowed.
    case kKeyNoiseSample: (void)voice->DoNoiseSample(1, 0); return true;
    case kKeyPreferences: (void)voice->ShowUserPreferences(); return true;
    case kKeySayAgain: (void)voice->SayAgain(); return true;
    // The argument is inverted: a non-zero flag gives PauseEngine(0) and a zero flag gives
    // PauseEngine(1).
    case kKeyPauseEngine: (void)voice->PauseEngine(flag != 0 ? 0 : 1); return true;
    case kKeyResumeEngine: (void)voice->ResumeEngine(); return true;
    case kKeyToggleEngine: (void)voice->ToggleEngineState(1); return true;
    case kKeyTtsFaster:
    case kKeyTtsSlower: {
        wchar_t buffer[kTtsSpeedChars] = {};
        const wchar_t* name = L"TTS_SPEED";
        // When the engine cannot report the speed, nothing is set, but the key still counts as
        // handled.
        if (voice->GetParameter(Text(name), reinterpret_cast<VoiceValue>(buffer), kTtsSpeedChars) != 0)
            return true;
        // Ensures wcstol stops inside the buffer even when the engine filled all of it.
        buffer[kTtsSpeedChars - 1] = L'\0';
        int speed = static_cast<int>(std::wcstol(buffer, nullptr, 10));
        // Worked examples: 50 faster gives min(55, 80) = 55; 78 faster gives min(83, 80) = 80; 27
        // slower gives max(22, 25) = 25.
        speed = code == kKeyTtsFaster ? std::min(speed + kTtsSpeedStep, kFastestTtsSpeed)
                                      : std::max(speed - kTtsSpeedStep, kSlowestTtsSpeed);
        const std::wstring value = std::to_wstring(speed);
        (void)voice->SetParameter(Text(name), Text(value.c_str()));
        return true;
    }
    // Any other code, Enter among them, is no voice key; the caller handles it.
    default: return false;
    }
}
