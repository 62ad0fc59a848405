// Stand-in voice engine library ("VekVoice.dll"): the VEKVOICE_ exports of
// platform/terminal/VoiceApi.h. It answers the interface version 4 and the
// engine tag, succeeds in every operation, and writes each call it takes as
// one line "Name value value ..." (texts where it knows an argument is one)
// into the file "voice-calls.log" of the terminal's run folder, so that a
// test can read what the runtime asked of the engine.
#include "StandIn.h"

#include "platform/TerminalRoot.h"
#include "platform/Text.h"
#include "platform/terminal/VoiceApi.h"

#include <cwchar>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <type_traits>

namespace {

constexpr int kEngineTag = 0x4E55414E;
constexpr wchar_t kVersion[] = L"VekVoice stand-in 1.0";
constexpr wchar_t kEngineVersion[] = L"stand-in engine 1.0";
constexpr wchar_t kErrorText[] = L"stand-in engine error";

std::mutex g_logLock;

void AppendCall(const std::string& line)
{
    std::lock_guard guard(g_logLock);
    std::ofstream log(Platform::GetRunFolder() / "voice-calls.log", std::ios::app | std::ios::binary);
    log << line << '\n';
}

std::string TextOf(VoiceText text)
{
    return text != nullptr ? Platform::WideToUtf8(text) : "(null)";
}

template <typename T>
long long Number(T value)
{
    if constexpr (std::is_pointer_v<T>)
        return static_cast<long long>(reinterpret_cast<intptr_t>(value));
    else
        return static_cast<long long>(value);
}

// Writes "name" and each argument as a number.
struct Call {
    const char* Name;
    template <typename... Values>
    int operator()(Values... values) const
    {
        std::ostringstream line;
        line << Name;
        ((line << ' ' << Number(values)), ...);
        AppendCall(line.str());
        return 0;
    }
};

int CopyText(const wchar_t* text, wchar_t* buffer, VoiceValue size)
{
    if (buffer == nullptr || size <= 0)
        return 0;
    std::wcsncpy(buffer, text, static_cast<size_t>(size) - 1);
    buffer[size - 1] = L'\0';
    return static_cast<int>(std::wcslen(buffer));
}

} // namespace

// Every operation of the wrapper's interface but those below succeeds and
// is written down with its values.
#define VEKVOICE_STANDIN(name, missing, params, args)                                                          \
    STANDIN_EXPORT int VEKVOICE_##name params { return Call{#name} args; }
VEKVOICE_OPERATIONS(VEKVOICE_STANDIN)
#undef VEKVOICE_STANDIN

STANDIN_EXPORT int VEKVOICE_GetApiVersion()
{
    return kVoiceApiVersion;
}

STANDIN_EXPORT int VEKVOICE_GetVersion(wchar_t* buffer, VoiceValue size)
{
    return CopyText(kVersion, buffer, size);
}

// Non-zero: the text was written.
STANDIN_EXPORT int VEKVOICE_GetEngineVersion(wchar_t* buffer, VoiceValue size)
{
    return CopyText(kEngineVersion, buffer, size);
}

STANDIN_EXPORT VoiceText VEKVOICE_GetErrorMessage(VoiceValue)
{
    return kErrorText;
}

STANDIN_EXPORT int VEKVOICE_GetEngineType()
{
    return kEngineTag;
}

STANDIN_EXPORT int VEKVOICE_SetParameter2(VoiceValue a, VoiceValue b, VoiceValue c)
{
    return Call{"SetParameter2"}(a, b, c);
}

STANDIN_EXPORT int VEKVOICE_DefineVoiceObject(VoiceValue a, VoiceValue b, VoiceValue c, VoiceValue d)
{
    return Call{"DefineVoiceObject"}(a, b, c, d);
}

// The runtime's initialisation: the window, then three folders and a value.
STANDIN_EXPORT int VEKVOICE_InitializeN(VoiceValue window, VoiceValue working, VoiceValue models, VoiceValue zero,
    VoiceValue voices)
{
    (void)window;
    AppendCall("InitializeN " + TextOf(reinterpret_cast<VoiceText>(working)) + " "
        + TextOf(reinterpret_cast<VoiceText>(models)) + " " + std::to_string(zero) + " "
        + TextOf(reinterpret_cast<VoiceText>(voices)));
    return 0;
}

STANDIN_EXPORT int VEKVOICE_AddNonBlockingVoiceObject(VoiceValue zero, VoiceValue x, VoiceValue y, VoiceValue kind,
    VoiceText text, VoiceValue wordCount, VoiceWords)
{
    AppendCall("AddNonBlockingVoiceObject " + std::to_string(zero) + " " + std::to_string(x) + " " + std::to_string(y)
        + " " + std::to_string(kind) + " " + TextOf(text) + " " + std::to_string(wordCount));
    return 0;
}

STANDIN_EXPORT int VEKVOICE_AddBlockingVoiceObject(VoiceValue inputClass, VoiceValue x, VoiceValue y, VoiceValue kind,
    VoiceText text, VoiceValue wordCount, VoiceWords, VoiceValue first, VoiceValue second, VoiceValue flag,
    VoiceValue value, VoiceText fieldWords)
{
    AppendCall("AddBlockingVoiceObject " + std::to_string(inputClass) + " " + std::to_string(x) + " "
        + std::to_string(y) + " " + std::to_string(kind) + " " + TextOf(text) + " " + std::to_string(wordCount) + " "
        + std::to_string(first) + " " + std::to_string(second) + " " + std::to_string(flag) + " "
        + std::to_string(value) + " " + TextOf(fieldWords));
    return 0;
}

STANDIN_EXPORT int VEKVOICE_OnAudioEvent(VoiceValue event)
{
    return Call{"OnAudioEvent"}(event);
}

STANDIN_EXPORT int VEKVOICE_OnWakeup()
{
    return Call{"OnWakeup"}();
}

STANDIN_EXPORT int VEKVOICE_AcqEnableComputeAverage(VoiceValue on)
{
    return Call{"AcqEnableComputeAverage"}(on);
}

STANDIN_EXPORT int VEKVOICE_AcqGetEnergyLevel()
{
    return 0;
}
