// The simulated terminal's voice engine ("VekVoice.dll") through the voice
// wrapper, in this process: prompts are synthesised and played on the sound
// device (the null device and its played-audio sink, on the manual clock).
#include "shell/CVekVoice.h"

#include "platform/Audio.h"
#include "platform/Clock.h"
#include "platform/tests/TemporaryTerminalRoot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

class VoiceStandIn : public VekTest::TemporaryTerminalRoot {
protected:
    void SetUp() override
    {
        TemporaryTerminalRoot::SetUp();
        Platform::UseManualClock(1000);
        Platform::SetAudioDevice("null");
        (void)Platform::TakePlayedAudio();
        m_voice = CVekVoice::Create(L"VekVoice.dll");
        ASSERT_NE(m_voice, nullptr);
    }

    void TearDown() override
    {
        if (m_voice)
            (void)m_voice->Uninitialize(); // ends the speaker while the clock is still manual
        m_voice.reset();
        Platform::SetAudioDevice("");
        Platform::UseRealClock();
        TemporaryTerminalRoot::TearDown();
    }

    // Speaks a prompt in the foreground, moving the clock on until it has
    // played; its status, and the milliseconds of sound that played.
    std::pair<int, uint64_t> Speak(const wchar_t* prompt, const wchar_t* outputFile = nullptr)
    {
        std::atomic<bool> done = false;
        int status = -1;
        wchar_t result[kVoicePromptResultChars] = {};
        std::thread speaker([&] {
            status = m_voice->PromptOutEx(reinterpret_cast<VoiceValue>(prompt), kVoicePromptForeground, 0,
                reinterpret_cast<VoiceValue>(result), kVoicePromptResultChars, 0, 1,
                reinterpret_cast<VoiceValue>(outputFile));
            done = true;
        });
        // The clock moves until the prompt has played, however long the
        // engine takes to synthesise it: a speaker that has not begun to
        // play when the clock stops would wait for ever.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        bool late = false;
        while (!done) {
            Platform::AdvanceClock(10);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (!late && std::chrono::steady_clock::now() > deadline) {
                late = true;
                ADD_FAILURE() << "the prompt took over 120 s to play";
            }
        }
        speaker.join();
        const Platform::PlayedAudio played = Platform::TakePlayedAudio();
        if (status == 0 && outputFile == nullptr) {
            EXPECT_EQ(std::wstring(result), prompt);
        }
        if (played.Bytes.empty())
            return {status, 0};
        EXPECT_EQ(played.Format.BitsPerSample, 16);
        int peak = 0;
        for (size_t i = 0; i + 1 < played.Bytes.size(); i += 2)
            peak = std::max(peak, std::abs(static_cast<int16_t>(played.Bytes[i] | played.Bytes[i + 1] << 8)));
        EXPECT_GT(peak, 1000) << "the prompt played silence";
        return {status, played.Bytes.size() * 1000 / played.Format.AvgBytesPerSec};
    }

    std::shared_ptr<CVekVoice> m_voice;
};

TEST_F(VoiceStandIn, PromptsPlayAsSpeechWhoseLengthFollowsTheSpeed)
{
    const auto [status, normalMs] = Speak(L"please scan the next pallet");
    EXPECT_EQ(status, 0);
    EXPECT_GT(normalMs, 800u);
    EXPECT_LT(normalMs, 6000u);

    EXPECT_EQ(m_voice->SetParameter2(reinterpret_cast<VoiceValue>(L"Speed"), reinterpret_cast<VoiceValue>(L"90"), 1),
        0);
    const auto [slowStatus, slowMs] = Speak(L"please scan the next pallet");
    EXPECT_EQ(slowStatus, 0);
    EXPECT_GT(slowMs, normalMs * 3 / 2) << "a slower voice takes longer";

    // Speech output off: the prompt is taken and nothing sounds.
    EXPECT_EQ(m_voice->EnableSpeechOut(0), 0);
    EXPECT_EQ(Speak(L"quiet").second, 0u);
}

TEST_F(VoiceStandIn, APromptWithAnOutputFileIsWrittenThereAndAWaveFilePromptPlaysTheFile)
{
    MakeFolder("My Documents");
    const auto [status, playedMs] = Speak(L"hello", L"\\My Documents\\hello.wav");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(playedMs, 0u);
    const std::string wave = ReadHost("My Documents/hello.wav");
    ASSERT_GT(wave.size(), 44u + 8000);
    EXPECT_EQ(wave.substr(0, 4), "RIFF");
    EXPECT_EQ(wave.substr(36, 4), "data");

    // The file as a prompt plays its samples; a missing one fails.
    const auto [fileStatus, fileMs] = Speak(L"\\My Documents\\hello.wav");
    EXPECT_EQ(fileStatus, 0);
    EXPECT_GT(fileMs, 100u);
    EXPECT_EQ(Speak(L"\\My Documents\\none.wav").first, 2);
}

TEST_F(VoiceStandIn, ParametersRoundTripAndUnknownNamesAreRefused)
{
    const auto value = [](const wchar_t* text) { return reinterpret_cast<VoiceValue>(text); };
    wchar_t buffer[512] = {};
    EXPECT_EQ(m_voice->SetParameter2(value(L"User_Name"), value(L"Ann"), 1), 0);
    EXPECT_EQ(m_voice->GetParameter(value(L"user_name"), reinterpret_cast<VoiceValue>(buffer), 512), 0);
    EXPECT_EQ(std::wstring(buffer), L"Ann");
    EXPECT_EQ(m_voice->SetParameter(value(L"NoSuchThing"), value(L"1")), 8);
    EXPECT_EQ(m_voice->GetParameter(value(L"NoSuchThing"), reinterpret_cast<VoiceValue>(buffer), 512), 8);

    // One transcription of a word: its phonemes.
    int count = 0;
    EXPECT_EQ(m_voice->GetTranscriptions(0, reinterpret_cast<VoiceValue>(&count), value(L"hello"),
                  reinterpret_cast<VoiceValue>(buffer), 512),
        0);
    EXPECT_EQ(count, 1);
    EXPECT_GT(std::wstring(buffer).size(), 2u);
}

} // namespace
