// Divisions: argument readers; IBP; ILD; IPS; IRS.
#include "instructions/IoInstructions.h"

#include "display/IVekScreenHost.h"
#include "interpreter/TVekInterpreter.h"
#include "screen/RunVoiceRecorder.h"
#include "shell/HalEntryTable.h"
#include "shell/HalLibrary.h"
#include "shell/RuntimeSound.h"
#include "shell/ShellSettings.h"

#include "foundation/NumberText.h"
#include "foundation/TException.h"
#include "foundation/TLogicalFiles.h"
#include "foundation/TPathAliases.h"

#include <vector>

namespace {

// A small number (0..65535) of argument text; defaultValue when the text is
// empty, no whole number or out of range.
uint32_t SmallNumberOr(std::string_view text, uint32_t defaultValue)
{
    // Values outside 0..65535 fall back to the default instead of being clipped, so "70000" or
    // "-1" both give defaultValue.
    int32_t value = 0;
    if (text.empty() || !TryParseInteger(text, value) || value < 0 || value > 0xFFFF)
        return defaultValue;
    return static_cast<uint32_t>(value);
}

// The full path of a terminal file name through the path aliases.
std::wstring FullPath(const std::wstring& name)
{
    TVekInterpreter* interpreter = TVekInterpreter::GetRunning();
    // With no interpreter running, the name is used unchanged as the path.
    if (interpreter == nullptr)
        return name;
    return interpreter->GetLogicalFiles().GetAliases().GetFullPath(name, false);
}

const HalEntryTable& Hal()
{
    (void)BindHalLibrary();
    return GetHalEntries();
}

} // namespace

// --- IBP ---------------------------------------------------------------------------

int32_t TVekFctIOBeep::Execute()
{
    // Four arguments a beep: (arguments - 1) / 4 + 1 beeps. A statement
    // without arguments still gives one beep of the defaults (the count
    // would otherwise wrap below zero).
    const uint32_t arguments = m_count > 0 ? m_count - 1 : 0;
    // m_count includes the mnemonic. With nine tokens there are 8 arguments and (8 - 1) / 4 + 1 =
    // 2 beeps; with five arguments there are also 2, and the second beep takes its missing values
    // from the defaults.
    const uint32_t beeps = arguments == 0 ? 1 : (arguments - 1) / 4 + 1;
    std::vector<int> durations(beeps);
    std::vector<int> frequencies(beeps);
    std::vector<int> repetitions(beeps);
    // The terminal's buzzer frequency fills in any beep whose frequency argument is missing or
    // bad.
    const auto frequency = static_cast<uint32_t>(GetBuzzerFrequency());
    for (uint32_t i = 0; i < beeps; ++i) {
        // Beep i reads arguments 4i+1 to 4i+3. Its fourth slot is read only for the first beep, as
        // the mode.
        durations[i] = static_cast<int>(SmallNumberOr(GetArgBytes(4 * i + 1), kDefaultDurationMs));
        frequencies[i] = static_cast<int>(SmallNumberOr(GetArgBytes(4 * i + 2), frequency));
        repetitions[i] = static_cast<int>(SmallNumberOr(GetArgBytes(4 * i + 3), 1));
    }
    const std::string_view mode = GetArgBytes(4);
    // Only a leading 'B' or an empty argument gives the background; any other letter makes the
    // library wait.
    const bool background = mode.empty() || mode[0] == 'B';

    const HalEntryTable& hal = Hal();
    // A missing library entry counts the same as a failed play, and both set variable 99 to the
    // error.
    const bool played = hal.VEKHAL_BeepSequence != nullptr &&
        hal.VEKHAL_BeepSequence(frequencies.data(), durations.data(), repetitions.data(), static_cast<int>(beeps),
            background ? 1 : 0) != 0;
    if (played)
        SetSuccess();
    else
        SetError(nullptr);
    return 0;
}

// --- ILD ---------------------------------------------------------------------------

int32_t TVekFctIOLed::Execute()
{
    // Without an argument nothing is sent to the library and no variable changes.
    if (m_count < 2)
        return 0;
    const std::string_view letter = GetArgBytes(2);
    int mode = 1;
    uint32_t onMs = 0;
    uint32_t offMs = 0;
    switch (letter.empty() ? 'E' : letter[0]) {
    case 'E': case '1': mode = 1; break;
    case 'D': case '0': mode = 0; break;
    case 'B':
        mode = 2;
        // Only blinking reads the on and off times; the other modes pass zeros.
        onMs = GetArgUIntOr500(3);
        offMs = GetArgUIntOr500(4);
        break;
    // Any other mode letter throws before the library is touched.
    default: throw TXCeptInterpreterBadParam(2);
    }

    const HalEntryTable& hal = Hal();
    const std::string_view led = GetArgBytes(1);
    // An empty light argument means light 0, and a whole number out of 0..65535 also becomes 0.
    if (led.empty() || IsInteger(led)) {
        // A missing library entry leaves the light unchanged and sets no error.
        if (hal.VEKHAL_Led != nullptr)
            (void)hal.VEKHAL_Led(static_cast<int>(SmallNumberOr(led, 0)), mode, static_cast<int>(onMs),
                static_cast<int>(offMs));
    } else if (hal.VEKHAL_Led2 != nullptr) {
        const std::wstring name = GetArgWide(1);
        (void)hal.VEKHAL_Led2(name.c_str(), mode, static_cast<int>(onMs), static_cast<int>(offMs));
    }
    return 0;
}

// --- IPS ---------------------------------------------------------------------------

int32_t TVekFctIOPlaySound::Execute()
{
    if (m_count < 2) {
        // A statement without arguments stops whatever sound is playing, and variable 99 is left
        // alone.
        StopRuntimeSound();
        return 0;
    }
    // The file name is resolved through the path aliases before it is played.
    const std::wstring path = FullPath(GetArgWide(1));
    const std::string_view letter = GetArgBytes(2);
    RuntimeSoundMode mode = RuntimeSoundMode::Wait;
    switch (letter.empty() ? 'F' : letter[0]) {
    case 'F': mode = RuntimeSoundMode::Wait; break;
    case 'B': mode = RuntimeSoundMode::Background; break;
    case 'L': mode = RuntimeSoundMode::Loop; break;
    // An unknown mode letter throws before any sound is touched.
    default: throw TXCeptInterpreterBadParam(2);
    }
    if (PlayRuntimeSound(path, mode))
        SetSuccess();
    else
        SetError(nullptr);
    return 0;
}

// --- IRS ---------------------------------------------------------------------------

int32_t TVekFctIORecordSound::Execute()
{
    const std::wstring path = FullPath(GetArgWide(1));
    // A rate above 65535 falls back to the default: 44100 is kept, but 96000 records at 11025.
    const uint32_t rate = SmallNumberOr(GetArgBytes(2), kDefaultSampleRate);
    const uint32_t bits = SmallNumberOr(GetArgBytes(3), kDefaultBitsPerSample);
    // Only the bit count is checked after the default is applied, so "abc" means 16 while "24"
    // throws bad parameter 3.
    if (bits != 8 && bits != 16)
        throw TXCeptInterpreterBadParam(3);
    IVekScreenHost* host = GetScreenHost();
    // Without a screen host the recorder window opens with no parent.
    const Platform::WindowHandle parent = host != nullptr ? host->GetWindow() : Platform::WindowHandle::None;
    if (RunVoiceRecorder(parent, path, rate, bits == 16))
        SetSuccess();
    else
        SetError(nullptr);
    return 0;
}
