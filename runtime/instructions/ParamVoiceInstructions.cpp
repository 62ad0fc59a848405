/*
 * Runs PVS and PVV against the voice wrapper the script loaded through the process's device
 * wrappers. PVS checks its mode letter, then either reads each named engine parameter into the
 * variable after it or sets each name to its value. PVV fetches one named word list and adds each
 * entry argument to it as a plain word, a spoken text with an optional wave file, or a key
 * sequence. Both report through variables 99 and 98. A name or value that the engine or the entry
 * parser refuses ends the statement with TXCeptInterpreterBadParam for that argument, and earlier
 * pairs or entries stay applied.
 */
#include "instructions/ParamVoiceInstructions.h"

#include "instructions/SpeechInstructions.h"

#include "foundation/TException.h"
#include "foundation/TLogicalFiles.h"
#include "foundation/TPathAliases.h"
#include "foundation/TVekVariable.h"
#include "input/CVekDeviceWrappers.h"
#include "interpreter/TVekInterpreter.h"
#include "shell/CVekVoice.h"
#include "shell/ParseKeyName.h"

#include "platform/Text.h"

#include <cwctype>
#include <string>
#include <vector>

namespace {

// Statuses the engine's parameter calls return; when reading, any other non-zero status leaves the
// variable unchanged and the loop goes on.
constexpr int kStatusInvalid = 8;      // invalid name or value
constexpr int kStatusEngineError = 18; // the engine's own error: its text tells
constexpr uint32_t kKeyEnter = 0x0D;
// Codes as ParseKeyName returns them; a trigger key in a key entry is stored as kKeyDoScan
// instead.
constexpr uint32_t kKeyVoiceResume = 0xC00C0000; // "VR"
constexpr uint32_t kKeyTrigger = 0x80200000;     // "TG"
constexpr uint32_t kKeyDoScan = 0xC0100000;

// Hands a wide string to the engine as a pointer-sized value that points into text, so text must
// outlive the engine call that uses it.
VoiceValue VocabularyValue(const std::wstring& text)
{
    return reinterpret_cast<VoiceValue>(text.c_str());
}

std::shared_ptr<CVekVoice> LoadedVoice()
{
    // Null when the process has no device wrappers or no voice library was loaded; callers answer
    // both with "Voice DLL not loaded".
    CVekDeviceWrappers* devices = CVekDeviceWrappers::GetForProcess();
    return devices != nullptr ? devices->GetVoice() : nullptr;
}

bool IsWaveName(const std::wstring& name)
{
    // At least one character must come before the extension, which is compared without case:
    // "a.WAV" passes and ".wav" alone does not.
    if (name.size() < 5)
        return false;
    std::wstring end = name.substr(name.size() - 4);
    for (wchar_t& c : end)
        c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return end == L".wav";
}

} // namespace

// --- PVS ---------------------------------------------------------------------------------

void TVekFctParamsVoiceSettings::Set()
{
    std::string_view mode = GetArgBytes(1);
    // A missing or empty mode acts as "S"; only the first letter counts, so "Set" is read as "S".
    const char letter = mode.empty() ? 'S' : mode.front();
    if (letter != 'G' && letter != 'R' && letter != 'S' && letter != 'W' && letter != 'T')
        throw TXCeptInterpreterBadParam(1);
    // The return code is cleared before the library check, so a missing library also leaves "0".
    SetVarText(99, "0");
    const std::shared_ptr<CVekVoice> voice = LoadedVoice();
    if (!voice) {
        SetVarText(98, "Voice DLL not loaded");
        return;
    }
    if (letter == 'G' || letter == 'R')
        GetVoiceEngineSettings(*voice);
    else
        SetVoiceEngineSettings(*voice, letter == 'T' ? 0 : 1);
}

void TVekFctParamsVoiceSettings::SetVoiceEngineSettings(CVekVoice& voice, uint8_t flag)
{
    // Arguments pair up from 2, and a trailing name without a value is skipped: with a count of 5,
    // arguments 2 and 3 are used and argument 4 is not.
    for (uint32_t i = 2; i + 1 < GetCount(); i += 2) {
        const std::wstring name = GetArgWide(i);
        const std::wstring value = GetArgWide(i + 1);
        // Only status 8 refuses a pair, and the throw names the name's argument; pairs set before
        // it stay set, and other statuses are not checked.
        if (voice.SetParameter2(VocabularyValue(name), VocabularyValue(value), flag) == kStatusInvalid)
            throw TXCeptInterpreterBadParam(static_cast<int32_t>(i));
    }
}

void TVekFctParamsVoiceSettings::GetVoiceEngineSettings(CVekVoice& voice)
{
    for (uint32_t i = 2; i + 1 < GetCount(); i += 2) {
        // A pair whose value argument is not a variable is passed over without asking the engine.
        std::unique_ptr<TVekVariable> variable = FindAny(i + 1);
        if (!variable)
            continue;
        const std::wstring name = GetArgWide(i);
        std::vector<wchar_t> buffer(kValueChars, L'\0');
        const int result = voice.GetParameter(VocabularyValue(name), reinterpret_cast<VoiceValue>(buffer.data()),
            static_cast<VoiceValue>(buffer.size()));
        // Terminates the text even when the engine filled all 512 characters.
        buffer.back() = L'\0';
        if (result == 0) {
            variable->SetText(buffer.data(), GetScriptCodePage());
        } else if (result == kStatusInvalid) {
            throw TXCeptInterpreterBadParam(static_cast<int32_t>(i));
        } else if (result == kStatusEngineError) {
            // An engine error stops the remaining pairs and puts the engine's own text in 98.
            SetVarText(99, "1");
            SetVarString(98, voice.GetErrorMessage(kStatusEngineError));
            return;
        }
    }
}

// --- PVV ---------------------------------------------------------------------------------

void TVekFctParamsVoiceVocabulary::Set()
{
    const std::shared_ptr<CVekVoice> voice = LoadedVoice();
    if (!voice) {
        SetVarText(98, "Voice DLL not loaded");
        SetVarText(99, "0");
        return;
    }
    // An empty list name is answered rather than thrown: 99 "1" and a message in 98.
    const std::wstring name = GetArgWideString(1, L"");
    if (name.empty()) {
        SetVarText(99, "1");
        SetVarText(98, "Invalid list name");
        return;
    }
    const bool flag = ArgIsLetter(2, 'Y', false);
    int kind = 1;
    // Kind "F" (the default) is 1 and takes the flag from argument 2; "P" is 0 and ignores it.
    switch (GetArgLetterOr(3, 'F')) {
    case 'F': kind = 1; break;
    case 'P': kind = 0; break;
    default: throw TXCeptInterpreterBadParam(3);
    }
    IVoiceWordList* list = voice->GetWordList(name.c_str(), kind);
    // A list the wrapper cannot give is reported the same way as a missing library.
    if (list == nullptr) {
        SetVarText(98, "Voice DLL not loaded");
        SetVarText(99, "0");
        return;
    }
    if (kind == 1)
        list->SetFlag(flag ? 1 : 0);

    TVekInterpreter* interpreter = TVekInterpreter::GetRunning();
    for (uint32_t i = 4; i < GetCount(); ++i) {
        // The fields are word, type, text and sound file: one field is a plain word, and exactly
        // two (no text) refuse the argument even when the word is empty.
        const std::vector<std::wstring> fields = SplitVoiceFields(GetArgWide(i));
        const std::wstring& word = fields[0];
        if (fields.size() == 2)
            throw TXCeptInterpreterBadParam(static_cast<int32_t>(i));
        if (word.empty())
            continue;
        if (fields.size() == 1) {
            (void)list->AddEntry(word.c_str(), 0, nullptr, nullptr, nullptr, 0);
            continue;
        }
        // An empty type field counts as a word entry.
        const wchar_t type = fields[1].empty() ? L'W' : fields[1][0];
        const std::wstring& text = fields[2];
        std::wstring soundFile = fields.size() >= 4 ? fields[3] : std::wstring();
        if (type == L'K') {
            if (text.empty())
                continue;
            std::vector<uint32_t> keys;
            int mode = 0;
            // Key names are read two characters at a time, and an odd last character is ignored.
            // Enter anywhere makes the entry kEntryKeys: "VR" before Enter ends as kEntryKeys, and
            // "VR" after Enter leaves it so.
            for (size_t at = 0; at + 2 <= text.size(); at += 2) {
                uint32_t code = ParseKeyName(std::wstring_view(text).substr(at, 2));
                if (code == 0)
                    continue; // an unknown name is left out
                if (code == kKeyEnter)
                    mode = kEntryKeys;
                else if (code == kKeyVoiceResume && mode != kEntryKeys)
                    mode = kEntryVoiceKey;
                if (code == kKeyTrigger)
                    code = kKeyDoScan;
                keys.push_back(code);
            }
            // A key text whose names are all unknown refuses the argument, while an empty key text
            // was skipped above.
            if (keys.empty())
                throw TXCeptInterpreterBadParam(static_cast<int32_t>(i));
            (void)list->AddEntry(word.c_str(), mode, nullptr, nullptr, keys.data(), static_cast<uint32_t>(keys.size()));
        } else if (type == L'W') {
            // A sound file is passed only when it is a wave name and a running interpreter
            // resolves it through the logical path aliases; otherwise the entry has none.
            if (IsWaveName(soundFile) && interpreter != nullptr)
                soundFile = interpreter->GetLogicalFiles().GetAliases().GetFullPath(soundFile, false);
            else
                soundFile.clear();
            (void)list->AddEntry(word.c_str(), 0, text.empty() ? nullptr : text.c_str(),
                soundFile.empty() ? nullptr : soundFile.c_str(), nullptr, 0);
        } else {
            throw TXCeptInterpreterBadParam(static_cast<int32_t>(i));
        }
    }
    // Reached only when every entry argument was accepted or skipped.
    SetVarText(99, "0");
}
