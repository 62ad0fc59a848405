// The runtime's sounds on the null device and the manual clock: what played
// is read back from the device's sink.
#include "shell/RuntimeSound.h"

#include "platform/Audio.h"
#include "platform/Clock.h"
#include "platform/tests/TemporaryTerminalRoot.h"
#include "platform/tests/WaveBytes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace {

class RuntimeSoundTest : public VekTest::TemporaryTerminalRoot {
protected:
    void SetUp() override
    {
        TemporaryTerminalRoot::SetUp();
        // The clock starts at 5000 ms and moves only by AdvanceClock, so audio plays only as far
        // as the test advances it.
        Platform::UseManualClock(5000);
        Platform::SetAudioDevice("null");
        (void)Platform::TakePlayedAudio();
        MakeFile("My Documents/tone.wav", VekTest::Pcm8Wave(8000, std::string(800, '\x90'))); // 100 ms
        // A RIFF header of size 4 with WAVE and no chunks after it, which must be refused as a
        // playable wave.
        MakeFile("My Documents/bad.wav", "RIFF" + VekTest::LittleEndian(4, 4) + "WAVE");
    }
    void TearDown() override
    {
        // Stops any sound while the clock is still manual.
        StopRuntimeSound();
        Platform::UseRealClock();
        Platform::SetAudioDevice("");
        TemporaryTerminalRoot::TearDown();
    }

    // Moves the clock on in small steps until done() or a generous bound of
    // real time; the bytes played meanwhile are added to played.
    template <typename Done>
    bool AdvanceUntil(Done done, size_t& played)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            // Each step moves 10 ms and drains the sink, so played is the running total.
            Platform::AdvanceClock(10);
            played += Platform::TakePlayedAudio().Bytes.size();
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
};

TEST_F(RuntimeSoundTest, FilesThatAreNoPlayableWavesAreRefused)
{
    EXPECT_FALSE(PlayRuntimeSound(L"\\My Documents\\missing.wav"));
    EXPECT_FALSE(PlayRuntimeSound(L"\\My Documents\\bad.wav", RuntimeSoundMode::Wait));
    EXPECT_FALSE(PlayRuntimeSound(L"\\My Documents\\bad.wav", RuntimeSoundMode::Loop));
    EXPECT_FALSE(IsRuntimeSoundPlaying());
}

TEST_F(RuntimeSoundTest, ABackgroundSoundPlaysOnceAndEnds)
{
    ASSERT_TRUE(PlayRuntimeSound(L"\\My Documents\\tone.wav"));
    EXPECT_TRUE(IsRuntimeSoundPlaying());
    size_t played = 0;
    ASSERT_TRUE(AdvanceUntil([] { return !IsRuntimeSoundPlaying(); }, played));
    // After the sound ends, 200 ms more of clock must add no bytes: the total stays at exactly one
    // play of 800.
    for (int step = 0; step < 20; ++step)
        Platform::AdvanceClock(10);
    played += Platform::TakePlayedAudio().Bytes.size();
    EXPECT_EQ(played, 800u);
}

TEST_F(RuntimeSoundTest, AWaitingCallReturnsOnceTheSoundHasPlayed)
{
    std::atomic<bool> returned{false};
    std::atomic<bool> result{false};
    std::thread caller([&] {
        result = PlayRuntimeSound(L"\\My Documents\\tone.wav", RuntimeSoundMode::Wait);
        returned = true;
    });
    size_t played = 0;
    const bool ended = AdvanceUntil([&] { return returned.load(); }, played);
    // If the caller never returned, stopping releases it so join does not hang.
    if (!ended)
        StopRuntimeSound(); // lets the caller go
    caller.join();
    ASSERT_TRUE(ended);
    EXPECT_TRUE(result.load());
    // Bytes played after the caller returned still count toward the single play of 800.
    EXPECT_EQ(played + Platform::TakePlayedAudio().Bytes.size(), 800u);
}

TEST_F(RuntimeSoundTest, ALoopingSoundPlaysAgainUntilStopped)
{
    ASSERT_TRUE(PlayRuntimeSound(L"\\My Documents\\tone.wav", RuntimeSoundMode::Loop));
    size_t played = 0;
    // Three full plays (2400 bytes) show that the sound restarted at least twice.
    ASSERT_TRUE(AdvanceUntil([&] { return played >= 3 * 800; }, played)) << played;
    EXPECT_TRUE(IsRuntimeSoundPlaying());
    StopRuntimeSound();
    EXPECT_FALSE(IsRuntimeSoundPlaying());
    (void)Platform::TakePlayedAudio();
    // After the stop and a drain, 300 ms of clock must produce no audio.
    for (int step = 0; step < 30; ++step)
        Platform::AdvanceClock(10);
    EXPECT_TRUE(Platform::TakePlayedAudio().Bytes.empty());
}

TEST_F(RuntimeSoundTest, StoppingEndsAWaitingCall)
{
    std::atomic<bool> returned{false};
    std::thread caller([&] {
        (void)PlayRuntimeSound(L"\\My Documents\\tone.wav", RuntimeSoundMode::Wait);
        returned = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Waits in real time until the sound starts or the call ends, so the stop below meets a call
    // already under way.
    while (!IsRuntimeSoundPlaying() && !returned && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    StopRuntimeSound();
    caller.join(); // returns without the clock moving
    EXPECT_TRUE(returned.load());
}

} // namespace
