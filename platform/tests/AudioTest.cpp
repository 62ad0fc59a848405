/*
 * Tests the platform's wave audio layer: PCM format checks and the 18-byte format record, then
 * playback and capture devices run against a manual clock so buffer completion can be traced
 * millisecond by millisecond. Each fixture test opens a device that posts its messages to the test
 * thread, hands it prepared WaveBuffers, advances the clock, and drains the queued messages to see
 * which buffers came back and in what order. Played bytes go to a shared sink read with
 * TakePlayedAudio, and the device name chooses between the null device, SDL and WAV files.
 */
#include "platform/Audio.h"
#include "platform/Clock.h"
#include "platform/MessageQueue.h"
#include "platform/Thread.h"
#include "platform/tests/TemporaryTerminalRoot.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Platform::Error;
using Platform::WaveBuffer;
using Platform::WaveFormat;
using Platform::WaveIn;
using Platform::WaveOut;

// --- Wave formats ------------------------------------------------------------

TEST(WaveFormat, PcmDerivesAlignmentAndRate)
{
    // Mono 16-bit: BlockAlign = 1 channel * 2 bytes = 2, and AvgBytesPerSec = 11025 * 2 = 22050;
    // the stereo 8-bit case gives 2 * 1 = 2 and 8000 * 2 = 16000.
    const WaveFormat mono16 = WaveFormat::Pcm(11025, 16);
    EXPECT_EQ(mono16.BlockAlign, 2);
    EXPECT_EQ(mono16.AvgBytesPerSec, 22050u);
    const WaveFormat stereo8 = WaveFormat::Pcm(8000, 8, 2);
    EXPECT_EQ(stereo8.BlockAlign, 2);
    EXPECT_EQ(stereo8.AvgBytesPerSec, 16000u);
    EXPECT_TRUE(mono16.IsPlayablePcm());
    EXPECT_TRUE(stereo8.IsPlayablePcm());
}

TEST(WaveFormat, OnlyConsistentPcmIsPlayable)
{
    struct Case {
        const char* What;
        void (*Spoil)(WaveFormat&);
    };
    // Each case spoils one field of an otherwise valid format; the "rate too high" case keeps the
    // average consistent (400000 * 2), so only the rate itself can cause the refusal.
    const Case cases[] = {
        {"not PCM", [](WaveFormat& f) { f.FormatTag = 3; }},
        {"no channel", [](WaveFormat& f) { f.Channels = 0; }},
        {"nine channels", [](WaveFormat& f) { f.Channels = 9; }},
        {"12 bits", [](WaveFormat& f) { f.BitsPerSample = 12; }},
        {"no rate", [](WaveFormat& f) { f.SamplesPerSec = 0; f.AvgBytesPerSec = 0; }},
        {"rate too high", [](WaveFormat& f) { f.SamplesPerSec = 400000; f.AvgBytesPerSec = 800000; }},
        {"alignment off", [](WaveFormat& f) { f.BlockAlign = 4; }},
        {"average off", [](WaveFormat& f) { f.AvgBytesPerSec += 1; }},
    };
    // A fresh Pcm(8000, 16) per case keeps one spoiled field from hiding another.
    for (const Case& c : cases) {
        WaveFormat format = WaveFormat::Pcm(8000, 16);
        c.Spoil(format);
        EXPECT_FALSE(format.IsPlayablePcm()) << c.What;
    }
}

TEST(WaveFormat, RecordIsEighteenLittleEndianBytes)
{
    const WaveFormat format = WaveFormat::Pcm(44100, 16, 2);
    uint8_t record[WaveFormat::kRecordBytes];
    Platform::EncodeWaveFormat(format, record);
    // Rate 44100 is 0xAC44, stored low byte first; the average 44100 * 4 = 176400 = 0x02B110
    // follows it, then BlockAlign 4, 16 bits and a zero extra size.
    const uint8_t expected[] = {0x01, 0x00, 0x02, 0x00, 0x44, 0xAC, 0x00, 0x00, 0x10, 0xB1,
        0x02, 0x00, 0x04, 0x00, 0x10, 0x00, 0x00, 0x00};
    EXPECT_EQ(0, std::memcmp(record, expected, sizeof expected));
    EXPECT_EQ(Platform::DecodeWaveFormat(record, sizeof record), format);

    // A 16-byte record (no extra-size field) reads as extra size 0.
    record[16] = 0x55;
    // Byte 16 was just set nonzero, so a zero here shows a 16-byte decode never reads past the
    // length it is given.
    EXPECT_EQ(Platform::DecodeWaveFormat(record, 16).ExtraSize, 0);
}

// --- Devices on the manual clock ----------------------------------------------

struct Taken {
    uint32_t Number;
    // Taken from the message's LParam, which carries the address of the finished buffer.
    WaveBuffer* Buffer;
};

// Every test starts on the null device with the manual clock and with no leftover played audio or
// messages, so the counts each test checks come only from its own calls.
class AudioDevices : public VekTest::TemporaryTerminalRoot {
protected:
    void SetUp() override
    {
        TemporaryTerminalRoot::SetUp();
        Platform::UseManualClock(5000);
        Platform::SetAudioDevice("null");
        (void)Platform::TakePlayedAudio();
        (void)TakeMessages();
    }

    // Messages are drained before the device and clock are restored, so a test's posted buffers
    // cannot reach the next test.
    void TearDown() override
    {
        (void)TakeMessages();
        Platform::SetAudioDevice("");
        Platform::UseRealClock();
        TemporaryTerminalRoot::TearDown();
    }

    // The device messages posted to this thread so far. The clock engine
    // moves its bytes inside AdvanceClock, so nothing is still on its way.
    static std::vector<Taken> TakeMessages()
    {
        std::vector<Taken> taken;
        Platform::Message message;
        while (Platform::PeekMessage(message, Platform::PeekMode::Remove))
            taken.push_back({message.Number, reinterpret_cast<WaveBuffer*>(message.LParam)});
        return taken;
    }

    static WaveBuffer Filled(uint32_t length, uint8_t first)
    {
        // Bytes count up from first and wrap modulo 256, so buffers with different starting values
        // are told apart in the played output.
        WaveBuffer buffer(length);
        for (uint32_t i = 0; i < length; ++i)
            buffer.Data[i] = static_cast<uint8_t>(first + i);
        return buffer;
    }

    static std::unique_ptr<WaveOut> OpenOut(const WaveFormat& format)
    {
        auto opened = WaveOut::Open(format, Platform::GetCurrentThreadId());
        EXPECT_TRUE(opened.Ok()) << static_cast<uint32_t>(opened.GetError());
        // On failure the expectation is already recorded and nullptr is returned, so callers stop
        // at their ASSERT_TRUE(out).
        return opened ? std::move(opened.Value()) : nullptr;
    }

    static std::unique_ptr<WaveIn> OpenIn(const WaveFormat& format)
    {
        auto opened = WaveIn::Open(format, Platform::GetCurrentThreadId());
        EXPECT_TRUE(opened.Ok()) << static_cast<uint32_t>(opened.GetError());
        return opened ? std::move(opened.Value()) : nullptr;
    }

    // A canonical 44-byte-header WAV file under the root.
    std::string MakeWave(const std::string& name, const WaveFormat& format,
        const std::vector<uint8_t>& samples)
    {
        // The RIFF size field is the text "0000" rather than a count, so the readers under test
        // are not made to rely on it.
        std::string bytes = "RIFF0000WAVEfmt ";
        const uint32_t sixteen = 16;
        bytes.append(reinterpret_cast<const char*>(&sixteen), 4);
        uint8_t record[WaveFormat::kRecordBytes];
        Platform::EncodeWaveFormat(format, record);
        // Only the first 16 bytes of the record go in, matching the fmt chunk size of 16, so no
        // extra-size field is written.
        bytes.append(reinterpret_cast<const char*>(record), 16);
        bytes += "data";
        const auto size = static_cast<uint32_t>(samples.size());
        bytes.append(reinterpret_cast<const char*>(&size), 4);
        bytes.append(samples.begin(), samples.end());
        return MakeFile(name, bytes).string();
    }
};

TEST_F(AudioDevices, PlaybackHandsBuffersBackInOrderAsTheClockReachesTheirEnd)
{
    // 8000 Hz at 2 bytes is 16000 bytes per second, so each 320-byte buffer lasts 20 ms.
    auto out = OpenOut(WaveFormat::Pcm(8000, 16)); // 16 bytes per ms
    ASSERT_TRUE(out);
    WaveBuffer first = Filled(320, 0);
    WaveBuffer second = Filled(320, 100);
    ASSERT_TRUE(out->Prepare(first).Ok());
    ASSERT_TRUE(out->Prepare(second).Ok());
    ASSERT_TRUE(out->Write(first).Ok());
    ASSERT_TRUE(out->Write(second).Ok());

    // 19 ms is 19 * 16 = 304 bytes, one millisecond short of the first buffer's end, so nothing is
    // returned yet.
    Platform::AdvanceClock(19);
    EXPECT_TRUE(TakeMessages().empty());
    EXPECT_EQ(out->GetPositionBytes(), 304u);

    Platform::AdvanceClock(1);
    auto taken = TakeMessages();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].Number, Platform::kWaveOutDoneMessage);
    EXPECT_EQ(taken[0].Buffer, &first);
    EXPECT_TRUE(first.Flags & WaveBuffer::kDone);
    EXPECT_FALSE(first.Flags & WaveBuffer::kInQueue);
    EXPECT_FALSE(second.Flags & WaveBuffer::kDone);

    // Second buffer ends at 40 ms, 20 ms after the first.
    Platform::AdvanceClock(20);
    taken = TakeMessages();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].Buffer, &second);

    // With the queue empty the position stays at 640 = 2 * 320 however long the clock runs.
    Platform::AdvanceClock(1000); // idle: nothing more moves
    EXPECT_TRUE(TakeMessages().empty());
    EXPECT_EQ(out->GetPositionBytes(), 640u);

    // The sink holds both buffers back to back in write order, tagged with the device's format.
    const Platform::PlayedAudio played = Platform::TakePlayedAudio();
    std::vector<uint8_t> expected(first.Data);
    expected.insert(expected.end(), second.Data.begin(), second.Data.end());
    EXPECT_EQ(played.Bytes, expected);
    EXPECT_EQ(played.Format, WaveFormat::Pcm(8000, 16));
}

TEST_F(AudioDevices, TimeSpentIdleOrPausedPlaysNothing)
{
    // 8000 Hz at 1 byte is 8 bytes per ms, so the 80-byte buffer needs 10 ms of running time.
    auto out = OpenOut(WaveFormat::Pcm(8000, 8)); // 8 bytes per ms
    ASSERT_TRUE(out);
    // Time before anything is queued must not count toward the buffer written next.
    Platform::AdvanceClock(500); // idle before the first write
    WaveBuffer buffer = Filled(80, 1);
    ASSERT_TRUE(out->Prepare(buffer).Ok());
    ASSERT_TRUE(out->Write(buffer).Ok());
    Platform::AdvanceClock(5);
    ASSERT_TRUE(out->Pause().Ok());
    // After 5 ms the position is 5 * 8 = 40, and while paused it stays there.
    Platform::AdvanceClock(100);
    EXPECT_TRUE(TakeMessages().empty());
    EXPECT_EQ(out->GetPositionBytes(), 40u);

    // The 5 ms left resume after Restart: 4 ms gives 72 bytes with no message, the fifth
    // millisecond finishes the buffer.
    ASSERT_TRUE(out->Restart().Ok());
    Platform::AdvanceClock(4);
    EXPECT_TRUE(TakeMessages().empty());
    Platform::AdvanceClock(1);
    EXPECT_EQ(TakeMessages().size(), 1u);
    EXPECT_EQ(Platform::TakePlayedAudio().Bytes, buffer.Data);
}

TEST_F(AudioDevices, ResetAndCloseHandBackEveryQueuedBuffer)
{
    auto out = OpenOut(WaveFormat::Pcm(8000, 16));
    ASSERT_TRUE(out);
    // Each 64-byte buffer lasts 4 ms at 16 bytes per ms, so after 1 ms both are still queued when
    // Reset runs.
    WaveBuffer a = Filled(64, 0), b = Filled(64, 0), c = Filled(64, 0);
    for (WaveBuffer* buffer : {&a, &b}) {
        ASSERT_TRUE(out->Prepare(*buffer).Ok());
        ASSERT_TRUE(out->Write(*buffer).Ok());
    }
    Platform::AdvanceClock(1);
    // Reset returns every queued buffer at once, in queue order, and sets the position back to
    // zero.
    ASSERT_TRUE(out->Reset().Ok());
    auto taken = TakeMessages();
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[0].Buffer, &a);
    EXPECT_EQ(taken[1].Buffer, &b);
    EXPECT_EQ(out->GetPositionBytes(), 0u);

    // Still running after a reset.
    ASSERT_TRUE(out->Prepare(c).Ok());
    ASSERT_TRUE(out->Write(c).Ok());
    // Close returns the buffer still queued, after which every call on the device fails with
    // InvalidHandle.
    ASSERT_TRUE(out->Close().Ok());
    taken = TakeMessages();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].Buffer, &c);
    EXPECT_EQ(out->Write(c).GetError(), Error::InvalidHandle);
    EXPECT_EQ(out->Close().GetError(), Error::InvalidHandle);
}

TEST_F(AudioDevices, BuffersMustBePreparedOnceAndNotTouchedWhileQueued)
{
    auto out = OpenOut(WaveFormat::Pcm(8000, 16));
    ASSERT_TRUE(out);
    // A zero-length buffer is refused, as is one whose Length exceeds its data size (17 against
    // 16).
    WaveBuffer empty(0);
    EXPECT_EQ(out->Prepare(empty).GetError(), Error::InvalidParameter);
    WaveBuffer tooLong(16);
    tooLong.Length = 17;
    EXPECT_EQ(out->Prepare(tooLong).GetError(), Error::InvalidParameter);

    WaveBuffer buffer(16);
    // Write needs a prepared buffer, refuses one already queued, and Unprepare refuses a queued
    // buffer.
    EXPECT_EQ(out->Write(buffer).GetError(), Error::InvalidParameter); // not prepared
    ASSERT_TRUE(out->Prepare(buffer).Ok());
    ASSERT_TRUE(out->Write(buffer).Ok());
    EXPECT_EQ(out->Write(buffer).GetError(), Error::InvalidParameter); // queued twice
    EXPECT_EQ(out->Unprepare(buffer).GetError(), Error::InvalidParameter);
    // 16 bytes take 1 ms, so one step finishes the buffer and Unprepare then succeeds, clearing
    // kPrepared.
    Platform::AdvanceClock(1);
    ASSERT_EQ(TakeMessages().size(), 1u);
    EXPECT_TRUE(out->Unprepare(buffer).Ok());
    EXPECT_FALSE(buffer.Flags & WaveBuffer::kPrepared);
}

TEST_F(AudioDevices, CaptureOfSilenceStartsOnStartAndFillsInRealTime)
{
    struct Case {
        uint16_t Bits;
        uint8_t Silence;
    };
    // Silence is 0x80 for unsigned 8-bit samples and 0x00 for signed 16-bit samples.
    for (const Case c : {Case{8, 0x80}, Case{16, 0x00}}) {
        const WaveFormat format = WaveFormat::Pcm(8000, c.Bits);
        auto in = OpenIn(format);
        ASSERT_TRUE(in);
        // A tenth of AvgBytesPerSec is 10 ms: 80 bytes at 8 bits, 160 at 16 bits.
        WaveBuffer buffer(format.AvgBytesPerSec / 100); // 10 ms
        // Filling with 0x33 first means the count below can only pass if capture wrote every byte.
        std::fill(buffer.Data.begin(), buffer.Data.end(), uint8_t{0x33});
        ASSERT_TRUE(in->Prepare(buffer).Ok());
        ASSERT_TRUE(in->AddBuffer(buffer).Ok());
        // A buffer queued before Start is not filled, however long the clock runs.
        Platform::AdvanceClock(50); // not started yet
        EXPECT_TRUE(TakeMessages().empty());

        ASSERT_TRUE(in->Start().Ok());
        Platform::AdvanceClock(9);
        EXPECT_TRUE(TakeMessages().empty());
        Platform::AdvanceClock(1);
        auto taken = TakeMessages();
        ASSERT_EQ(taken.size(), 1u) << c.Bits;
        EXPECT_EQ(taken[0].Number, Platform::kWaveInDataMessage);
        EXPECT_EQ(buffer.BytesRecorded, buffer.Length);
        EXPECT_EQ(std::count(buffer.Data.begin(), buffer.Data.end(), c.Silence),
            static_cast<std::ptrdiff_t>(buffer.Length));
    }
}

TEST_F(AudioDevices, CaptureStopReturnsThePartialBufferAndResetTheRest)
{
    auto in = OpenIn(WaveFormat::Pcm(8000, 16));
    ASSERT_TRUE(in);
    // 160 bytes is 10 ms at 16 bytes per ms; after 5 ms half of the first buffer is filled.
    WaveBuffer a(160), b(160);
    for (WaveBuffer* buffer : {&a, &b}) {
        ASSERT_TRUE(in->Prepare(*buffer).Ok());
        ASSERT_TRUE(in->AddBuffer(*buffer).Ok());
    }
    ASSERT_TRUE(in->Start().Ok());
    Platform::AdvanceClock(5);
    // Stop returns only the buffer being filled, with 5 * 16 = 80 bytes recorded; the untouched
    // buffer stays queued until Reset.
    ASSERT_TRUE(in->Stop().Ok());
    auto taken = TakeMessages();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].Buffer, &a);
    EXPECT_EQ(a.BytesRecorded, 80u);

    Platform::AdvanceClock(100); // stopped
    EXPECT_TRUE(TakeMessages().empty());
    // Reset returns the remaining buffer with nothing recorded and zeroes the position.
    ASSERT_TRUE(in->Reset().Ok());
    taken = TakeMessages();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].Buffer, &b);
    EXPECT_EQ(b.BytesRecorded, 0u);
    EXPECT_EQ(in->GetPositionBytes(), 0u);
}

TEST_F(AudioDevices, CaptureFromAWaveFileConvertsToTheRequestedFormat)
{
    // Source: 16 frames, 16-bit stereo at 16000 Hz; left = 500 * i, right = 1500 * i.
    std::vector<uint8_t> samples;
    // Each source frame is left then right, each a little-endian 16-bit sample; 16 frames make 64
    // bytes.
    for (int i = 0; i < 16; ++i) {
        for (int16_t value : {static_cast<int16_t>(500 * i), static_cast<int16_t>(1500 * i)}) {
            samples.push_back(static_cast<uint8_t>(value & 0xFF));
            samples.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
        }
    }
    const std::string path = MakeWave("src.wav", WaveFormat::Pcm(16000, 16, 2), samples);

    struct Case {
        WaveFormat Target;
        std::vector<uint8_t> Expected; // 10 frames: 8 from the file, then silence
    };
    std::vector<uint8_t> mono16, stereo8;
    for (int frame = 0; frame < 10; ++frame) {
        // Every second source frame; mixed to (500 i + 1500 i) / 2 = 1000 i.
        const int16_t value = frame < 8 ? static_cast<int16_t>(1000 * 2 * frame) : 0;
        mono16.push_back(static_cast<uint8_t>(value & 0xFF));
        mono16.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
        // 8-bit output keeps the high byte and adds 128; frame 3 gives 6000 = 0x1770, so 0x17 +
        // 128 = 151, and silence gives 128.
        const auto byte = static_cast<uint8_t>((value >> 8) + 128);
        stereo8.push_back(byte);
        stereo8.push_back(byte);
    }
    // Both targets need 20 bytes for 10 frames; the stereo one carries the same mixed value in
    // both channels.
    const Case cases[] = {{WaveFormat::Pcm(8000, 16), mono16}, {WaveFormat::Pcm(8000, 8, 2), stereo8}};
    for (const Case& c : cases) {
        Platform::SetAudioDevice("file:" + path);
        auto in = OpenIn(c.Target);
        ASSERT_TRUE(in);
        WaveBuffer buffer(static_cast<uint32_t>(c.Expected.size()));
        ASSERT_TRUE(in->Prepare(buffer).Ok());
        ASSERT_TRUE(in->AddBuffer(buffer).Ok());
        ASSERT_TRUE(in->Start().Ok());
        // A 10 ms step is well past the 1.25 ms the buffer needs, so exactly one data message is
        // expected.
        Platform::AdvanceClock(10); // 10 frames at 8000 Hz take 1.25 ms
        ASSERT_EQ(TakeMessages().size(), 1u);
        EXPECT_EQ(buffer.Data, c.Expected) << c.Target.BitsPerSample;
    }
}

TEST_F(AudioDevices, BadCaptureFilesAreRefusedCleanly)
{
    auto le32 = [](uint32_t value) { return std::string(reinterpret_cast<const char*>(&value), 4); };
    std::string fmt = "fmt " + le32(16);
    {
        uint8_t record[WaveFormat::kRecordBytes];
        Platform::EncodeWaveFormat(WaveFormat::Pcm(8000, 16), record);
        fmt.append(reinterpret_cast<const char*>(record), 16);
    }
    // The data chunk declares 4 bytes and holds 4, so only the surrounding structure differs
    // between cases.
    const std::string data = "data" + le32(4) + "abcd";
    struct Case {
        const char* What;
        std::string Bytes;
    };
    // "format tag 3" swaps the first byte of the record (fmt index 8) for 3; the two past-the-end
    // cases declare chunk sizes far larger than the file.
    const Case cases[] = {
        {"empty", ""},
        {"not RIFF", "RIFX" + le32(0) + "WAVE" + fmt + data},
        {"not WAVE", "RIFF" + le32(0) + "AVI " + fmt + data},
        {"no format", "RIFF" + le32(0) + "WAVE" + data},
        {"data before format", "RIFF" + le32(0) + "WAVE" + data + fmt},
        {"format too short", "RIFF" + le32(0) + "WAVEfmt " + le32(12) + std::string(12, '\1') + data},
        {"format tag 3", "RIFF" + le32(0) + "WAVEfmt " + le32(16) + "\x03" + fmt.substr(9) + data},
        {"format past the end", "RIFF" + le32(0) + "WAVEfmt " + le32(0xFFFFFFF0) + fmt.substr(8)},
        {"chunk past the end", "RIFF" + le32(0) + "WAVE" + fmt + "LIST" + le32(0xFFFFFFFF) + data},
        {"no data", "RIFF" + le32(0) + "WAVE" + fmt},
        {"truncated chunk head", "RIFF" + le32(0) + "WAVE" + fmt + "da"},
    };
    // Every malformed file must fail Open with InvalidData rather than open with bad data.
    for (const Case& c : cases) {
        const std::string path = MakeFile("bad.wav", c.Bytes).string();
        Platform::SetAudioDevice("file:" + path);
        auto opened = WaveIn::Open(WaveFormat::Pcm(8000, 16), Platform::GetCurrentThreadId());
        EXPECT_EQ(opened.GetError(), Error::InvalidData) << c.What;
    }

    // The control: the same pieces in the right order open.
    Platform::SetAudioDevice("file:" + MakeFile("good.wav", "RIFF" + le32(0) + "WAVE" + fmt + data).string());
    // The control also has a RIFF size of 0, so the failures above come from the chunk layout
    // alone.
    EXPECT_TRUE(WaveIn::Open(WaveFormat::Pcm(8000, 16), Platform::GetCurrentThreadId()).Ok());

    // A path that does not exist gives FileNotFound, kept apart from InvalidData.
    Platform::SetAudioDevice("file:" + (Root() / "missing.wav").string());
    EXPECT_EQ(WaveIn::Open(WaveFormat::Pcm(8000, 16), Platform::GetCurrentThreadId()).GetError(),
        Error::FileNotFound);
}

TEST_F(AudioDevices, DeviceChoiceRefusesUnknownNamesAndBadFormats)
{
    // 24 bits is refused with InvalidParameter on the default null device, before any device
    // choice comes into it.
    WaveFormat bad = WaveFormat::Pcm(8000, 16);
    bad.BitsPerSample = 24;
    EXPECT_EQ(WaveOut::Open(bad, Platform::GetCurrentThreadId()).GetError(), Error::InvalidParameter);

    // Unknown device names fail Open with InvalidParameter.
    Platform::SetAudioDevice("speaker");
    EXPECT_EQ(WaveOut::Open(WaveFormat::Pcm(8000, 16), Platform::GetCurrentThreadId()).GetError(),
        Error::InvalidParameter);

    // Without a name of its own the environment chooses.
    Platform::SetAudioDevice("");
    ::setenv("VEK_AUDIO", "speaker", 1);
    // An empty device name falls back to VEK_AUDIO, and only opening checks whether the name is
    // known.
    EXPECT_EQ(Platform::GetAudioDevice(), "speaker");
    EXPECT_FALSE(WaveIn::Open(WaveFormat::Pcm(8000, 16), Platform::GetCurrentThreadId()).Ok());
    ::unsetenv("VEK_AUDIO");
    // With neither a name nor the variable set, the device is "null".
    EXPECT_EQ(Platform::GetAudioDevice(), "null");
}

TEST_F(AudioDevices, SdlWithoutASoundDeviceFallsBackToTheNullDevice)
{
    ::setenv("SDL_AUDIODRIVER", "vek-no-such-driver", 1);
    // The variable points SDL at a driver that cannot exist, so SDL cannot open, and it is cleared
    // right after Open so later tests do not see it.
    Platform::SetAudioDevice("sdl");
    auto out = OpenOut(WaveFormat::Pcm(8000, 16));
    ::unsetenv("SDL_AUDIODRIVER");
    ASSERT_TRUE(out);
    WaveBuffer buffer = Filled(32, 9);
    ASSERT_TRUE(out->Prepare(buffer).Ok());
    ASSERT_TRUE(out->Write(buffer).Ok());
    Platform::AdvanceClock(2);
    // 32 bytes at 16 bytes per ms finish within 2 ms, as on the null device.
    EXPECT_EQ(TakeMessages().size(), 1u);
    EXPECT_EQ(Platform::TakePlayedAudio().Bytes, buffer.Data);
}

TEST_F(AudioDevices, ThePlayedAudioSinkKeepsAtMostItsLimitAndCountsTheRest)
{
    // 48000 Hz * 2 channels * 2 bytes = 192000 bytes per second, 192 per ms.
    auto out = OpenOut(WaveFormat::Pcm(48000, 16, 2)); // 192 bytes per ms
    ASSERT_TRUE(out);
    ASSERT_TRUE(out->SetVolume(0x80004000).Ok());
    EXPECT_EQ(out->GetVolume(), 0x80004000u);
    // One second (192000 bytes) more than the sink can hold.
    const uint32_t length = static_cast<uint32_t>(Platform::PlayedAudio::kMaxBytes) + 192 * 1000;
    WaveBuffer buffer(length);
    ASSERT_TRUE(out->Prepare(buffer).Ok());
    ASSERT_TRUE(out->Write(buffer).Ok());
    // length / 192 rounds down, so one extra millisecond makes sure the whole buffer has played.
    Platform::AdvanceClock(length / 192 + 1);
    ASSERT_EQ(TakeMessages().size(), 1u);
    const Platform::PlayedAudio played = Platform::TakePlayedAudio();
    EXPECT_EQ(played.Bytes.size(), Platform::PlayedAudio::kMaxBytes);
    // Bytes past kMaxBytes are counted, not kept; the device volume travels with the played audio.
    EXPECT_EQ(played.DroppedBytes, 192u * 1000);
    EXPECT_EQ(played.Volume, 0x80004000u);
    EXPECT_TRUE(Platform::TakePlayedAudio().Bytes.empty());
}

TEST_F(AudioDevices, ThePlayedFileHoldsWhatPlaybackDevicesOfOneFormatPlayed)
{
    // Two devices of one format grow one file; a device of another format
    // starts it afresh. The header is whole after every write.
    const std::string path = (Root() / "played.wav").string();
    // At 8 bytes per ms or more, advancing length ms always plays the whole buffer before Close.
    const auto play = [](const WaveFormat& format, uint32_t length, uint8_t first) {
        auto out = OpenOut(format);
        ASSERT_TRUE(out);
        WaveBuffer buffer = Filled(length, first);
        ASSERT_TRUE(out->Prepare(buffer).Ok());
        ASSERT_TRUE(out->Write(buffer).Ok());
        Platform::AdvanceClock(length);
        ASSERT_TRUE(out->Close().Ok());
    };
    const auto readFile = [&] {
        std::string bytes;
        if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
            char chunk[4096];
            for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
                bytes.append(chunk, n);
            std::fclose(file);
        }
        return bytes;
    };
    // Builds the value from the highest byte down, reading four little-endian bytes at the offset.
    const auto le32At = [](const std::string& bytes, size_t at) {
        uint32_t value = 0;
        for (int i = 3; i >= 0; --i)
            value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
        return value;
    };

    // The part after the semicolon names the played file; the capture path before it is empty.
    Platform::SetAudioDevice("file:;" + path);
    play(WaveFormat::Pcm(8000, 8), 16, 1);
    play(WaveFormat::Pcm(8000, 8), 8, 50);
    std::string wave = readFile();
    // Two 8-bit devices add 16 + 8 = 24 data bytes after the 44-byte header.
    ASSERT_EQ(wave.size(), 44u + 24);
    EXPECT_EQ(wave.substr(0, 4), "RIFF");
    // The RIFF size is the file size minus 8: 44 + 24 - 8 = 60.
    EXPECT_EQ(le32At(wave, 4), 36u + 24);
    EXPECT_EQ(wave.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(le32At(wave, 16), 16u);
    EXPECT_EQ(le32At(wave, 24), 8000u); // samples per second
    EXPECT_EQ(wave.substr(36, 4), "data");
    EXPECT_EQ(le32At(wave, 40), 24u);
    EXPECT_EQ(static_cast<uint8_t>(wave[44]), 1);
    // The second device's bytes start right after the first's 16, at offset 60.
    EXPECT_EQ(static_cast<uint8_t>(wave[44 + 16]), 50);

    // A 16-bit device changes the format, so the file starts over with only its 32 bytes.
    play(WaveFormat::Pcm(8000, 16), 32, 7);
    wave = readFile();
    ASSERT_EQ(wave.size(), 44u + 32);
    EXPECT_EQ(le32At(wave, 40), 32u);
    EXPECT_EQ(static_cast<uint8_t>(wave[44]), 7);

    // Capture without a capture path is silence; a played path alone is
    // not a device.
    auto in = WaveIn::Open(WaveFormat::Pcm(8000, 8), Platform::GetCurrentThreadId());
    // With no capture path, capture opens and records silence.
    EXPECT_TRUE(in.Ok());
    // Neither path given: opening playback fails with InvalidParameter.
    Platform::SetAudioDevice("file:;");
    EXPECT_EQ(WaveOut::Open(WaveFormat::Pcm(8000, 16), Platform::GetCurrentThreadId()).GetError(),
        Error::InvalidParameter);
}

} // namespace
