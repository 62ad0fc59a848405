// The voice engine library's exports as the runtime binds them (VEKVOICE_
// names): one table that the runtime's voice wrapper (shell/CVekVoice.h) and
// the simulated terminal's stand-in engine (standins/VekVoice.cpp) share.
//
// The engine gives most arguments no type of its own: they travel as
// "values" (intptr_t: a number, a text or a buffer, as the engine reads
// them). Texts are wide. Every operation answers a status, 0 for success;
// 9 is the status of a function the engine lacks.
//
// VEKVOICE_OPERATIONS lists the wrapper's operations in the order of its
// interface: X(name, result when the export is missing, parameters,
// arguments). VEKVOICE_EXTRA_EXPORTS lists the exports the runtime binds
// and calls through the bound entry, not through an operation.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr int kVoiceApiVersion = 4;       // what VEKVOICE_GetApiVersion must answer
inline constexpr int kVoiceMissingFunction = 9;  // the status of an export the engine lacks

using VoiceValue = intptr_t;
using VoiceText = const wchar_t*;
using VoiceWords = const wchar_t* const*;

// Window messages the engine posts to the window given at its initialisation.
inline constexpr uint32_t kVoiceActionMessage = 0x2400;     // wParam: VoiceEvent*, lParam: x | y << 16
inline constexpr uint32_t kVoiceBeginOfSpeechMessage = 0x2410;

// Play modes of a prompt (VEKVOICE_PromptOut, VEKVOICE_PromptOutEx).
inline constexpr intptr_t kVoicePromptBackground = 0;
inline constexpr intptr_t kVoicePromptForeground = 1; // the call returns once the prompt has played
inline constexpr intptr_t kVoicePromptMixed = 2;      // mixed with other sounds
inline constexpr intptr_t kVoicePromptResultChars = 512; // a prompt's result buffer

// A recognition the engine reports with kVoiceActionMessage. The engine owns
// it until the runtime hands it back with VEKVOICE_DeleteEvent.
struct VoiceEvent {
    static constexpr uint32_t kKindWords = 0; // Text holds what was said
    static constexpr uint32_t kKindKeys = 1;  // Keys hold the key codes of a key entry
    static constexpr uint32_t kMaxKeys = 32;
    static constexpr size_t kMaxTextChars = 255;

    uint32_t Kind = kKindWords;
    wchar_t Text[kMaxTextChars + 1] = {};
    uint32_t KeyCount = 0;
    uint32_t Keys[kMaxKeys] = {};
};

// A word list of the engine (VEKVOICE_GetWordList answers one, or null).
// An entry of keys holds their codes (its type 0, 0x1000 with Enter, 0x1001
// with the voice key); a word entry none.
class IVoiceWordList {
public:
    virtual void SetFlag(int on) = 0;
    // Texts may be null; keys holds keyCount codes.
    virtual int AddEntry(const wchar_t* word, int type, const wchar_t* text, const wchar_t* soundFile,
        const uint32_t* keys, uint32_t keyCount) = 0;

protected:
    ~IVoiceWordList() = default; // owned by the engine
};

// clang-format off
#define VEKVOICE_OPERATIONS(X)                                                                                  \
    X(Initialize, 9, (VoiceValue a, VoiceValue b, VoiceValue c, VoiceValue d), (a, b, c, d))                   \
    X(Uninitialize, 9, (), ())                                                                                  \
    X(BeginScreen, 9, (VoiceValue a), (a))                                                                      \
    X(EndScreen, 9, (), ())                                                                                     \
    X(BeginDialog, 9, (), ())                                                                                   \
    X(EndDialog, 9, (), ())                                                                                     \
    X(DestroyDialog, 9, (), ())                                                                                 \
    X(SetScreen, 9, (VoiceValue a), (a))                                                                        \
    X(SetFocus, 9, (VoiceValue a, VoiceValue b, VoiceValue c), (a, b, c))                                      \
    X(RemoveFocus, 9, (), ())                                                                                   \
    X(RemoveFocusXY, 9, (VoiceValue x, VoiceValue y), (x, y))                                                   \
    X(SetOperator, 9, (VoiceValue a, VoiceValue b), (a, b))                                                     \
    X(SaveOperator, 9, (VoiceValue a), (a))                                                                     \
    X(ResetOperator, 9, (), ())                                                                                 \
    X(LoadPhonetics, 9, (VoiceValue a), (a))                                                                    \
    X(SetParameter, 9, (VoiceValue a, VoiceValue b), (a, b))                                                    \
    X(GetParameter, 9, (VoiceValue a, VoiceValue b, VoiceValue c), (a, b, c))                                  \
    X(DoNoiseSample, 9, (VoiceValue a, VoiceValue b), (a, b))                                                   \
    X(Record, 9, (VoiceValue a, VoiceValue b, VoiceValue c, VoiceValue d, VoiceValue e, VoiceValue f,           \
        VoiceValue g), (a, b, c, d, e, f, g))                                                                   \
    X(SimplerRecord, 9, (VoiceValue a, VoiceValue b, VoiceValue c, VoiceValue d, VoiceValue e, VoiceValue f,    \
        VoiceValue g), (a, b, c, d, e, f, g))                                                                   \
    X(SpeechRecorder, 9, (VoiceValue a, VoiceValue b, VoiceValue c, VoiceValue d, VoiceValue e, VoiceValue f,   \
        VoiceValue g, VoiceValue h, VoiceValue i), (a, b, c, d, e, f, g, h, i))                                 \
    X(PromptOut, 9, (VoiceValue a, VoiceValue b, VoiceValue c, VoiceValue d, uint8_t e, VoiceValue f),          \
        (a, b, c, d, e, f))                                                                                     \
    X(PromptOutEx, 9, (VoiceValue a, VoiceValue b, VoiceValue c, VoiceValue d, VoiceValue e, VoiceValue f,      \
        uint8_t g, VoiceValue h), (a, b, c, d, e, f, g, h))                                                     \
    X(SayAgain, 9, (), ())                                                                                      \
    X(SayFieldWords, 9, (), ())                                                                                 \
    X(Train, 9, (VoiceValue a, VoiceValue b, VoiceValue c, VoiceValue d, uint8_t e, uint8_t f),                 \
        (a, b, c, d, e, f))                                                                                     \
    X(TrainWords, 9, (VoiceValue a, VoiceValue b, VoiceValue c, uint8_t d, uint8_t e), (a, b, c, d, e))         \
    X(AdaptWord, 9, (VoiceValue a, VoiceValue b, VoiceValue c), (a, b, c))                                     \
    X(UnAdapt, 9, (), ())                                                                                       \
    X(TrainWord, 9, (VoiceValue a, VoiceValue b, VoiceValue c), (a, b, c))                                     \
    X(UserWords, 9, (VoiceValue a, VoiceValue b, VoiceValue c), (a, b, c))                                     \
    X(UnTrainWord, 9, (VoiceValue a), (a))                                                                      \
    X(UnTrain, 9, (), ())                                                                                       \
    X(ScoreWord, 9, (VoiceValue a, VoiceValue b, VoiceValue c), (a, b, c))                                     \
    X(FxLoad, 9, (), ())                                                                                        \
    X(FxSave, 9, (), ())                                                                                        \
    X(FxReset, 9, (), ())                                                                                       \
    X(PauseEngine, 9, (VoiceValue a), (a))                                                                      \
    X(ResumeEngine, 9, (), ())                                                                                  \
    X(ToggleEngineState, 9, (VoiceValue a), (a))                                                                \
    X(EnableSpeechIn, 9, (VoiceValue on), (on))                                                                 \
    X(EnableSpeechOut, 9, (VoiceValue on), (on))                                                                \
    X(EnableGlobalWords, 9, (VoiceValue on), (on))                                                              \
    X(EnableControlWords, 9, (VoiceValue on), (on))                                                             \
    X(ShowUserPreferences, 9, (), ())                                                                           \
    X(GetAutoclearTimer, 0, (), ())                                                                             \
    X(ComputeStatistics, 9, (VoiceValue a, VoiceValue b, VoiceValue c, VoiceValue d), (a, b, c, d))            \
    X(DumpAudioBuffer, 9, (VoiceValue a), (a))                                                                  \
    X(SaveLastResult, 9, (VoiceValue a), (a))                                                                   \
    X(SetGlobalWords, 9, (VoiceValue a, VoiceValue b, VoiceValue c, VoiceValue d), (a, b, c, d))               \
    X(SetControlWords, 9, (VoiceValue a, VoiceValue b, VoiceValue c, VoiceValue d), (a, b, c, d))              \
    X(SetGlobalFocusWord, 9, (VoiceValue a), (a))                                                               \
    X(RemoveVoiceObject, 9, (VoiceValue x, VoiceValue y), (x, y))                                               \
    X(DeleteEvent, 9, (VoiceValue event), (event))                                                              \
    X(DeleteResult, 9, (VoiceValue result), (result))                                                           \
    X(SetRuntimeLogger, 9, (VoiceValue logger), (logger))                                                       \
    X(AddTTSStyle, 9, (VoiceValue id, VoiceValue text), (id, text))                                             \
    X(ResetTTSStyles, 9, (), ())                                                                                \
    X(GetTranscriptions, 9, (VoiceValue a, VoiceValue b, VoiceValue c, VoiceValue d, VoiceValue e),             \
        (a, b, c, d, e))                                                                                        \
    X(LogComment, 9, (VoiceValue text), (text))

// X(result type, name, parameters): bound by name, called through the entry
// by their users (GetErrorMessage and SetParameter2 have operations of their
// own with other rules for a missing export, GetEngineVersion one that
// writes into a buffer, GetWordList one that answers a list or null).
#define VEKVOICE_EXTRA_EXPORTS(X)                                                                               \
    X(int, GetApiVersion, ())                                                                                   \
    X(IVoiceWordList*, GetWordList, (VoiceText name, VoiceValue kind))                                         \
    X(int, GetVersion, (wchar_t* buffer, VoiceValue size))                                                      \
    X(int, GetEngineVersion, (wchar_t* buffer, VoiceValue size))                                                \
    X(VoiceText, GetErrorMessage, (VoiceValue code))                                                            \
    X(int, SetParameter2, (VoiceValue a, VoiceValue b, VoiceValue c))                                          \
    X(int, DefineVoiceObject, (VoiceValue a, VoiceValue b, VoiceValue c, VoiceValue d))                        \
    X(int, InitializeN, (VoiceValue a, VoiceValue b, VoiceValue c, VoiceValue d, VoiceValue e))                \
    X(int, GetEngineType, ())                                                                                   \
    X(int, AddNonBlockingVoiceObject, (VoiceValue zero, VoiceValue x, VoiceValue y, VoiceValue kind,           \
        VoiceText text, VoiceValue wordCount, VoiceWords words))                                                \
    X(int, AddBlockingVoiceObject, (VoiceValue inputClass, VoiceValue x, VoiceValue y, VoiceValue kind,        \
        VoiceText text, VoiceValue wordCount, VoiceWords words, VoiceValue first, VoiceValue second,           \
        VoiceValue flag, VoiceValue value, VoiceText fieldWords))                                               \
    X(int, OnAudioEvent, (VoiceValue event))                                                                    \
    X(int, OnWakeup, ())                                                                                        \
    X(int, AcqEnableComputeAverage, (VoiceValue on))                                                            \
    X(int, AcqGetEnergyLevel, ())
// clang-format on
