// Stand-in voice engine library ("VekVoice.dll"): the VEKVOICE_ exports of
// platform/terminal/VoiceApi.h, an engine that really speaks and hears.
//
// - Speaking: prompts are synthesised with espeak-ng (16-bit mono) and played
//   on the terminal's sound device (platform/Audio.h, VEK_AUDIO), one after
//   the other, by a speaker thread of the library; a foreground prompt
//   returns once it has played. A prompt ending in ".wav" plays that file; a
//   prompt given an output file is written there as a WAV instead of played.
//   The engine parameters "Speed", "Pitch" and "Volume" shape the voice.
// - Hearing: what a tester says (`veksim say`, platform/terminal/VoiceControl.h)
//   is heard by a listener thread while speech input is on and the runtime
//   gave a window: a word of a key entry of the word lists (PVV) gives its
//   keys, any other words the words themselves (or a word entry's text). The
//   recognition goes to the window as kVoiceActionMessage, at the position of
//   the last blocking voice object registered; the runtime hands it back with
//   VEKVOICE_DeleteEvent.
// - Every call it takes is written as one line "Name value value ..." into
//   "voice-calls.log" of the terminal's run folder; its state (listening,
//   prompts spoken, the last prompt, recognitions sent) is published for
//   `veksim voice`.
//
// Divisions: the call log; synthesis; the speaker thread; the engine (state,
// listener); the exports.
#include "StandIn.h"

#include "platform/Audio.h"
#include "platform/Event.h"
#include "platform/File.h"
#include "platform/MessageQueue.h"
#include "platform/TerminalPath.h"
#include "platform/TerminalRoot.h"
#include "platform/Text.h"
#include "platform/Thread.h"
#include "platform/terminal/VoiceApi.h"
#include "platform/terminal/VoiceControl.h"

#include <espeak-ng/espeak_ng.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

namespace {

constexpr int kEngineTag = 0x4E55414E;
constexpr wchar_t kVersion[] = L"VekVoice stand-in 1.0";
constexpr wchar_t kEngineVersion[] = L"stand-in engine 1.0";

// Statuses the runtime reads (the rest are the engine's own).
constexpr int kStatusOk = 0;
constexpr int kStatusInvalid = 8;   // an unknown parameter name, a bad value
constexpr int kStatusEngineError = 18; // the engine cannot do it now (no speech)
constexpr int kStatusNoFile = 2;

// --- Call log ------------------------------------------------------------------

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

VoiceText AsText(VoiceValue value)
{
    return reinterpret_cast<VoiceText>(value);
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
        return kStatusOk;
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

std::wstring Lower(std::wstring text)
{
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return text;
}

std::wstring Trim(const std::wstring& text)
{
    const size_t first = text.find_first_not_of(L" \t");
    if (first == std::wstring::npos)
        return {};
    return text.substr(first, text.find_last_not_of(L" \t") - first + 1);
}

// --- Synthesis -------------------------------------------------------------------

struct Voice {
    int Speed = 175; // words a minute
    int Pitch = 50;  // 0..100
    int Volume = 100; // 0..200
};

// espeak-ng, initialised on first use and kept for the process: it is one
// engine for the process, so every use is under its lock. espeak-ng runs a
// thread of its own from its initialisation on, and its termination does not
// give back all it took, so it is never terminated; this library stays
// loaded once loaded (linked "nodelete"), so that thread's code and data
// stay mapped until the process ends.
class Synthesizer {
public:
    // 16-bit mono samples of the text at GetRate(); empty when espeak-ng
    // cannot speak here.
    std::vector<int16_t> Speak(const std::wstring& text, const Voice& voice)
    {
        std::lock_guard guard(m_lock);
        std::vector<int16_t> samples;
        if (!Start())
            return samples;
        espeak_ng_SetParameter(espeakRATE, std::clamp(voice.Speed, 80, 450), 0);
        espeak_ng_SetParameter(espeakPITCH, std::clamp(voice.Pitch, 0, 100), 0);
        espeak_ng_SetParameter(espeakVOLUME, std::clamp(voice.Volume, 0, 200), 0);
        (void)espeak_ng_Synthesize(text.c_str(), (text.size() + 1) * sizeof(wchar_t), 0, POS_CHARACTER, 0,
            espeakCHARS_WCHAR, nullptr, &samples);
        return samples;
    }

    // The phonemes of a text, in espeak-ng's mnemonics.
    std::wstring Phonemes(const std::wstring& text)
    {
        std::lock_guard guard(m_lock);
        if (!Start())
            return {};
        std::wstring phonemes;
        const void* position = text.c_str();
        while (position != nullptr) {
            const char* part = espeak_TextToPhonemes(&position, espeakCHARS_WCHAR, 0);
            if (part == nullptr)
                break;
            phonemes += (phonemes.empty() ? L"" : L" ") + Platform::Utf8ToWide(part);
        }
        return Trim(phonemes);
    }

    int GetRate()
    {
        std::lock_guard guard(m_lock);
        return Start() ? m_rate : 22050;
    }

private:
    bool Start() // under m_lock
    {
        if (m_started)
            return m_rate > 0;
        m_started = true;
        espeak_ng_InitializePath(nullptr);
        if (espeak_ng_Initialize(nullptr) != ENS_OK)
            return false;
        if (espeak_ng_InitializeOutput(ENOUTPUT_MODE_SYNCHRONOUS, 0, nullptr) != ENS_OK
            || espeak_ng_SetVoiceByName("en") != ENS_OK) {
            (void)espeak_ng_Terminate(); // its thread goes too
            return false;
        }
        espeak_SetSynthCallback(&Synthesizer::Collect);
        m_rate = espeak_ng_GetSampleRate();
        return m_rate > 0;
    }

    static int Collect(short* samples, int count, espeak_EVENT* events)
    {
        if (samples != nullptr && count > 0 && events != nullptr && events->user_data != nullptr) {
            auto* out = static_cast<std::vector<int16_t>*>(events->user_data);
            out->insert(out->end(), samples, samples + count);
        }
        return 0; // go on
    }

    std::mutex m_lock;
    bool m_started = false; // guarded by m_lock
    int m_rate = 0;         // guarded by m_lock; 0: espeak-ng did not start
};

Synthesizer& TheSynthesizer()
{
    static Synthesizer synthesizer;
    return synthesizer;
}

// A sound to play: its format and bytes.
struct Sound {
    Platform::WaveFormat Format;
    std::vector<uint8_t> Bytes;
};

Sound SoundOfSamples(const std::vector<int16_t>& samples, int rate)
{
    Sound sound;
    sound.Format = Platform::WaveFormat::Pcm(static_cast<uint32_t>(rate), 16);
    sound.Bytes.resize(samples.size() * 2);
    for (size_t i = 0; i < samples.size(); ++i) {
        sound.Bytes[2 * i] = static_cast<uint8_t>(samples[i] & 0xFF);
        sound.Bytes[2 * i + 1] = static_cast<uint8_t>((samples[i] >> 8) & 0xFF);
    }
    return sound;
}

uint32_t Le32(const uint8_t* bytes)
{
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8
        | static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// A prompt's WAV file (terminal path): PCM, walked chunk by chunk, the data
// cut to the file. None when it is missing, too large or not playable PCM.
std::optional<Sound> ReadWaveFile(const std::wstring& terminalPath)
{
    constexpr uint64_t kMaxBytes = 8u << 20;
    auto opened = Platform::File::Open(terminalPath, Platform::FileAccess::Read, Platform::FileShare::Read,
        Platform::FileDisposition::OpenExisting);
    if (!opened.Ok())
        return std::nullopt;
    auto length = opened.Value().GetLength();
    if (!length.Ok() || length.Value() > kMaxBytes || length.Value() < 12)
        return std::nullopt;
    std::vector<uint8_t> file(static_cast<size_t>(length.Value()));
    auto read = opened.Value().Read(file.data(), static_cast<uint32_t>(file.size()));
    if (!read.Ok() || read.Value() != file.size() || std::memcmp(file.data(), "RIFF", 4) != 0
        || std::memcmp(file.data() + 8, "WAVE", 4) != 0)
        return std::nullopt;
    std::optional<Platform::WaveFormat> format;
    for (size_t at = 12; at + 8 <= file.size();) {
        const uint32_t size = Le32(file.data() + at + 4);
        const size_t body = at + 8;
        const size_t available = file.size() - body;
        if (std::memcmp(file.data() + at, "fmt ", 4) == 0) {
            if (size < 16 || size > available)
                return std::nullopt;
            format = Platform::DecodeWaveFormat(file.data() + body, std::min<size_t>(size, 18));
            if (!format->IsPlayablePcm())
                return std::nullopt;
        } else if (std::memcmp(file.data() + at, "data", 4) == 0) {
            if (!format)
                return std::nullopt;
            size_t bytes = std::min<size_t>(size, available);
            bytes -= bytes % format->BlockAlign;
            return Sound{*format, std::vector<uint8_t>(file.begin() + static_cast<ptrdiff_t>(body),
                                     file.begin() + static_cast<ptrdiff_t>(body + bytes))};
        }
        if (size > available)
            return std::nullopt;
        at = body + size + (size & 1);
    }
    return std::nullopt;
}

// A canonical WAV file of a sound, replacing the host file at path.
bool WriteWaveFile(const std::wstring& terminalPath, const Sound& sound)
{
    auto host = Platform::ToHostPath(terminalPath);
    if (!host.Ok())
        return false;
    std::string bytes = "RIFF";
    const auto put32 = [&](uint32_t value) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    };
    put32(static_cast<uint32_t>(36 + sound.Bytes.size()));
    bytes += "WAVEfmt ";
    put32(16);
    uint8_t record[Platform::WaveFormat::kRecordBytes];
    Platform::EncodeWaveFormat(sound.Format, record);
    bytes.append(reinterpret_cast<const char*>(record), 16);
    bytes += "data";
    put32(static_cast<uint32_t>(sound.Bytes.size()));
    bytes.append(reinterpret_cast<const char*>(sound.Bytes.data()), sound.Bytes.size());
    std::ofstream out(host.Value(), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// --- Speaker thread ------------------------------------------------------------------

// Plays sounds one after the other on the sound device, from a thread of its
// own that gets the device's messages. Any thread may queue; a waiting caller
// is released when its sound has played or the speaker stops.
class Speaker {
public:
    ~Speaker() { Stop(); }

    // False when the speaker thread cannot start or the sound cannot play.
    bool Play(Sound sound, bool wait)
    {
        auto done = std::make_shared<Platform::Event>(Platform::ResetMode::Manual);
        uint32_t threadId = 0;
        {
            std::lock_guard guard(m_lock);
            if (!m_thread) {
                auto thread = Platform::Thread::Create([this] { return Run(); }, Platform::Thread::StartMode::Running);
                if (!thread.Ok())
                    return false;
                m_thread = std::move(thread.Value());
            }
            m_queue.push_back({std::move(sound), done});
            threadId = m_thread->GetId();
        }
        (void)Platform::PostThreadMessage(threadId, kPlayNextMessage, 0, 0);
        if (wait)
            (void)done->Wait(Platform::kInfinite); // released by the thread, or by Stop
        return true;
    }

    // Ends the thread; sounds not played yet are dropped, their callers released.
    void Stop()
    {
        std::unique_ptr<Platform::Thread> thread;
        {
            std::lock_guard guard(m_lock);
            thread = std::move(m_thread);
        }
        if (!thread)
            return;
        (void)Platform::PostThreadMessage(thread->GetId(), Platform::kQuitMessage, 0, 0);
        (void)thread->Join(Platform::kInfinite);
    }

private:
    static constexpr uint32_t kPlayNextMessage = 0x8001;

    struct Request {
        Sound Clip;
        std::shared_ptr<Platform::Event> Done;
    };

    uint32_t Run()
    {
        std::unique_ptr<Platform::WaveOut> device;
        Platform::WaveBuffer buffer;
        std::shared_ptr<Platform::Event> playing; // released when buffer has played
        const auto finish = [&] {
            if (playing)
                playing->Set();
            playing.reset();
        };
        Platform::Message message;
        while (Platform::GetMessage(message)) {
            if (message.Number == Platform::kWaveOutDoneMessage) {
                (void)device->Unprepare(buffer);
                finish();
            }
            if (playing)
                continue; // the next sound waits for this one
            std::optional<Request> next;
            {
                std::lock_guard guard(m_lock);
                if (!m_queue.empty()) {
                    next = std::move(m_queue.front());
                    m_queue.pop_front();
                }
            }
            if (!next)
                continue;
            playing = next->Done;
            if (!device || device->GetFormat() != next->Clip.Format) {
                device.reset();
                auto opened = Platform::WaveOut::Open(next->Clip.Format, Platform::GetCurrentThreadId());
                if (opened.Ok())
                    device = std::move(opened.Value());
            }
            buffer = Platform::WaveBuffer(static_cast<uint32_t>(next->Clip.Bytes.size()));
            buffer.Data = std::move(next->Clip.Bytes);
            if (!device || buffer.Length == 0 || !device->Prepare(buffer).Ok() || !device->Write(buffer).Ok()) {
                finish();
                (void)Platform::PostThreadMessage(Platform::GetCurrentThreadId(), kPlayNextMessage, 0, 0);
            }
        }
        if (device)
            (void)device->Close(); // hands the buffer back: it is no longer borrowed
        finish();
        std::lock_guard guard(m_lock);
        for (Request& request : m_queue)
            request.Done->Set();
        m_queue.clear();
        return 0;
    }

    std::mutex m_lock;
    std::unique_ptr<Platform::Thread> m_thread; // guarded by m_lock
    std::deque<Request> m_queue;                // guarded by m_lock
};

// --- Engine ------------------------------------------------------------------------

struct WordEntry {
    std::wstring Word; // lower case
    int Type = 0;      // the runtime's entry type (key entries: 0, 0x1000 or 0x1001)
    std::wstring Text;
    std::vector<uint32_t> Keys;
};

class WordList final : public IVoiceWordList {
public:
    void SetFlag(int on) override
    {
        Call{"WordListFlag"}(on);
        std::lock_guard guard(m_lock);
        m_flag = on != 0;
    }

    int AddEntry(const wchar_t* word, int type, const wchar_t* text, const wchar_t* soundFile, const uint32_t* keys,
        uint32_t keyCount) override
    {
        if (word == nullptr || *word == L'\0')
            return kStatusInvalid;
        std::ostringstream line;
        line << "AddEntry " << TextOf(word) << ' ' << type << ' ' << TextOf(text) << ' ' << TextOf(soundFile);
        for (uint32_t i = 0; keys != nullptr && i < keyCount; ++i)
            line << ' ' << std::hex << "0x" << keys[i] << std::dec;
        AppendCall(line.str());
        WordEntry entry;
        entry.Word = Lower(Trim(word));
        entry.Type = type;
        entry.Text = text != nullptr ? text : L"";
        if (keys != nullptr)
            entry.Keys.assign(keys, keys + std::min(keyCount, VoiceEvent::kMaxKeys));
        std::lock_guard guard(m_lock);
        m_entries.push_back(std::move(entry));
        return kStatusOk;
    }

    std::optional<WordEntry> Find(const std::wstring& heard) const
    {
        std::lock_guard guard(m_lock);
        for (const WordEntry& entry : m_entries) {
            if (entry.Word == heard)
                return entry;
        }
        return std::nullopt;
    }

private:
    mutable std::mutex m_lock;
    bool m_flag = false;               // guarded by m_lock
    std::vector<WordEntry> m_entries; // guarded by m_lock
};

// The engine's parameters by name (case-insensitive), with their defaults.
std::map<std::wstring, std::wstring> DefaultParameters()
{
    return {{L"speed", L"175"}, {L"pitch", L"50"}, {L"volume", L"100"}, {L"language", L"en"},
        {L"user_id", L""}, {L"user_name", L""}, {L"sensitivity", L"50"}, {L"timeout", L"0"}, {L"tts_speed", L"50"}};
}

int NumberOf(const std::wstring& text, int fallback)
{
    try {
        return std::stoi(text);
    } catch (...) {
        return fallback;
    }
}

class Engine {
public:
    ~Engine() { Stop(); }

    // The window that gets recognitions; starts the listener. Stop ends it
    // and puts every setting back to its default.
    void Start(uintptr_t window)
    {
        std::lock_guard guard(m_lock);
        m_window = window;
        if (m_listener.joinable())
            return;
        m_control = StandIn::Simulator();
        if (!m_control)
            return;
        m_stop = false;
        m_listener = std::thread([this] { Listen(); });
        PublishLocked();
    }

    void Stop()
    {
        (void)StandIn::StopWatcher(m_lock, m_stop, m_control, m_listener);
        m_speaker.Stop();
        // The library stays loaded: the next initialisation starts afresh.
        std::lock_guard guard(m_lock);
        m_window = 0;
        m_speechIn = true;
        m_speechOut = true;
        m_position.reset();
        m_parameters = DefaultParameters();
        m_styles.clear();
        m_lists.clear();
        m_lastPrompt.clear();
        PublishLocked();
    }

    int EnableSpeechIn(bool on)
    {
        std::shared_ptr<Platform::SimulatorControl> control;
        {
            std::lock_guard guard(m_lock);
            m_speechIn = on;
            control = m_control;
            PublishLocked();
        }
        if (control)
            control->Wake(); // words said while it was off are heard now
        return kStatusOk;
    }

    int EnableSpeechOut(bool on)
    {
        std::lock_guard guard(m_lock);
        m_speechOut = on;
        return kStatusOk;
    }

    int SetParameter(VoiceText name, VoiceText value)
    {
        if (name == nullptr || value == nullptr)
            return kStatusInvalid;
        std::lock_guard guard(m_lock);
        auto found = m_parameters.find(Lower(Trim(name)));
        if (found == m_parameters.end())
            return kStatusInvalid;
        found->second = value;
        return kStatusOk;
    }

    int GetParameter(VoiceText name, wchar_t* buffer, VoiceValue size)
    {
        if (name == nullptr)
            return kStatusInvalid;
        std::lock_guard guard(m_lock);
        auto found = m_parameters.find(Lower(Trim(name)));
        if (found == m_parameters.end())
            return kStatusInvalid;
        CopyText(found->second.c_str(), buffer, size);
        return kStatusOk;
    }

    int AddStyle(VoiceText id, VoiceText text)
    {
        if (id == nullptr || std::wcslen(id) != 1)
            return kStatusInvalid;
        std::lock_guard guard(m_lock);
        m_styles[id] = text != nullptr ? text : L"";
        return kStatusOk;
    }

    void ResetStyles()
    {
        std::lock_guard guard(m_lock);
        m_styles.clear();
    }

    IVoiceWordList* GetWordList(VoiceText name, VoiceValue kind)
    {
        if (name == nullptr || *name == L'\0')
            return nullptr;
        std::lock_guard guard(m_lock);
        auto& list = m_lists[{Lower(name), kind}];
        if (!list)
            list = std::make_unique<WordList>();
        return list.get();
    }

    void RegisterBlocking(VoiceValue x, VoiceValue y)
    {
        std::lock_guard guard(m_lock);
        m_position = {static_cast<int32_t>(x), static_cast<int32_t>(y)};
    }

    void Unregister(VoiceValue x, VoiceValue y)
    {
        std::lock_guard guard(m_lock);
        if (m_position && m_position->first == x && m_position->second == y)
            m_position.reset();
    }

    void ClearFocus()
    {
        std::lock_guard guard(m_lock);
        m_position.reset();
    }

    // Speaks a prompt (or plays its wave file, or writes it to outputFile);
    // the status, and the text spoken into result.
    int PromptOut(VoiceText prompt, bool foreground, wchar_t* result, VoiceValue resultChars, VoiceText outputFile)
    {
        if (prompt == nullptr || *prompt == L'\0')
            return kStatusInvalid;
        const std::wstring text = prompt;
        Voice voice;
        {
            std::lock_guard guard(m_lock);
            m_lastPrompt = text;
            if (!m_speechOut) {
                CopyText(text.c_str(), result, resultChars);
                return kStatusOk; // speech output is off: nothing sounds
            }
            voice.Speed = NumberOf(m_parameters[L"speed"], voice.Speed);
            voice.Pitch = NumberOf(m_parameters[L"pitch"], voice.Pitch);
            voice.Volume = NumberOf(m_parameters[L"volume"], voice.Volume);
        }
        std::optional<Sound> sound;
        if (text.size() >= 5 && Lower(text.substr(text.size() - 4)) == L".wav") {
            sound = ReadWaveFile(text);
            if (!sound)
                return kStatusNoFile;
        } else {
            const std::vector<int16_t> samples = TheSynthesizer().Speak(text, voice);
            if (samples.empty())
                return kStatusEngineError;
            sound = SoundOfSamples(samples, TheSynthesizer().GetRate());
        }
        CopyText(text.c_str(), result, resultChars);
        if (outputFile != nullptr && *outputFile != L'\0')
            return WriteWaveFile(outputFile, *sound) ? kStatusOk : kStatusNoFile;
        const uint64_t milliseconds = sound->Bytes.size() * 1000 / sound->Format.AvgBytesPerSec;
        AppendCall("Spoken " + std::to_string(milliseconds) + " " + TextOf(prompt));
        {
            std::lock_guard guard(m_lock);
            ++m_spoken;
            PublishLocked();
        }
        return m_speaker.Play(std::move(*sound), foreground) ? kStatusOk : kStatusEngineError;
    }

    int SayAgain()
    {
        std::wstring last;
        {
            std::lock_guard guard(m_lock);
            last = m_lastPrompt;
        }
        return last.empty() ? kStatusOk : PromptOut(last.c_str(), false, nullptr, 0, nullptr);
    }

    int Transcribe(VoiceText text, wchar_t* buffer, VoiceValue size, int* count)
    {
        if (text == nullptr || *text == L'\0')
            return kStatusInvalid;
        const std::wstring phonemes = TheSynthesizer().Phonemes(text);
        if (phonemes.empty())
            return kStatusEngineError;
        CopyText(phonemes.c_str(), buffer, size);
        if (count != nullptr)
            *count = 1;
        return kStatusOk;
    }

private:
    void PublishLocked() // under m_lock
    {
        std::string state = "loaded 1\nlistening " + std::to_string(m_window != 0 && m_speechIn ? 1 : 0)
            + "\nspoken " + std::to_string(m_spoken) + "\nheard " + std::to_string(m_heard) + "\nlast-prompt "
            + Platform::WideToUtf8(m_lastPrompt) + "\n";
        (void)Platform::VoiceControl::PublishState(state);
    }

    // The recognition of words heard, for the window at the position of the
    // blocking voice object.
    VoiceEvent* Recognise(const std::wstring& words) // under m_lock
    {
        auto* event = new VoiceEvent;
        const std::wstring heard = Lower(Trim(words));
        std::optional<WordEntry> entry;
        for (const auto& [key, list] : m_lists) {
            if ((entry = list->Find(heard)))
                break;
        }
        std::wstring text = Trim(words);
        if (entry && !entry->Keys.empty()) {
            event->Kind = VoiceEvent::kKindKeys;
            event->KeyCount = static_cast<uint32_t>(entry->Keys.size());
            std::copy(entry->Keys.begin(), entry->Keys.end(), event->Keys);
        } else if (entry && !entry->Text.empty()) {
            text = entry->Text;
        }
        std::wcsncpy(event->Text, text.c_str(), VoiceEvent::kMaxTextChars);
        return event;
    }

    void Listen()
    {
        for (;;) {
            const uint32_t seen = m_control->GetChangeCount();
            uintptr_t window = 0;
            VoiceEvent* event = nullptr;
            intptr_t position = -1;
            {
                std::lock_guard guard(m_lock);
                if (m_stop)
                    return;
                if (m_window != 0 && m_speechIn) {
                    if (std::optional<std::wstring> words = Platform::VoiceControl::TakeQueuedWords()) {
                        event = Recognise(*words);
                        window = m_window;
                        if (m_position) {
                            position = static_cast<intptr_t>((static_cast<uint32_t>(m_position->first) & 0xFFFF)
                                | (static_cast<uint32_t>(m_position->second) & 0xFFFF) << 16);
                        }
                        ++m_heard;
                        PublishLocked();
                    }
                }
            }
            if (event != nullptr) {
                AppendCall("Heard " + Platform::WideToUtf8(event->Text) + " " + std::to_string(event->Kind) + " "
                    + std::to_string(position));
                const auto handle = static_cast<Platform::WindowHandle>(window);
                (void)Platform::PostMessage(handle, kVoiceBeginOfSpeechMessage, 0, 0);
                if (!Platform::PostMessage(handle, kVoiceActionMessage, reinterpret_cast<uintptr_t>(event), position))
                    delete event; // the window has gone: nobody hands it back
                continue;
            }
            m_control->WaitForChange(seen);
        }
    }

    std::mutex m_lock;
    uintptr_t m_window = 0; // guarded by m_lock, and the rest below
    bool m_stop = false;
    bool m_speechIn = true;
    bool m_speechOut = true;
    std::optional<std::pair<int32_t, int32_t>> m_position; // of the last blocking voice object
    std::map<std::wstring, std::wstring> m_parameters = DefaultParameters();
    std::map<std::wstring, std::wstring> m_styles;
    std::map<std::pair<std::wstring, VoiceValue>, std::unique_ptr<WordList>> m_lists;
    std::wstring m_lastPrompt;
    uint32_t m_spoken = 0;
    uint32_t m_heard = 0;
    std::shared_ptr<Platform::SimulatorControl> m_control;
    std::thread m_listener;
    Speaker m_speaker;
};

Engine& TheEngine()
{
    static Engine engine;
    return engine;
}

bool IsOn(VoiceValue value)
{
    return value != 0;
}

} // namespace

// --- Exports -------------------------------------------------------------------------

// Operations the engine only writes down.
#define VEKVOICE_LOGGED(name, params, args)                                                                    \
    STANDIN_EXPORT int VEKVOICE_##name params { return Call{#name} args; }

VEKVOICE_LOGGED(Initialize, (VoiceValue a, VoiceValue b, VoiceValue c, VoiceValue d), (a, b, c, d))
VEKVOICE_LOGGED(BeginScreen, (VoiceValue a), (a))
VEKVOICE_LOGGED(EndScreen, (), ())
VEKVOICE_LOGGED(BeginDialog, (), ())
VEKVOICE_LOGGED(EndDialog, (), ())
VEKVOICE_LOGGED(DestroyDialog, (), ())
VEKVOICE_LOGGED(SetScreen, (VoiceValue a), (a))
VEKVOICE_LOGGED(SetFocus, (VoiceValue a, VoiceValue b, VoiceValue c), (a, b, c))
VEKVOICE_LOGGED(SetOperator, (VoiceValue a, VoiceValue b), (a, b))
VEKVOICE_LOGGED(SaveOperator, (VoiceValue a), (a))
VEKVOICE_LOGGED(ResetOperator, (), ())
VEKVOICE_LOGGED(LoadPhonetics, (VoiceValue a), (a))
VEKVOICE_LOGGED(DoNoiseSample, (VoiceValue a, VoiceValue b), (a, b))
VEKVOICE_LOGGED(Record, (VoiceValue a, VoiceValue b, VoiceValue c, VoiceValue d, VoiceValue e, VoiceValue f,
                            VoiceValue g), (a, b, c, d, e, f, g))
VEKVOICE_LOGGED(SimplerRecord, (VoiceValue a, VoiceValue b, VoiceValue c, VoiceValue d, VoiceValue e,
                                   VoiceValue f, VoiceValue g), (a, b, c, d, e, f, g))
VEKVOICE_LOGGED(SpeechRecorder, (VoiceValue a, VoiceValue b, VoiceValue c, VoiceValue d, VoiceValue e,
                                    VoiceValue f, VoiceValue g, VoiceValue h, VoiceValue i),
    (a, b, c, d, e, f, g, h, i))
VEKVOICE_LOGGED(SayFieldWords, (), ())
VEKVOICE_LOGGED(Train, (VoiceValue a, VoiceValue b, VoiceValue c, VoiceValue d, uint8_t e, uint8_t f),
    (a, b, c, d, e, f))
VEKVOICE_LOGGED(TrainWords, (VoiceValue a, VoiceValue b, VoiceValue c, uint8_t d, uint8_t e), (a, b, c, d, e))
VEKVOICE_LOGGED(AdaptWord, (VoiceValue a, VoiceValue b, VoiceValue c), (a, b, c))
VEKVOICE_LOGGED(UnAdapt, (), ())
VEKVOICE_LOGGED(TrainWord, (VoiceValue a, VoiceValue b, VoiceValue c), (a, b, c))
VEKVOICE_LOGGED(UserWords, (VoiceValue a, VoiceValue b, VoiceValue c), (a, b, c))
VEKVOICE_LOGGED(UnTrainWord, (VoiceValue a), (a))
VEKVOICE_LOGGED(UnTrain, (), ())
VEKVOICE_LOGGED(ScoreWord, (VoiceValue a, VoiceValue b, VoiceValue c), (a, b, c))
VEKVOICE_LOGGED(FxLoad, (), ())
VEKVOICE_LOGGED(FxSave, (), ())
VEKVOICE_LOGGED(FxReset, (), ())
VEKVOICE_LOGGED(PauseEngine, (VoiceValue a), (a))
VEKVOICE_LOGGED(ResumeEngine, (), ())
VEKVOICE_LOGGED(ToggleEngineState, (VoiceValue a), (a))
VEKVOICE_LOGGED(EnableGlobalWords, (VoiceValue on), (on))
VEKVOICE_LOGGED(EnableControlWords, (VoiceValue on), (on))
VEKVOICE_LOGGED(ShowUserPreferences, (), ())
VEKVOICE_LOGGED(GetAutoclearTimer, (), ())
VEKVOICE_LOGGED(ComputeStatistics, (VoiceValue a, VoiceValue b, VoiceValue c, VoiceValue d), (a, b, c, d))
VEKVOICE_LOGGED(DumpAudioBuffer, (VoiceValue a), (a))
VEKVOICE_LOGGED(SaveLastResult, (VoiceValue a), (a))
VEKVOICE_LOGGED(SetGlobalWords, (VoiceValue a, VoiceValue b, VoiceValue c, VoiceValue d), (a, b, c, d))
VEKVOICE_LOGGED(SetControlWords, (VoiceValue a, VoiceValue b, VoiceValue c, VoiceValue d), (a, b, c, d))
VEKVOICE_LOGGED(SetGlobalFocusWord, (VoiceValue a), (a))
VEKVOICE_LOGGED(DeleteResult, (VoiceValue result), (result))
VEKVOICE_LOGGED(SetRuntimeLogger, (VoiceValue logger), (logger))
VEKVOICE_LOGGED(LogComment, (VoiceValue text), (text))
#undef VEKVOICE_LOGGED

// --- Operations that act ---------------------------------------------------------------

STANDIN_EXPORT int VEKVOICE_Uninitialize()
{
    Call{"Uninitialize"}();
    TheEngine().Stop();
    return kStatusOk;
}

STANDIN_EXPORT int VEKVOICE_SetParameter(VoiceValue name, VoiceValue value)
{
    AppendCall("SetParameter " + TextOf(AsText(name)) + " " + TextOf(AsText(value)));
    return TheEngine().SetParameter(AsText(name), AsText(value));
}

STANDIN_EXPORT int VEKVOICE_SetParameter2(VoiceValue name, VoiceValue value, VoiceValue flag)
{
    AppendCall("SetParameter2 " + TextOf(AsText(name)) + " " + TextOf(AsText(value)) + " " + std::to_string(flag));
    return TheEngine().SetParameter(AsText(name), AsText(value));
}

// (name, buffer, size in characters)
STANDIN_EXPORT int VEKVOICE_GetParameter(VoiceValue name, VoiceValue buffer, VoiceValue size)
{
    AppendCall("GetParameter " + TextOf(AsText(name)) + " " + std::to_string(size));
    return TheEngine().GetParameter(AsText(name), reinterpret_cast<wchar_t*>(buffer), size);
}

// (prompt, play mode, queue flag, result buffer, kind, value): into the background.
STANDIN_EXPORT int VEKVOICE_PromptOut(VoiceValue prompt, VoiceValue mode, VoiceValue queue, VoiceValue result,
    uint8_t kind, VoiceValue value)
{
    AppendCall("PromptOut " + TextOf(AsText(prompt)) + " " + std::to_string(mode) + " " + std::to_string(queue) + " "
        + std::to_string(kind) + " " + std::to_string(value));
    return TheEngine().PromptOut(AsText(prompt), (mode & kVoicePromptForeground) != 0,
        reinterpret_cast<wchar_t*>(result), kVoicePromptResultChars, nullptr);
}

// (prompt, play mode, queue flag, result buffer, its size in characters,
// kind, value, output file or null)
STANDIN_EXPORT int VEKVOICE_PromptOutEx(VoiceValue prompt, VoiceValue mode, VoiceValue queue, VoiceValue result,
    VoiceValue resultChars, VoiceValue kind, uint8_t value, VoiceValue outputFile)
{
    AppendCall("PromptOutEx " + TextOf(AsText(prompt)) + " " + std::to_string(mode) + " " + std::to_string(queue)
        + " " + std::to_string(resultChars) + " " + std::to_string(kind) + " " + std::to_string(value) + " "
        + TextOf(AsText(outputFile)));
    return TheEngine().PromptOut(AsText(prompt), (mode & kVoicePromptForeground) != 0,
        reinterpret_cast<wchar_t*>(result), resultChars, AsText(outputFile));
}

STANDIN_EXPORT int VEKVOICE_SayAgain()
{
    Call{"SayAgain"}();
    return TheEngine().SayAgain();
}

STANDIN_EXPORT int VEKVOICE_RemoveFocus()
{
    Call{"RemoveFocus"}();
    TheEngine().ClearFocus();
    return kStatusOk;
}

STANDIN_EXPORT int VEKVOICE_RemoveFocusXY(VoiceValue x, VoiceValue y)
{
    Call{"RemoveFocusXY"}(x, y);
    TheEngine().Unregister(x, y);
    return kStatusOk;
}

STANDIN_EXPORT int VEKVOICE_EnableSpeechIn(VoiceValue on)
{
    Call{"EnableSpeechIn"}(on);
    return TheEngine().EnableSpeechIn(IsOn(on));
}

STANDIN_EXPORT int VEKVOICE_EnableSpeechOut(VoiceValue on)
{
    Call{"EnableSpeechOut"}(on);
    return TheEngine().EnableSpeechOut(IsOn(on));
}

STANDIN_EXPORT int VEKVOICE_RemoveVoiceObject(VoiceValue x, VoiceValue y)
{
    Call{"RemoveVoiceObject"}(x, y);
    TheEngine().Unregister(x, y);
    return kStatusOk;
}

STANDIN_EXPORT int VEKVOICE_DeleteEvent(VoiceValue event)
{
    AppendCall("DeleteEvent");
    delete reinterpret_cast<VoiceEvent*>(event);
    return kStatusOk;
}

STANDIN_EXPORT int VEKVOICE_AddTTSStyle(VoiceValue id, VoiceValue text)
{
    AppendCall("AddTTSStyle " + TextOf(AsText(id)) + " " + TextOf(AsText(text)));
    return TheEngine().AddStyle(AsText(id), AsText(text));
}

STANDIN_EXPORT int VEKVOICE_ResetTTSStyles()
{
    Call{"ResetTTSStyles"}();
    TheEngine().ResetStyles();
    return kStatusOk;
}

// (global list flag, out count, text, buffer, size in characters): the
// text's phonemes, one transcription.
STANDIN_EXPORT int VEKVOICE_GetTranscriptions(VoiceValue global, VoiceValue count, VoiceValue text,
    VoiceValue buffer, VoiceValue size)
{
    AppendCall("GetTranscriptions " + std::to_string(global) + " " + TextOf(AsText(text)));
    return TheEngine().Transcribe(AsText(text), reinterpret_cast<wchar_t*>(buffer), size, reinterpret_cast<int*>(count));
}

// --- Exports outside the interface ---------------------------------------------------------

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

STANDIN_EXPORT VoiceText VEKVOICE_GetErrorMessage(VoiceValue code)
{
    switch (code) {
    case kStatusOk:
        return L"no error";
    case kStatusNoFile:
        return L"file not found";
    case kStatusInvalid:
        return L"invalid name or value";
    case kVoiceMissingFunction:
        return L"function not available";
    case kStatusEngineError:
        return L"the engine cannot speak";
    default:
        return L"stand-in engine error";
    }
}

STANDIN_EXPORT int VEKVOICE_GetEngineType()
{
    return kEngineTag;
}

STANDIN_EXPORT IVoiceWordList* VEKVOICE_GetWordList(VoiceText name, VoiceValue kind)
{
    AppendCall("GetWordList " + TextOf(name) + " " + std::to_string(kind));
    return TheEngine().GetWordList(name, kind);
}

STANDIN_EXPORT int VEKVOICE_DefineVoiceObject(VoiceValue a, VoiceValue b, VoiceValue c, VoiceValue d)
{
    return Call{"DefineVoiceObject"}(a, b, c, d);
}

// The runtime's initialisation: the window, then three folders and a value.
STANDIN_EXPORT int VEKVOICE_InitializeN(VoiceValue window, VoiceValue working, VoiceValue models, VoiceValue zero,
    VoiceValue voices)
{
    AppendCall("InitializeN " + TextOf(AsText(working)) + " " + TextOf(AsText(models)) + " " + std::to_string(zero)
        + " " + TextOf(AsText(voices)));
    TheEngine().Start(static_cast<uintptr_t>(window));
    return kStatusOk;
}

STANDIN_EXPORT int VEKVOICE_AddNonBlockingVoiceObject(VoiceValue zero, VoiceValue x, VoiceValue y, VoiceValue kind,
    VoiceText text, VoiceValue wordCount, VoiceWords)
{
    AppendCall("AddNonBlockingVoiceObject " + std::to_string(zero) + " " + std::to_string(x) + " " + std::to_string(y)
        + " " + std::to_string(kind) + " " + TextOf(text) + " " + std::to_string(wordCount));
    return kStatusOk;
}

STANDIN_EXPORT int VEKVOICE_AddBlockingVoiceObject(VoiceValue inputClass, VoiceValue x, VoiceValue y, VoiceValue kind,
    VoiceText text, VoiceValue wordCount, VoiceWords, VoiceValue first, VoiceValue second, VoiceValue flag,
    VoiceValue value, VoiceText fieldWords)
{
    AppendCall("AddBlockingVoiceObject " + std::to_string(inputClass) + " " + std::to_string(x) + " "
        + std::to_string(y) + " " + std::to_string(kind) + " " + TextOf(text) + " " + std::to_string(wordCount) + " "
        + std::to_string(first) + " " + std::to_string(second) + " " + std::to_string(flag) + " "
        + std::to_string(value) + " " + TextOf(fieldWords));
    TheEngine().RegisterBlocking(x, y);
    return kStatusOk;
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
