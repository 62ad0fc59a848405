// Divisions: shared steps; SPC; SPD; SPE; SGT; SPO; STS; SPI.
#include "instructions/SpeechInstructions.h"

#include "display/TVekScrObjVoiceInput.h"
#include "display/TVekScreen.h"
#include "foundation/FileUtilities.h"
#include "foundation/TException.h"
#include "foundation/TLogicalFiles.h"
#include "foundation/TPathAliases.h"
#include "foundation/TVekVariable.h"
#include "input/CVekDeviceWrappers.h"
#include "interpreter/FormatNumber.h"
#include "interpreter/TVekInterpreter.h"
#include "platform/FileSystem.h"
#include "platform/Text.h"
#include "shell/CVekVoice.h"

#include <cstdio>
#include <cwctype>
#include <vector>

namespace {

VoiceValue SpeechValue(const std::wstring& text)
{
    // The engine gets the string's character pointer as a value, so the string must live until the
    // call returns; a temporary built in the call's own argument list lives that long.
    return reinterpret_cast<VoiceValue>(text.c_str());
}

template <typename T>
VoiceValue SpeechOut(T& slot)
{
    // Passes the address of slot for the engine to write a result into; slot must outlive the
    // call.
    return reinterpret_cast<VoiceValue>(&slot);
}

std::wstring FullSpeechPath(const std::wstring& name)
{
    // Without a running interpreter the name comes back unchanged; otherwise it is resolved
    // through the logical files' path aliases.
    TVekInterpreter* interpreter = TVekInterpreter::GetRunning();
    if (interpreter == nullptr)
        return name;
    return interpreter->GetLogicalFiles().GetAliases().GetFullPath(name, false);
}

std::wstring TrimSpeechBlanks(std::wstring_view text)
{
    // Only spaces and tabs are trimmed: "  ab \t" gives "ab", and a text of blanks only gives an
    // empty string.
    const size_t first = text.find_first_not_of(L" \t");
    if (first == std::wstring_view::npos)
        return {};
    return std::wstring(text.substr(first, text.find_last_not_of(L" \t") - first + 1));
}

bool EndsWithSpeechSuffix(const std::wstring& text, std::wstring_view end)
{
    // Only the text's characters are lower-cased, so end must be given in lower case; "MENU.MWL"
    // then matches ".mwl".
    if (text.size() < end.size())
        return false;
    for (size_t i = 0; i < end.size(); ++i) {
        if (std::towlower(static_cast<wint_t>(text[text.size() - end.size() + i])) != static_cast<wint_t>(end[i]))
            return false;
    }
    return true;
}

wchar_t FirstSpeechLetter(const std::wstring& text)
{
    // An empty text gives L'\0', which falls to the default branch of any switch on the letter.
    return text.empty() ? L'\0' : static_cast<wchar_t>(std::towupper(static_cast<wint_t>(text[0])));
}

// The kind letter of a definition or prompt ("C" the default, "S", "R", "T")
// as the engine's number; BadParam(1) for any other.
int32_t KindOfField(const std::vector<std::wstring>& fields)
{
    // A missing or empty second field is the default kind "C"; only the first letter counts, so
    // "Style" gives 1.
    if (fields.size() < 2 || fields[1].empty())
        return 0;
    switch (FirstSpeechLetter(fields[1])) {
    case L'C': return 0;
    case L'S': return 1;
    case L'R': return 2;
    case L'T': return 3;
    default: throw TXCeptInterpreterBadParam(1);
    }
}

// Word texts and the pointer array the engine reads.
struct WordArray {
    std::vector<std::wstring> Words;
    // Each pointer points into the string of the same index in Words, which is filled first and
    // not changed afterwards, so the pointers hold as long as the WordArray lives.
    std::vector<const wchar_t*> Pointers;

    explicit WordArray(std::vector<std::wstring> words) : Words(std::move(words))
    {
        for (const std::wstring& word : Words)
            Pointers.push_back(word.c_str());
    }
    [[nodiscard]] VoiceValue Count() const { return static_cast<VoiceValue>(Pointers.size()); }
    [[nodiscard]] VoiceValue List() const
    {
        // An empty list goes to the engine as 0 rather than as the data pointer of an empty
        // vector.
        return Pointers.empty() ? 0 : reinterpret_cast<VoiceValue>(Pointers.data());
    }
};

} // namespace

// --- Shared steps ------------------------------------------------------------------------

std::vector<std::wstring> SplitVoiceFields(const std::wstring& text)
{
    std::vector<std::wstring> fields;
    size_t start = 0;
    for (;;) {
        // Each ";" ends a field and the text after the last one is the final field: "M;S" gives
        // "M" and "S", "a;" gives "a" and an empty field, an empty text one empty field. Callers
        // therefore read fields[0] without checking the size.
        const size_t end = text.find(L';', start);
        fields.push_back(text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start));
        if (end == std::wstring::npos)
            return fields;
        start = end + 1;
    }
}

std::shared_ptr<CVekVoice> TVekFctSpeech::VoiceOrReport()
{
    CVekDeviceWrappers* devices = CVekDeviceWrappers::GetForProcess();
    // No device wrappers for the process and no voice in them both count as no library; SPC, SPD,
    // SGT, SPO, STS and SPI set variable 99 to "1" themselves once a voice is there.
    std::shared_ptr<CVekVoice> voice = devices != nullptr ? devices->GetVoice() : nullptr;
    if (!voice) {
        SetVarText(99, "0");
        SetVarText(98, "Voice DLL not loaded");
    }
    return voice;
}

std::vector<std::wstring> TVekFctSpeech::GetWordListArg(uint32_t i) const
{
    std::vector<std::wstring> words;
    // Example: " yes ; ;menu.mwl" gives "yes" and the full path of "menu.mwl"; the empty middle
    // field is dropped.
    for (const std::wstring& field : SplitVoiceFields(GetArgWideString(i, L""))) {
        std::wstring word = TrimSpeechBlanks(field);
        if (word.empty())
            continue;
        if (EndsWithSpeechSuffix(word, L".mwl"))
            word = FullSpeechPath(word);
        words.push_back(std::move(word));
    }
    return words;
}

int32_t TVekFctSpeech::GetDefinitionNumber(uint32_t i) const
{
    const int32_t number = GetArgUIntOr(i, 0);
    if (number < 0 || number > 4)
        throw TXCeptInterpreterBadParam(static_cast<int32_t>(i));
    return number;
}

// --- SPC -----------------------------------------------------------------------------------

std::wstring TVekFctSpecialSpeechCommand::TemplatePath(uint32_t i) const
{
    // "boss" becomes "boss.mvt" and "Boss.MVT" stays as it is, since the suffix test ignores case;
    // either is then made a full path, while a blank name stays empty.
    std::wstring name = TrimSpeechBlanks(GetArgWideString(i, L""));
    if (name.empty())
        return name;
    if (!EndsWithSpeechSuffix(name, L".mvt"))
        name += L".mvt";
    return FullSpeechPath(name);
}

int32_t TVekFctSpecialSpeechCommand::Execute()
{
    const std::shared_ptr<CVekVoice> voice = VoiceOrReport();
    if (!voice)
        return 0;
    SetVarText(99, "1");
    const std::string command(GetArgBytes(1));
    const std::wstring word = GetArgWideString(2, L"");
    constexpr int kEmptyTemplate = 8; // the library's "invalid name" status
    // Four result slots the engine writes into; only RA uses the fourth, and slots not written
    // stay 0.
    int32_t values[4] = {};
    // Copies the first three results into variables 90, 91 and 92; called only after a zero
    // status.
    const auto setMeasured = [&] {
        for (uint32_t n = 0; n < 3; ++n)
            SetVarNumber(90 + n, values[n]);
    };
    int result = 0;
    if (command == "NS") {
        result = voice->DoNoiseSample(ArgIsLetter(2, 'Y', true) ? 1 : 0, ArgIsLetter(3, 'M', false) ? 1 : 0);
    } else if (command == "RC") {
        // Argument 3 defaults to 2000 here and in RE; RA takes its own defaults, among them 700
        // for argument 6.
        result = voice->Record(SpeechValue(word), GetArgUIntOr(3, 2000), GetArgUIntOr(5, 0), SpeechOut(values[0]),
            SpeechOut(values[1]), SpeechOut(values[2]), 0);
        if (result == 0)
            setMeasured();
    } else if (command == "RE") {
        result = voice->SimplerRecord(SpeechValue(word), GetArgUIntOr(3, 2000), GetArgUIntOr(4, -1), GetArgUIntOr(5, -1),
            SpeechOut(values[0]), SpeechOut(values[1]), SpeechOut(values[2]));
        if (result == 0)
            setMeasured();
    } else if (command == "RA") {
        // FIXME: the status bar and the scanner are not paused around the recorder.
        result = voice->SpeechRecorder(SpeechValue(word), ArgIsLetter(3, 'Y', false) ? 1 : 0, GetArgUIntOr(4, -1),
            GetArgUIntOr(5, -1), GetArgUIntOr(6, 700), SpeechOut(values[0]), SpeechOut(values[1]), SpeechOut(values[2]),
            SpeechOut(values[3]));
        if (result == 0) {
            setMeasured();
            // RA's fourth result goes to variable 93.
            SetVarLong(93, values[3]);
        }
    } else if (command == "XS") {
        double measured[3] = {};
        result = voice->ComputeStatistics(GetArgUIntOr(2, 2000), SpeechOut(measured[0]), SpeechOut(measured[1]),
            SpeechOut(measured[2]));
        if (result == 0) {
            // The measured numbers go to variables 90..92 as numbers and, for each of arguments
            // 3..5 that names a variable, also as text made by FormatNumber.
            for (uint32_t n = 0; n < 3; ++n) {
                SetVarNumber(90 + n, measured[n]);
                if (std::unique_ptr<TVekVariable> variable = GetArgVariable(3 + n, false)) {
                    char text[kFormatNumberSize] = {};
                    (void)FormatNumber(text, measured[n], 'B', 'N', 2, 3);
                    variable->SetBytes(text);
                }
            }
        }
    } else if (command == "AD") {
        result = voice->AdaptWord(SpeechValue(word), SpeechOut(values[0]), 0);
        if (result == 0)
            SetVarText(98, std::to_string(values[0]).c_str());
    } else if (command == "TR") {
        // The letter of argument 4, "R" when missing, is passed to the engine as its character
        // value.
        result = voice->TrainWord(SpeechValue(word), static_cast<VoiceValue>(GetArgLetterOr(4, 'R')), 0);
    } else if (command == "UW") {
        result = voice->UserWords(SpeechValue(word), SpeechOut(values[0]), SpeechOut(values[1]));
        if (result == 0) {
            if (std::unique_ptr<TVekVariable> variable = GetArgVariable(3, false))
                variable->SetBytes(std::to_string(values[0]) + ";" + std::to_string(values[1]));
        }
    } else if (command == "UT") {
        // An empty word untrains through UnTrain; a given word goes to UnTrainWord.
        result = word.empty() ? voice->UnTrain() : voice->UnTrainWord(SpeechValue(word));
    } else if (command == "UA") {
        result = voice->UnAdapt();
    } else if (command == "SC") {
        result = voice->ScoreWord(SpeechValue(word), SpeechOut(values[0]), 0);
        if (result == 0) {
            if (std::unique_ptr<TVekVariable> variable = GetArgVariable(4, false)) {
                char text[16];
                // The score is zero-padded to three digits: 7 gives "007", while 1234 keeps all
                // four.
                std::snprintf(text, sizeof text, "%0*d", 3, values[0]);
                variable->SetBytes(text);
            }
        }
    } else if (command == "FX") {
        // Any other letter calls nothing and leaves result 0, so the command reports success.
        switch (GetArgLetterOr(2, ' ')) {
        case 'L': result = voice->FxLoad(); break;
        case 'S': result = voice->FxSave(); break;
        case 'R': result = voice->FxReset(); break;
        default: break;
        }
    } else if (command == "OP") {
        result = voice->ShowUserPreferences();
    } else if (command == "OL" || command == "OC") {
        const std::wstring path = TemplatePath(2);
        const bool create = command == "OC";
        // An empty name skips the engine and takes the status kEmptyTemplate, whose message then
        // goes to variable 98.
        result = path.empty() ? kEmptyTemplate : voice->SetOperator(SpeechValue(path), create ? 1 : 0);
        // Only a created operator gets an id and a name; each is set only when given and when the
        // step before it succeeded, so a failing "User_ID" leaves "User_Name" unset.
        if (result == 0 && create) {
            const std::wstring id = GetArgWideString(3, L"");
            const std::wstring name = GetArgWideString(4, L"");
            if (!id.empty())
                result = voice->SetParameter(SpeechValue(std::wstring(L"User_ID")), SpeechValue(id));
            if (result == 0 && !name.empty())
                result = voice->SetParameter(SpeechValue(std::wstring(L"User_Name")), SpeechValue(name));
        }
    } else if (command == "OS") {
        const std::wstring path = TemplatePath(2);
        // Without a name 0 is passed in place of a path.
        result = voice->SaveOperator(path.empty() ? 0 : SpeechValue(path));
    } else if (command == "OU") {
        result = voice->ResetOperator();
    } else if (command == "DG") {
        const std::wstring file = FullSpeechPath(GetArgWideString(3, L""));
        // Argument 2 chooses the audio dump ("DG") or the last result ("SR"); any other value
        // calls nothing and reports success.
        if (GetArgBytes(2) == "DG")
            result = voice->DumpAudioBuffer(SpeechValue(file));
        else if (GetArgBytes(2) == "SR")
            result = voice->SaveLastResult(SpeechValue(file));
    } else if (command == "ST") {
        result = voice->SayFieldWords(); // the field words of the screen, spoken
    } else if (command == "**") {
        std::string comment;
        // Arguments from 3 on are joined with "|", so a, b and c give "a|b|c".
        for (uint32_t i = 3; i < GetCount(); ++i)
            comment += (i > 3 ? "|" : "") + std::string(GetArgBytes(i));
        // A text over kMaxCommentBytes is replaced by a fixed note; any other is converted with
        // the script's code page.
        const std::wstring text = comment.size() > kMaxCommentBytes
            ? std::wstring(L"SPC|**|... comment to long")
            : Platform::AnsiToWide(comment, GetScriptCodePage());
        result = voice->LogComment(SpeechValue(text));
    } else {
        // Any other sub-command, an empty one too, switches the engine: "P", "R" and "T" pause,
        // resume or toggle it, otherwise a yes or no in argument 2 turns speech input on or off.
        const std::string_view in = GetArgBytes(2);
        if (in == "P" || in == "R" || in == "T") {
            result = in == "P" ? voice->PauseEngine(1) : in == "R" ? voice->ResumeEngine() : voice->ToggleEngineState(1);
        } else if (const int32_t yes = GetArgYesNo(2); yes != 0) {
            result = voice->EnableSpeechIn(yes == 1 ? 1 : 0);
        }
        // A yes or no in argument 3 turns speech output on or off, but only when the step before
        // did not fail; a zero from GetArgYesNo leaves the setting alone.
        if (const int32_t yes = GetArgYesNo(3); yes != 0 && result == 0)
            result = voice->EnableSpeechOut(yes == 1 ? 1 : 0);
    }
    // Every branch ends here: a zero status is success, any other puts the engine's message for
    // that status into variable 98.
    if (result == 0)
        SetSuccess();
    else
        SetVarString(98, voice->GetErrorMessage(result));
    return 0;
}

// --- SPD -----------------------------------------------------------------------------------

int32_t TVekFctSpecialSpeechDefinition::Execute()
{
    const std::shared_ptr<CVekVoice> voice = VoiceOrReport();
    if (!voice)
        return 0;
    SetVarText(99, "1");
    const std::vector<std::wstring> fields = SplitVoiceFields(GetArgWideString(1, L""));
    // The action letter comes from the first field, the kind from the second.
    const wchar_t action = FirstSpeechLetter(fields[0]);
    // Kind and number are read before the action is known, so a bad kind letter or a number above
    // 4 throws also for actions that do not use them, such as "R".
    const int32_t kind = KindOfField(fields);
    const int32_t number = GetDefinitionNumber(2);
    const std::wstring text = GetArgWideString(3, L"");
    const WordArray words(GetWordListArg(4));
    const std::wstring fieldWords = GetArgWideString(5, L"");
    const uint8_t flag = ArgIsLetter(8, 'Y', false) ? 1 : 0;
    // The engine's status is ignored for every action; a known action always ends in success.
    switch (action) {
    case L'C': (void)voice->SetControlWords(number, SpeechValue(text), words.Count(), words.List()); break;
    case L'G': (void)voice->SetGlobalWords(number, SpeechValue(text), words.Count(), words.List()); break;
    case L'F': (void)voice->SetGlobalFocusWord(SpeechValue(text)); break;
    // "M" sets the default voice object and "S" the pending one from the same arguments, each
    // followed by the field words of argument 5.
    case L'M':
        (void)voice->SetDefaultVoiceObject(kind, text.c_str(), static_cast<uint32_t>(words.Count()),
            words.Pointers.data(), number, -1, -1, flag);
        (void)voice->SetFieldWords(fieldWords);
        break;
    case L'S':
        (void)voice->SetPendingVoiceObject(kind, text.c_str(), static_cast<uint32_t>(words.Count()),
            words.Pointers.data(), number, -1, -1, flag);
        (void)voice->SetFieldWords(fieldWords);
        break;
    case L'R': voice->ClearVoiceObjects(); break;
    default: throw TXCeptInterpreterBadParam(1);
    }
    SetSuccess();
    return 0;
}

// --- SPE -----------------------------------------------------------------------------------

int32_t TVekFctSpecialSpeechEngineParameters::Execute()
{
    const std::shared_ptr<CVekVoice> voice = VoiceOrReport();
    if (!voice)
        return 0;
    // Each given switch on or off; any other argument leaves its setting.
    const auto apply = [&](uint32_t i, int (CVekVoice::*operation)(VoiceValue)) {
        if (const int32_t yes = GetArgYesNo(i); yes != 0)
            (void)(voice.get()->*operation)(yes == 1 ? 1 : 0);
    };
    apply(1, &CVekVoice::EnableSpeechIn);
    apply(2, &CVekVoice::EnableSpeechOut);
    apply(3, &CVekVoice::EnableGlobalWords);
    apply(4, &CVekVoice::EnableControlWords);
    SetSuccess();
    return 0;
}

// --- SGT -----------------------------------------------------------------------------------

int32_t TVekFctSpecialSpeechGetTranscriptions::Execute()
{
    const std::shared_ptr<CVekVoice> voice = VoiceOrReport();
    if (!voice)
        return 0;
    SetVarText(99, "1");
    // Preset so that a failed call leaves a count of six zeros.
    SetVarText(97, "000000");
    // Only "G" or "g" asks for the global list; any other letter, and a missing argument, the
    // local one.
    const bool global = GetArgLetterOr(1, 'L') == 'G' || GetArgLetterOr(1, 'L') == 'g';
    const std::wstring text = GetArgWideString(2, L"");
    if (text.empty())
        throw TXCeptInterpreterBadParam(2);
    int32_t count = 0;
    std::vector<wchar_t> buffer(kBufferChars, L'\0');
    // A non-zero status returns without success and without writing the result variable or the
    // count.
    if (voice->GetTranscriptions(global ? 1 : 0, SpeechOut(count), SpeechValue(text), reinterpret_cast<VoiceValue>(buffer.data()),
            static_cast<VoiceValue>(buffer.size()))
        != 0)
        return 0;
    // Forced to L'\0' so that a buffer filled to the end still ends.
    buffer.back() = L'\0';
    SetSuccess();
    if (std::unique_ptr<TVekVariable> variable = GetArgVariable(3, true))
        variable->SetText(buffer.data(), GetScriptCodePage());
    SetVarLong(97, count);
    return 0;
}

// --- SPO -----------------------------------------------------------------------------------

int32_t TVekFctSpecialSpeechOut::Execute()
{
    const std::shared_ptr<CVekVoice> voice = VoiceOrReport();
    if (!voice)
        return 0;
    SetVarText(99, "1");
    const std::vector<std::wstring> fields = SplitVoiceFields(GetArgWideString(1, L""));
    const std::wstring& modeField = fields[0];
    VoiceValue mode = kVoicePromptBackground;
    // An empty mode field means background; "F" and "N" both mean foreground.
    switch (modeField.empty() ? L'B' : FirstSpeechLetter(modeField)) {
    case L'B': break;
    case L'F':
    case L'N': mode = kVoicePromptForeground; break;
    default: throw TXCeptInterpreterBadParam(1);
    }
    // Example: "FM" is foreground with the mixed flag, "BQ" background and queued; any other
    // second letter changes nothing.
    const wchar_t second = modeField.size() >= 2 ? static_cast<wchar_t>(std::towupper(modeField[1])) : L'\0';
    const VoiceValue queue = second == L'Q' ? 1 : 0;
    if (second == L'M')
        mode |= kVoicePromptMixed;
    const int32_t kind = KindOfField(fields);

    std::wstring prompt = TrimSpeechBlanks(GetArgWideString(2, L""));
    // An empty prompt returns at once, with neither success nor an error text.
    if (prompt.empty())
        return 0;
    // A name of at least five characters ending in ".wav" in any case is a sound file, resolved to
    // a full path that must exist; other prompts go to the engine as they are.
    if (prompt.size() >= 5 && EndsWithSpeechSuffix(prompt, L".wav")) {
        prompt = FullSpeechPath(prompt);
        if (!Platform::GetFileStatus(prompt).Ok()) {
            SetVarText(98, "File not found");
            return 0;
        }
    }
    std::wstring output = GetArgWideString(3, L"");
    if (!output.empty()) {
        // The output file's folders are created before the engine writes it; the result of that is
        // ignored.
        output = FullSpeechPath(output);
        (void)CreateFileFolders(output);
    }
    std::vector<wchar_t> result(kVoicePromptResultChars, L'\0');
    // A foreground prompt returns once it has played.
    const int status = voice->PromptOutEx(SpeechValue(prompt), mode, queue, reinterpret_cast<VoiceValue>(result.data()),
        kVoicePromptResultChars, kind, 1, output.empty() ? 0 : SpeechValue(output));
    // Forced to L'\0' so a full buffer still ends; variable 90 gets the text on success and an
    // empty string otherwise.
    result.back() = L'\0';
    if (status == 0) {
        SetSuccess();
        SetVarString(90, result.data());
    } else {
        SetVarString(90, L"");
    }
    return 0;
}

// --- STS -----------------------------------------------------------------------------------

int32_t TVekFctSpecialSpeechTTSStyle::Execute()
{
    const std::shared_ptr<CVekVoice> voice = VoiceOrReport();
    if (!voice)
        return 0;
    SetVarText(99, "1");
    switch (GetArgLetterOr(1, ' ')) {
    case 'R':
    case 'r':
        (void)voice->ResetTTSStyles();
        SetSuccess();
        break;
    case 'S':
    case 's': {
        std::wstring id = GetArgWideString(2, L"");
        // The id must be exactly one character, upper-cased before use: "b" is stored as "B".
        if (id.size() != 1) {
            SetError("Invalid Id");
            break;
        }
        id[0] = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(id[0])));
        const std::wstring text = GetArgWideString(3, L"");
        // Success only when the engine accepts the style; a refusal reports nothing here.
        if (voice->AddTTSStyle(SpeechValue(id), SpeechValue(text)) == 0)
            SetSuccess();
        break;
    }
    // Any other letter, a missing one too, does nothing and does not set success.
    default: break;
    }
    return 0;
}

// --- SPI -----------------------------------------------------------------------------------

int32_t TVekFctSpecialVoiceInput::Execute()
{
    const std::shared_ptr<CVekVoice> voice = VoiceOrReport();
    if (!voice)
        return 0;
    SetVarText(99, "1");
    // Argument 1 must name a variable; its bytes are handed to the screen object below.
    if (!GetArgVariable(1, true))
        throw TXCeptInterpreterBadParam(1);
    const int32_t x = GetArgUIntOr(2, 0);
    const int32_t y = GetArgUIntOr(3, 0);
    // The argument count chooses the layout of the rest.
    const uint32_t arguments = GetCount() - 1;
    bool confirm = false;
    uint32_t definition = 0; // the first argument of a definition; 0: none
    // Example: "v|10|5|Y|2|hello|yes;no" has seven arguments: switch "Y", number 2, text "hello"
    // and the words "yes" and "no". Six arguments have no switch and start the definition at
    // argument 4; four have only the switch; three or fewer neither.
    if (arguments == 4) {
        confirm = ArgIsLetter(4, 'Y', false);
    } else if (arguments == 5) {
        throw TXCeptInterpreterBadParamsNumber();
    } else if (arguments == 6) {
        definition = 4;
    } else if (arguments >= 7) {
        confirm = ArgIsLetter(4, 'Y', false);
        definition = 5;
    }
    if (definition != 0) {
        // Voice input always uses kind 3, the "T" of KindOfField's letters.
        constexpr int32_t kVoiceInputKind = 3;
        const int32_t number = GetDefinitionNumber(definition);
        const std::wstring text = GetArgWideString(definition + 1, L"");
        const WordArray words(GetWordListArg(definition + 2));
        (void)voice->SetPendingVoiceObject(kVoiceInputKind, text.c_str(), static_cast<uint32_t>(words.Count()),
            words.Pointers.data(), number, -1, -1, 0);
    }
    // Without a running interpreter nothing is linked, though a definition given above has already
    // gone to the engine.
    TVekInterpreter* interpreter = TVekInterpreter::GetRunning();
    if (interpreter == nullptr)
        return 0;
    // The object stops the script (the interpreter fetches no further line)
    // until the engine's recognition reaches it.
    TVekScreen& screen = TVekScreen::Current(interpreter->GetDisplayContext());
    (void)screen.Link(std::make_unique<TVekScrObjVoiceInput>(screen, x, y, confirm, std::string(GetArgBytes(1)),
        interpreter->GetVariables()));
    return 0;
}
