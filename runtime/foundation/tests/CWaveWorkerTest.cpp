/*
 * Drives CWaveWorker through recording, playback, pausing and looping against the platform's
 * manual clock and its null or file audio device. Each test moves the clock forward so the
 * worker's threads pass buffers along, then collects the messages the worker posts to an owner
 * window. The WaveWorker fixture pins the clock, selects the null device, registers that window
 * and creates the "My Documents" folder; TearDown drains the queue and undoes each step. WAV files
 * are built by hand with Le32, FormatRecord and CanonicalWave, so the exact header the worker
 * writes can be checked, and reading can be tried on files laid out in several ways. Free
 * functions such as WaveFileOpen, WaveFileRead and ComputeWaveLevel exercise the worker's file and
 * level steps directly, and a Watchdog bounds every wait in real time.
 */
#include "foundation/CWaveWorker.h"
#include "foundation/WaveFile.h"
#include "platform/Audio.h"
#include "platform/Clock.h"
#include "platform/MessageQueue.h"
#include "platform/tests/TemporaryTerminalRoot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Platform::WaveFormat;

// Cancels waits that would otherwise hang a broken test: a guard against
// failure, never a way to let time pass.
class Watchdog {
public:
    // The thread waits up to 20 s of real time for the destructor's flag. Only if that time runs
    // out does it cancel the token, which makes GetMessage in WaitForOwner and the loop in
    // AdvanceUntil give up.
    Watchdog()
        : m_thread([this] {
            std::unique_lock lock(m_lock);
            if (!m_done.wait_for(lock, std::chrono::seconds(20), [this] { return m_finished; }))
                m_token.Cancel();
        })
    {
    }
    ~Watchdog()
    {
        {
            // The flag is set under the lock, so the wait's predicate cannot miss it between its
            // check and its sleep.
            std::lock_guard guard(m_lock);
            m_finished = true;
        }
        m_done.notify_all();
        m_thread.join();
    }
    const Platform::CancelToken* Token() const { return &m_token; }

private:
    Platform::CancelToken m_token;
    std::mutex m_lock;
    std::condition_variable m_done;
    bool m_finished = false;
    // m_thread is declared last, so it starts only after the token, mutex, condition variable and
    // flag it uses are all constructed.
    std::thread m_thread;
};

// The owner window's handler ignores everything; the tests read the owner's messages from the
// queue instead.
class NoHandler : public Platform::MessageHandler {
public:
    intptr_t HandleMessage(const Platform::Message&) override { return 0; }
};

// Four bytes, least significant first, the way RIFF stores its sizes and counts.
std::string Le32(uint32_t value)
{
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>(value >> (8 * i));
    return bytes;
}

// Encodes the whole record, then keeps only its first bytes. Passing 16 gives the short form, and
// smaller counts give truncated format chunks.
std::string FormatRecord(const WaveFormat& format, size_t bytes = WaveFormat::kRecordBytes)
{
    uint8_t record[WaveFormat::kRecordBytes];
    Platform::EncodeWaveFormat(format, record);
    return std::string(reinterpret_cast<const char*>(record), bytes);
}

// A WAV file as other programs write it: a 16-byte "fmt " chunk.
std::string CanonicalWave(const WaveFormat& format, const std::string& samples)
{
    // The 36 is the RIFF body before the samples: "WAVE" (4), the fmt chunk head and record (8 +
    // 16), and the data head (8).
    return "RIFF" + Le32(36 + static_cast<uint32_t>(samples.size())) + "WAVEfmt " + Le32(16)
        + FormatRecord(format, 16) + "data" + Le32(static_cast<uint32_t>(samples.size())) + samples;
}

// Little-endian 16-bit samples 0, 7, 14, ... (wrapping).
std::string Ramp16(size_t count)
{
    std::string bytes;
    for (size_t i = 0; i < count; ++i) {
        // i × 7 is cut to 16 bits, so neighbouring samples always differ. Any byte that is
        // dropped, repeated or shifted then shows up in a comparison.
        const auto value = static_cast<uint16_t>(i * 7);
        bytes += static_cast<char>(value & 0xFF);
        bytes += static_cast<char>(value >> 8);
    }
    return bytes;
}

class WaveWorker : public VekTest::TemporaryTerminalRoot {
protected:
    void SetUp() override
    {
        TemporaryTerminalRoot::SetUp();
        // With the manual clock, the worker's time moves only when a test calls AdvanceClock.
        Platform::UseManualClock(100000);
        Platform::SetAudioDevice("null");
        (void)Platform::TakePlayedAudio();
        m_owner = Platform::RegisterWindow(m_handler);
        MakeFolder("My Documents");
    }

    void TearDown() override
    {
        Platform::Message message;
        // The queue is drained before the window is unregistered, so no message from this test
        // reaches the next one.
        while (Platform::PeekMessage(message, Platform::PeekMode::Remove)) {
        }
        (void)Platform::UnregisterWindow(m_owner);
        Platform::SetAudioDevice("");
        Platform::UseRealClock();
        TemporaryTerminalRoot::TearDown();
    }

    // The next message posted to the owner window whose number is one of
    // numbers; the others are passed over.
    Platform::Message WaitForOwner(std::initializer_list<uint32_t> numbers)
    {
        // GetMessage blocks until a message arrives or the watchdog cancels. Every message passed
        // over is consumed and lost, including owner messages with other numbers.
        Watchdog watchdog;
        Platform::Message message;
        for (;;) {
            if (!Platform::GetMessage(message, watchdog.Token())) {
                ADD_FAILURE() << "no owner message arrived";
                // Returns an empty message after recording the failure, so the calling test can go
                // on and report the rest.
                return {};
            }
            if (message.Target == m_owner
                && std::find(numbers.begin(), numbers.end(), message.Number) != numbers.end())
                return message;
        }
    }

    // Every owner message already posted.
    std::vector<Platform::Message> OwnerMessages()
    {
        std::vector<Platform::Message> messages;
        Platform::Message message;
        // Messages for other windows are removed too, so the queue is empty afterwards.
        while (Platform::PeekMessage(message, Platform::PeekMode::Remove)) {
            if (message.Target == m_owner)
                messages.push_back(message);
        }
        return messages;
    }

    // Advances the clock step by step until the owner hears that playback
    // ended. The worker queues its buffers on its own time, so a step may find
    // nothing to play; the clock simply moves on (idle time plays nothing).
    void PlayToTheEnd(uint32_t stepMs)
    {
        // Each step drains the whole queue, which discards level messages; only the playback-ended
        // message stops the loop.
        AdvanceUntil(stepMs, [this] {
            Platform::Message message;
            while (Platform::PeekMessage(message, Platform::PeekMode::Remove)) {
                if (message.Target == m_owner && message.Number == CWaveWorker::kPlaybackEndedMessage)
                    return true;
            }
            return false;
        });
    }

    template <typename Done>
    void AdvanceUntil(uint32_t stepMs, Done done)
    {
        Watchdog watchdog;
        // Bounded by the watchdog's 20 s of real time, however small the clock step.
        while (!watchdog.Token()->IsCancelled()) {
            Platform::AdvanceClock(stepMs);
            if (done())
                return;
            // Yielding gives the worker's threads a chance to act on the new time before the next
            // step.
            std::this_thread::yield();
        }
        ADD_FAILURE() << "the awaited event never came";
    }

    NoHandler m_handler;
    Platform::WindowHandle m_owner = Platform::WindowHandle::None;
};

// --- Recording and playback ------------------------------------------------------

TEST_F(WaveWorker, RecordsOneSecondFromTheFileDeviceIntoAWaveWithTheExactHeader)
{
    // 12000 samples of 2 bytes each make 24000 bytes, more than the one second that gets recorded.
    const std::string source = Ramp16(12000); // 1.5 s at 8000 Hz
    const auto sourcePath = MakeFile("source.wav", CanonicalWave(WaveFormat::Pcm(8000, 16), source));
    Platform::SetAudioDevice("file:" + sourcePath.string());

    CWaveWorker worker(m_owner);
    // With true, the recording takes 2 bytes a sample, which is 16 bytes per ms at 8000 Hz.
    ASSERT_TRUE(worker.StartRecording(L"\\My Documents\\rec.wav", 8000, true));
    EXPECT_EQ(worker.GetState(), CWaveWorker::kStateRecording);
    // Buffers of 512 blocks (1024 bytes, 64 ms): 15 whole ones, then 40 ms
    // of a 16th that Stop hands back and the file keeps.
    for (int buffer = 0; buffer < 15; ++buffer) {
        Platform::AdvanceClock(64);
        // Each 64 ms step completes one buffer, and the worker reports its level to the owner.
        const Platform::Message level = WaitForOwner({CWaveWorker::kLevelMessage});
        EXPECT_LE(level.WParam, 100u);
    }
    // 40 ms × 16 bytes is 640 bytes. Added to 15 × 1024 = 15360, that makes exactly 16000 bytes,
    // one second.
    Platform::AdvanceClock(40);
    ASSERT_TRUE(worker.Stop());
    EXPECT_EQ(worker.GetState(), CWaveWorker::kStateIdle);

    const std::string file = ReadHost("My Documents/rec.wav");
    // The 46-byte header is 12 bytes of RIFF head, 8 + 18 for the fmt chunk and 8 for the data
    // head. The worker writes an 18-byte format, not CanonicalWave's 16.
    ASSERT_EQ(file.size(), 46u + 16000u);
    // The RIFF size counts everything after its own 8 bytes, which is 16000 + 38.
    const std::string header = "RIFF" + Le32(16000 + 38) + "WAVE" + "fmt " + Le32(18)
        + std::string("\x01\x00\x01\x00\x40\x1F\x00\x00\x80\x3E\x00\x00\x02\x00\x10\x00\x00\x00", 18)
        + "data" + Le32(16000);
    EXPECT_EQ(file.substr(0, 46), header);
    EXPECT_TRUE(file.compare(46, 16000, source, 0, 16000) == 0) << "the samples of the source";

    // And back: the device plays exactly what was recorded.
    (void)Platform::TakePlayedAudio();
    // Clearing the played audio first means only the playback's bytes are compared below.
    ASSERT_TRUE(worker.StartPlayback(L"\\My Documents\\rec.wav"));
    // 32 ms steps match 512-byte playback buffers at 16000 bytes a second.
    PlayToTheEnd(32);
    const Platform::PlayedAudio played = Platform::TakePlayedAudio();
    EXPECT_EQ(std::string(played.Bytes.begin(), played.Bytes.end()), source.substr(0, 16000));
    EXPECT_EQ(played.Format, WaveFormat::Pcm(8000, 16));
}

TEST_F(WaveWorker, PlaysARecordingBackWholeAndPostsTheEndMessage)
{
    // 8000 samples are 16000 bytes.
    const std::string samples = Ramp16(8000); // 16000 bytes: 31 buffers of 512 and one of 128
    MakeFile("My Documents/play.wav", CanonicalWave(WaveFormat::Pcm(8000, 16), samples));

    CWaveWorker worker(m_owner);
    worker.SetVolumePercent(50);
    ASSERT_TRUE(worker.StartPlayback(L"\\My Documents\\play.wav"));
    EXPECT_EQ(worker.GetWaveFormat(), WaveFormat::Pcm(8000, 16));
    PlayToTheEnd(32); // 512 bytes at 16000 bytes a second
    EXPECT_EQ(worker.GetState(), CWaveWorker::kStatePlaybackEnded);

    const Platform::PlayedAudio played = Platform::TakePlayedAudio();
    EXPECT_EQ(std::string(played.Bytes.begin(), played.Bytes.end()), samples);
    // 50 × 655.35 is 32767.5, which is kept as 32767. It is placed in both the low and high 16
    // bits.
    EXPECT_EQ(played.Volume, 32767u | 32767u << 16); // 50 x 655.35 on both channels
    // Stop after playback has ended still succeeds and returns the worker to idle.
    EXPECT_TRUE(worker.Stop());
    EXPECT_EQ(worker.GetState(), CWaveWorker::kStateIdle);
}

TEST_F(WaveWorker, AFileShorterThanOneBufferPlaysOnceAndEnds)
{
    // 100 bytes, less than one 512-byte buffer, so the end must be reached on a partial buffer.
    const std::string samples = Ramp16(50);
    MakeFile("My Documents/short.wav", CanonicalWave(WaveFormat::Pcm(8000, 16), samples));
    CWaveWorker worker(m_owner);
    ASSERT_TRUE(worker.StartPlayback(L"\\My Documents\\short.wav"));
    PlayToTheEnd(32);
    const Platform::PlayedAudio played = Platform::TakePlayedAudio();
    EXPECT_EQ(std::string(played.Bytes.begin(), played.Bytes.end()), samples);
}

TEST_F(WaveWorker, APausedPlaybackResumesWhereItStoppedAndPlaysEveryByteOnce)
{
    // 1024 samples are 2048 bytes, four buffers of 512.
    const std::string samples = Ramp16(1024); // four buffers
    MakeFile("My Documents/four.wav", CanonicalWave(WaveFormat::Pcm(8000, 16), samples));
    CWaveWorker worker(m_owner);
    ASSERT_TRUE(worker.StartPlayback(L"\\My Documents\\four.wav"));
    Platform::AdvanceClock(32);
    (void)WaitForOwner({CWaveWorker::kLevelMessage});
    // Pausing after the first buffer has played. The worker has already queued more, which play
    // out below.
    ASSERT_TRUE(worker.Pause());
    EXPECT_EQ(worker.GetState(), CWaveWorker::kStatePaused);
    // What was queued before the pause still plays out: buffers 2 and 3.
    for (int buffer = 0; buffer < 2; ++buffer) {
        Platform::AdvanceClock(32);
        (void)WaitForOwner({CWaveWorker::kLevelMessage});
    }
    // Three buffers of 512 have played: 1536 bytes.
    EXPECT_EQ(Platform::TakePlayedAudio().Bytes.size(), 1536u);

    // StartPlayback on the paused file resumes instead of restarting, so only bytes 1536 onward,
    // 512 of them, play after this.
    ASSERT_TRUE(worker.StartPlayback(L"\\My Documents\\four.wav")); // resumes
    PlayToTheEnd(32);
    const Platform::PlayedAudio rest = Platform::TakePlayedAudio();
    EXPECT_EQ(std::string(rest.Bytes.begin(), rest.Bytes.end()), samples.substr(1536));
}

TEST_F(WaveWorker, ALoopingPlaybackStartsAgainUntilStopped)
{
    const std::string samples = Ramp16(50); // 100 bytes, 6.25 ms
    MakeFile("My Documents/loop.wav", CanonicalWave(WaveFormat::Pcm(8000, 16), samples));
    CWaveWorker worker(m_owner);
    worker.SetLoop(true);
    ASSERT_TRUE(worker.StartPlayback(L"\\My Documents\\loop.wav"));
    std::string heard;
    // Each step's audio is collected until four passes of the file (400 bytes) have been heard.
    AdvanceUntil(32, [&] {
        const Platform::PlayedAudio played = Platform::TakePlayedAudio();
        heard.append(played.Bytes.begin(), played.Bytes.end());
        return heard.size() >= 4 * samples.size();
    });
    ASSERT_TRUE(worker.Stop());
    (void)WaitForOwner({CWaveWorker::kPlaybackEndedMessage});
    EXPECT_EQ(worker.GetState(), CWaveWorker::kStateIdle);

    // The file over and over; Stop may cut the last pass short.
    const Platform::PlayedAudio played = Platform::TakePlayedAudio();
    heard.append(played.Bytes.begin(), played.Bytes.end());
    ASSERT_GE(heard.size(), 4 * samples.size());
    // Each 100-byte slice is compared with the file. substr clips the expected slice to the bytes
    // left, so a short last pass is compared only as far as it goes.
    for (size_t at = 0; at < heard.size(); at += samples.size())
        EXPECT_EQ(heard.substr(at, samples.size()), samples.substr(0, heard.size() - at)) << at;
}

TEST_F(WaveWorker, StopThatTimesOutReportsFalseAndLeavesTheState)
{
    CWaveWorker worker(m_owner);
    ASSERT_TRUE(worker.StartRecording(L"\\My Documents\\held.wav", 8000, true));
    // 10 ms × 16 bytes is 160 bytes.
    Platform::AdvanceClock(10); // 160 bytes in the first buffer

    // With the wave mutex held here, the recording thread cannot write its
    // last buffer and so cannot end.
    worker.GetWaveMutex().Enter();
    // Stop runs on another thread because it blocks. The loop keeps the clock moving until Stop
    // returns, so any wait Stop measures on that clock runs out.
    auto stopped = std::async(std::launch::async, [&] { return worker.Stop(); });
    while (stopped.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
        Platform::AdvanceClock(100);
        std::this_thread::yield();
    }
    EXPECT_FALSE(stopped.get());
    // A Stop that times out leaves the state at Recording. Once the mutex is released, a second
    // Stop succeeds.
    EXPECT_EQ(worker.GetState(), CWaveWorker::kStateRecording);
    worker.GetWaveMutex().Leave();

    EXPECT_TRUE(worker.Stop());
    EXPECT_EQ(worker.GetState(), CWaveWorker::kStateIdle);
    // The file is whole: its data size says what it holds, at least the
    // 160 bytes captured before Stop (the clock moved on while it waited).
    const std::string file = ReadHost("My Documents/held.wav");
    ASSERT_GE(file.size(), 46u + 160u);
    // Bytes 42 to 45 hold the data size. It must equal what follows the 46-byte header, however
    // much was captured while Stop waited.
    EXPECT_EQ(file.substr(42, 4), Le32(static_cast<uint32_t>(file.size() - 46)));
}

TEST_F(WaveWorker, StartsThatCannotWorkReturnFalse)
{
    CWaveWorker worker(m_owner);
    // Stop on an idle worker counts as success.
    EXPECT_TRUE(worker.Stop()); // idle
    EXPECT_FALSE(worker.StartPlayback(L""));
    EXPECT_FALSE(worker.StartPlayback(L"\\My Documents\\missing.wav"));
    MakeFile("My Documents/text.wav", "not a wave file at all");
    EXPECT_FALSE(worker.StartPlayback(L"\\My Documents\\text.wav"));
    EXPECT_FALSE(worker.StartRecording(L"\\No Such Folder\\rec.wav", 8000, true));
    // A sample rate of 0 is refused.
    EXPECT_FALSE(worker.StartRecording(L"\\My Documents\\rate.wav", 0, true));
    EXPECT_FALSE(worker.Pause());
    EXPECT_EQ(worker.GetState(), CWaveWorker::kStateIdle);

    // An unknown device name makes the device open fail after the file has already been created.
    Platform::SetAudioDevice("no-such-device");
    EXPECT_FALSE(worker.StartRecording(L"\\My Documents\\rec.wav", 8000, true));
    EXPECT_EQ(worker.GetState(), CWaveWorker::kStateIdle);
    // The file made before the device failed is closed, with its sizes.
    EXPECT_EQ(ReadHost("My Documents/rec.wav").substr(38, 8), "data" + Le32(0));
}

TEST_F(WaveWorker, APausedRecordingWritesNothingUntilResumed)
{
    CWaveWorker worker(m_owner);
    // 80 blocks of 2 bytes make 160 bytes, 10 ms at 8000 Hz.
    worker.SetBlocksPerBuffer(80); // 160 bytes, 10 ms at 8000 Hz
    ASSERT_TRUE(worker.StartRecording(L"\\My Documents\\pause.wav", 8000, true));
    Platform::AdvanceClock(10);
    (void)WaitForOwner({CWaveWorker::kLevelMessage});
    ASSERT_TRUE(worker.Pause());
    // While paused, this buffer still arrives and posts its level, but its bytes are not written.
    Platform::AdvanceClock(10);
    (void)WaitForOwner({CWaveWorker::kLevelMessage});
    ASSERT_TRUE(worker.StartRecording(L"\\My Documents\\pause.wav", 8000, true)); // resumes
    EXPECT_EQ(worker.GetState(), CWaveWorker::kStateRecording);
    Platform::AdvanceClock(10);
    (void)WaitForOwner({CWaveWorker::kLevelMessage});
    ASSERT_TRUE(worker.Stop());
    // 320 bytes are two buffers, one before the pause and one after resuming; the paused buffer is
    // not in the file.
    EXPECT_EQ(ReadHost("My Documents/pause.wav").size(), 46u + 320u);
    // After Stop, exactly one buffer waits to be taken; a second take finds none.
    EXPECT_NE(worker.TakePendingBuffer(), nullptr);
    EXPECT_EQ(worker.TakePendingBuffer(), nullptr);
}

// --- WAV files ---------------------------------------------------------------------

TEST_F(WaveWorker, ARecordingOfAThousandBytesMakesA1046ByteFile)
{
    CWaveWorker worker(m_owner);
    // With false, each sample is one byte.
    ASSERT_TRUE(worker.StartRecording(L"\\My Documents\\k.wav", 8000, false)); // 8 bytes per ms
    Platform::AdvanceClock(64); // one buffer of 512
    (void)WaitForOwner({CWaveWorker::kLevelMessage});
    // 512 + 488 make 1000 bytes.
    Platform::AdvanceClock(61); // 488 bytes more, handed back by Stop
    ASSERT_TRUE(worker.Stop());
    const std::string file = ReadHost("My Documents/k.wav");
    ASSERT_EQ(file.size(), 1046u);
    // The RIFF size is 1000 + 38, and the data size is exactly the 1000 bytes recorded.
    EXPECT_EQ(file.substr(4, 4), Le32(1038));
    EXPECT_EQ(file.substr(42, 4), Le32(1000));
    EXPECT_EQ(file.substr(46), std::string(1000, '\x80')); // 8-bit silence
}

TEST_F(WaveWorker, WaveFilesOfOtherWritersAreRead)
{
    // 11025 Hz with 2 bytes a sample is 22050 bytes a second, and 40 samples make 80 bytes.
    const WaveFormat format = WaveFormat::Pcm(11025, 16);
    const std::string samples = Ramp16(40);
    struct Case {
        const char* What;
        std::string Bytes;
    };
    // Most rows give a RIFF size of 0, so the reader does not depend on it. Chunks are walked by
    // their sizes, so the "data" text inside the LIST chunk is skipped. An odd-sized chunk is
    // followed by one pad byte, a 40-byte format carries 22 extra bytes to skip, and a chunk after
    // the data must not be read as samples.
    const Case cases[] = {
        {"16-byte format", CanonicalWave(format, samples)},
        {"18-byte format", "RIFF" + Le32(0) + "WAVEfmt " + Le32(18) + FormatRecord(format) + "data"
                + Le32(80) + samples},
        {"a chunk between", "RIFF" + Le32(0) + "WAVEfmt " + Le32(16) + FormatRecord(format, 16)
                + "LIST" + Le32(12) + "data inside!" + "data"
                + Le32(80) + samples},
        {"an odd chunk with its pad", "RIFF" + Le32(0) + "WAVE" + "junk" + Le32(3) + "abc"
                + std::string(1, '\0') + "fmt " + Le32(16) + FormatRecord(format, 16) + "data"
                + Le32(80) + samples},
        {"a long format and a trailing chunk", "RIFF" + Le32(0) + "WAVEfmt " + Le32(40)
                + FormatRecord(format) + std::string(22, '\x7F') + "data" + Le32(80) + samples
                + "LIST" + Le32(4) + "tail"},
    };
    for (const Case& c : cases) {
        MakeFile("My Documents/in.wav", c.Bytes);
        CWaveWorker worker(m_owner);
        ASSERT_TRUE(WaveFileOpen(worker, L"\\My Documents\\in.wav")) << c.What;
        EXPECT_EQ(worker.GetWaveFormat(), format) << c.What;
        EXPECT_DOUBLE_EQ(WaveGetLength(worker), 80.0 / 22050) << c.What;
        std::vector<uint8_t> read(600);
        EXPECT_EQ(WaveFileRead(worker, read.data(), 600), 80u) << c.What;
        EXPECT_EQ(std::string(read.begin(), read.begin() + 80), samples) << c.What;
        // The second read returns nothing: the trailing chunk is never taken as samples.
        EXPECT_EQ(WaveFileRead(worker, read.data(), 600), 0u) << c.What; // never the tail
        EXPECT_DOUBLE_EQ(WaveGetPosition(worker), 80.0 / 22050) << c.What;
        WaveFileSeek(worker);
        // Reading works again after WaveFileSeek. Asking for 3 bytes gives 2, because reads return
        // only whole 2-byte blocks.
        EXPECT_EQ(WaveFileRead(worker, read.data(), 3), 2u) << "whole blocks: " << c.What;
        // Close returns true only when a file was open.
        EXPECT_TRUE(WaveFileClose(worker));
    }
}

TEST_F(WaveWorker, BadWaveFilesAreRefusedAndLeaveNoFileOpen)
{
    const WaveFormat format = WaveFormat::Pcm(8000, 16);
    // A valid fmt chunk and a 4-byte data chunk, used to build the bad files below.
    const std::string fmt = "fmt " + Le32(16) + FormatRecord(format, 16);
    const std::string data = "data" + Le32(4) + "abcd";
    WaveFormat twelveBits = format;
    twelveBits.BitsPerSample = 12;
    WaveFormat noAlignment = format;
    noAlignment.BlockAlign = 0;
    struct Case {
        const char* What;
        std::string Bytes;
    };
    const Case cases[] = {
        {"empty", ""},
        {"truncated RIFF head", "RIFF" + Le32(0) + "WA"},
        {"not RIFF", "RIFX" + Le32(0) + "WAVE" + fmt + data},
        {"not WAVE", "RIFF" + Le32(0) + "AVI " + fmt + data},
        {"no format", "RIFF" + Le32(0) + "WAVE" + data},
        {"format tag 2", "RIFF" + Le32(0) + "WAVEfmt " + Le32(16) + "\x02" + FormatRecord(format, 16).substr(1) + data},
        {"12 bits", "RIFF" + Le32(0) + "WAVEfmt " + Le32(16) + FormatRecord(twelveBits, 16) + data},
        {"block alignment 0", "RIFF" + Le32(0) + "WAVEfmt " + Le32(16) + FormatRecord(noAlignment, 16) + data},
        {"format too short", "RIFF" + Le32(0) + "WAVEfmt " + Le32(14) + FormatRecord(format, 14) + data},
        {"format past the end", "RIFF" + Le32(0) + "WAVEfmt " + Le32(0x7FFFFFFF) + FormatRecord(format, 16)},
        {"no data", "RIFF" + Le32(0) + "WAVE" + fmt},
        {"chunk past the end", "RIFF" + Le32(0) + "WAVE" + fmt + "LIST" + Le32(0xFFFFFFF0) + data},
        {"data size cut off", "RIFF" + Le32(0) + "WAVE" + fmt + "data" + "\x04"},
    };
    for (const Case& c : cases) {
        MakeFile("My Documents/bad.wav", c.Bytes);
        CWaveWorker worker(m_owner);
        EXPECT_FALSE(WaveFileOpen(worker, L"\\My Documents\\bad.wav")) << c.What;
        uint8_t read[16];
        // After a refused open, reads return nothing and Close reports no open file.
        EXPECT_EQ(WaveFileRead(worker, read, sizeof read), 0u) << c.What;
        EXPECT_FALSE(WaveFileClose(worker)) << "nothing left open: " << c.What;
    }
}

TEST_F(WaveWorker, DataSizesPastTheFileAreCutToTheSamplesItHolds)
{
    // A recording that was never closed keeps four blanks as its sizes; a
    // copy cut short keeps the size of the whole. Both play what they hold.
    const WaveFormat format = WaveFormat::Pcm(8000, 16);
    const std::string fmt = "fmt " + Le32(16) + FormatRecord(format, 16);
    struct Case {
        const char* What;
        std::string Bytes;
        uint32_t Samples; // bytes read back
    };
    const Case cases[] = {
        {"data past the end", "RIFF" + Le32(0) + "WAVE" + fmt + "data" + Le32(5) + "abcd", 4},
        {"huge data size", "RIFF" + Le32(0xFFFFFFFF) + "WAVE" + fmt + "data" + Le32(0xFFFFFFFF) + "abcd", 4},
        {"unfinished recording", "RIFF    WAVE" + fmt + "data    " + "abcde", 4},
        {"no samples at all", "RIFF    WAVE" + fmt + "data    ", 0},
    };
    for (const Case& c : cases) {
        MakeFile("My Documents/cut.wav", c.Bytes);
        CWaveWorker worker(m_owner);
        ASSERT_TRUE(WaveFileOpen(worker, L"\\My Documents\\cut.wav")) << c.What;
        // The length counts the bytes actually present after the 44-byte header (12 + 24 + 8), at
        // 16000 bytes a second. In the unfinished row, 5 bytes give 5/16000 s.
        EXPECT_DOUBLE_EQ(WaveGetLength(worker), (c.Bytes.size() - 44) / 16000.0) << c.What;
        uint8_t read[64];
        // Reads return whole 2-byte blocks, so 5 bytes present read back as 4.
        EXPECT_EQ(WaveFileRead(worker, read, sizeof read), c.Samples) << c.What;
        EXPECT_EQ(std::string(reinterpret_cast<char*>(read), c.Samples), std::string("abcd").substr(0, c.Samples))
            << c.What;
        EXPECT_TRUE(WaveFileClose(worker)) << c.What;
    }
}

TEST_F(WaveWorker, RewindCutsARecordingBackToItsHeader)
{
    // The recorder's "Reset" while recording: the samples so far are gone
    // and the recording goes on from the first sample.
    CWaveWorker worker(m_owner);
    // With false, 8000 Hz is 8 bytes per ms.
    ASSERT_TRUE(worker.StartRecording(L"\\My Documents\\r.wav", 8000, false)); // 8 bytes per ms
    Platform::AdvanceClock(64); // one buffer of 512
    (void)WaitForOwner({CWaveWorker::kLevelMessage});
    // The position is the 512 bytes written so far, at 8000 bytes a second.
    EXPECT_DOUBLE_EQ(WaveGetPosition(worker), 512.0 / 8000);
    WaveFileRewind(worker);
    EXPECT_DOUBLE_EQ(WaveGetPosition(worker), 0.0);
    // 25 ms × 8 bytes is 200 bytes.
    Platform::AdvanceClock(25); // 200 bytes, handed back by Stop
    ASSERT_TRUE(worker.Stop());
    const std::string file = ReadHost("My Documents/r.wav");
    // 46 + 200 bytes make 246, and the RIFF size is 246 − 8 = 238.
    ASSERT_EQ(file.size(), 246u);
    EXPECT_EQ(file.substr(4, 4), Le32(238));
    EXPECT_EQ(file.substr(42, 4), Le32(200));
}

// --- Levels ------------------------------------------------------------------------

TEST_F(WaveWorker, LevelsArePositivePeaksScaledToAHundred)
{
    struct Case {
        const char* What;
        uint16_t Bits;
        std::string Samples;
        uint32_t Level;
    };
    // Packs each 16-bit value low byte first.
    auto samples16 = [](std::initializer_list<int16_t> values) {
        std::string bytes;
        for (int16_t value : values) {
            bytes += static_cast<char>(value & 0xFF);
            bytes += static_cast<char>((value >> 8) & 0xFF);
        }
        return bytes;
    };
    // Only positive peaks count. For 16 bits, 32767 gives 100, 16384 gives 50, and all-negative
    // input gives 0. 8-bit samples are centred on 0x80: 0xFF (127 above the centre) gives 99, 0xC0
    // (64 above) gives 50, and values below the centre give 0. In the odd-count row, the trailing
    // byte is ignored and the sample 100 alone rounds to 0.
    const Case cases[] = {
        {"16-bit all negative", 16, samples16({-1, -32768, -200}), 0},
        {"16-bit full scale", 16, samples16({-5, 32767, 10}), 100},
        {"16-bit half scale", 16, samples16({16384}), 50},
        {"16-bit odd byte count ignores the half sample", 16, samples16({100}) + "\x7F", 0},
        {"8-bit silence", 8, std::string(64, '\x80'), 0},
        {"8-bit below the middle", 8, std::string(8, '\x10'), 0},
        {"8-bit full scale", 8, std::string(1, '\xFF'), 99},
        {"8-bit half scale", 8, std::string(1, '\xC0'), 50},
    };
    for (const Case& c : cases) {
        // The empty WAV is opened only so the worker knows the bit depth of the samples.
        MakeFile("My Documents/fmt.wav", CanonicalWave(WaveFormat::Pcm(8000, c.Bits), ""));
        CWaveWorker worker(m_owner);
        ASSERT_TRUE(WaveFileOpen(worker, L"\\My Documents\\fmt.wav"));
        Platform::WaveBuffer buffer(static_cast<uint32_t>(c.Samples.size()));
        std::memcpy(buffer.Data.data(), c.Samples.data(), c.Samples.size());
        buffer.BytesRecorded = static_cast<uint32_t>(c.Samples.size());
        ComputeWaveLevel(worker, buffer);
        const auto messages = OwnerMessages();
        // Each call posts two messages: the average first, then the level.
        ASSERT_EQ(messages.size(), 2u) << c.What;
        EXPECT_EQ(messages[0].Number, CWaveWorker::kAverageLevelMessage) << c.What;
        EXPECT_EQ(messages[1].Number, CWaveWorker::kLevelMessage) << c.What;
        EXPECT_EQ(messages[1].WParam, c.Level) << c.What;
        // With only one buffer seen, the average equals the level.
        EXPECT_EQ(messages[0].WParam, c.Level) << "the first average is the level: " << c.What;

        // With no recorded bytes, nothing is posted.
        buffer.BytesRecorded = 0;
        ComputeWaveLevel(worker, buffer);
        EXPECT_TRUE(OwnerMessages().empty()) << "no recorded bytes: " << c.What;
    }
}

TEST_F(WaveWorker, TheAverageLevelSpansTheLastFiveBuffers)
{
    MakeFile("My Documents/fmt.wav", CanonicalWave(WaveFormat::Pcm(8000, 8), ""));
    CWaveWorker worker(m_owner);
    ASSERT_TRUE(WaveFileOpen(worker, L"\\My Documents\\fmt.wav"));
    // Levels 100/128 x excursion, rounded: 10, 20, 30, 40, 50, 60.
    const uint8_t peaks[] = {141, 154, 166, 179, 192, 205};
    const uint32_t levels[] = {10, 20, 30, 40, 50, 60};
    // Each average covers the last five levels, or as many as there are so far: (10 + 20) / 2 =
    // 15. After the sixth buffer it is (20 + 30 + 40 + 50 + 60) / 5 = 40, because the first 10 has
    // left the window.
    const uint32_t averages[] = {10, 15, 20, 25, 30, 40};
    for (size_t i = 0; i < 6; ++i) {
        Platform::WaveBuffer buffer(4);
        std::fill(buffer.Data.begin(), buffer.Data.end(), peaks[i]);
        buffer.BytesRecorded = 4;
        ComputeWaveLevel(worker, buffer);
        Platform::AdvanceClock(64);
        const auto messages = OwnerMessages();
        ASSERT_EQ(messages.size(), 2u);
        EXPECT_EQ(messages[1].WParam, levels[i]) << i;
        EXPECT_EQ(messages[0].WParam, averages[i]) << i;
    }

    // A default-constructed worker has no owner, so computing a level posts nothing.
    CWaveWorker ownerless;
    ASSERT_TRUE(WaveFileOpen(ownerless, L"\\My Documents\\fmt.wav"));
    Platform::WaveBuffer buffer(4);
    buffer.BytesRecorded = 4;
    ComputeWaveLevel(ownerless, buffer);
    EXPECT_TRUE(OwnerMessages().empty());
}

} // namespace
