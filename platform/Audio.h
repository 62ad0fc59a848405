// Wave-in and wave-out devices: the terminal's sound capture and playback.
//
// A device is opened with a wave format and the id of the thread that gets
// its notifications (the terminal's "thread callback"). The caller queues
// buffers; each buffer comes back to that thread as a posted thread message
// once it is done, with the buffer's address in LParam:
//
//     kWaveInDataMessage   a capture buffer is full, or was handed back by
//                          Stop (partially filled) or Reset; BytesRecorded
//                          says how much it holds.
//     kWaveOutDoneMessage  a playback buffer has been played, or was handed
//                          back by Reset or Close.
//
// The caller owns every buffer. The device only borrows a queued buffer until
// it has posted it back; a buffer whose message cannot be posted (the thread
// has gone) is still marked done. Buffers must outlive the device or be
// handed back first (Reset or Close).
//
// Which device stands behind WaveIn and WaveOut is chosen when they open, by
// SetAudioDevice, else the environment variable VEK_AUDIO:
//
//     "null" (default, and what tests and CI use)
//                  capture delivers silence, playback goes to the played-audio
//                  sink (TakePlayedAudio), both in real time on the one clock
//                  (platform/Clock.h): a buffer of n bytes is done n / average
//                  bytes per second after it started. With the manual clock the
//                  data moves as AdvanceClock moves time, before it returns.
//     "file:<host path>"
//                  as "null", but capture reads the samples of that WAV file
//                  (PCM, 8 or 16 bits, any rate and channel count up to 8),
//                  converted to the requested format, then silence.
//     "file:<capture path>;<played path>", "file:;<played path>"
//                  as "file:" (silence without a capture path), and what is
//                  played is also written to the WAV file of the played path:
//                  created afresh by the first playback device, or one of
//                  another format, and grown by those that follow, its header
//                  up to date after every write (another process may read it).
//     "sdl"        the host's sound card through SDL2 when the build has it and
//                  a device opens; otherwise "null". Runs on the sound card's
//                  own time, not on the one clock.
//
// Every device object is owned by its opener; its operations may be called
// from any thread, except that Close and the destructor must not overlap
// another call on the same object. Not a mixer: each open device stands alone.
#pragma once

#include "platform/Result.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

// Thread messages of the devices (the terminal's numbers).
constexpr uint32_t kWaveOutDoneMessage = 0x3BD;
constexpr uint32_t kWaveInDataMessage = 0x3C0;

// The wave format record. Stored in files as 18 bytes, little-endian, in this
// order: format tag, channels, samples per second, average bytes per second,
// block alignment, bits per sample, extra size (EncodeWaveFormat).
struct WaveFormat {
    static constexpr uint16_t kPcm = 1;
    static constexpr size_t kRecordBytes = 18;

    uint16_t FormatTag = kPcm;
    uint16_t Channels = 1;
    uint32_t SamplesPerSec = 8000;
    uint32_t AvgBytesPerSec = 16000;
    uint16_t BlockAlign = 2;
    uint16_t BitsPerSample = 16;
    uint16_t ExtraSize = 0;

    // PCM with the derived fields filled in.
    [[nodiscard]] static WaveFormat Pcm(uint32_t samplesPerSec, uint16_t bitsPerSample,
        uint16_t channels = 1);

    // PCM, 8 or 16 bits, 1 to 8 channels, 1 to 384000 samples per second, and
    // block alignment and average rate that agree with them. The devices open
    // nothing else.
    [[nodiscard]] bool IsPlayablePcm() const;

    bool operator==(const WaveFormat&) const = default;
};

void EncodeWaveFormat(const WaveFormat& format, uint8_t out[WaveFormat::kRecordBytes]);
// Reads the first count bytes of a record (a 16-byte record leaves ExtraSize
// 0); count above 18 reads 18.
[[nodiscard]] WaveFormat DecodeWaveFormat(const uint8_t* record, size_t count);

// One buffer handed to a device (the terminal's wave header).
struct WaveBuffer {
    static constexpr uint32_t kDone = 0x01;
    static constexpr uint32_t kPrepared = 0x02;
    static constexpr uint32_t kInQueue = 0x10;

    explicit WaveBuffer(uint32_t capacity = 0) : Data(capacity), Length(capacity) {}

    std::vector<uint8_t> Data; // storage; Length bytes of it are used
    uint32_t Length = 0;       // playback: bytes to play; capture: bytes to fill
    uint32_t BytesRecorded = 0; // capture: bytes filled so far
    uint32_t Flags = 0;
    uintptr_t User = 0;        // the caller's own value, untouched
};

class AudioStream;
class AudioEngine;

// What WaveIn and WaveOut share: the format, the buffer queue and the engine
// that moves the bytes. Once closed, every operation fails with InvalidHandle.
// Only a base of the two devices, never used on its own.
class WaveDevice {
public:
    ~WaveDevice(); // Close
    WaveDevice(const WaveDevice&) = delete;
    WaveDevice& operator=(const WaveDevice&) = delete;

    // Marks a buffer ready for the device: Length must be 1..Data.size().
    [[nodiscard]] Status Prepare(WaveBuffer& buffer);
    // InvalidParameter while the buffer is queued.
    [[nodiscard]] Status Unprepare(WaveBuffer& buffer);
    // Hands back every queued buffer and releases the device; later calls
    // fail with InvalidHandle.
    [[nodiscard]] Status Close();

    // Bytes moved since open or the last Reset.
    [[nodiscard]] uint64_t GetPositionBytes() const;
    [[nodiscard]] const WaveFormat& GetFormat() const { return m_format; }

protected:
    WaveDevice() = default;
    // Opens the engine of the chosen device over a fresh stream.
    [[nodiscard]] Status OpenEngine(std::shared_ptr<AudioStream> stream, const WaveFormat& format);
    // Queues a prepared buffer that is not queued yet.
    [[nodiscard]] Status Queue(WaveBuffer& buffer);
    // Bytes start or go on moving.
    [[nodiscard]] Status StartMoving();
    // Bytes stop moving once what is due has moved.
    [[nodiscard]] Status Pause();
    // Stops moving and hands back every queued buffer; the position restarts.
    [[nodiscard]] Status HandBackAll();

    WaveFormat m_format;
    std::shared_ptr<AudioStream> m_stream;
    std::unique_ptr<AudioEngine> m_engine; // null once closed
};

// Sound capture. Capture starts with Start; buffers fill in queue order.
class WaveIn : private WaveDevice {
public:
    // InvalidParameter for a format that is not playable PCM or an unknown
    // device name; the errors of a capture file (FileNotFound, InvalidData...).
    [[nodiscard]] static Result<std::unique_ptr<WaveIn>> Open(const WaveFormat& format,
        uint32_t callbackThreadId);

    using WaveDevice::Prepare;
    using WaveDevice::Unprepare;
    // Queues a prepared buffer that is not queued yet; it is emptied first.
    [[nodiscard]] Status AddBuffer(WaveBuffer& buffer);

    [[nodiscard]] Status Start();
    // Ends capture; the buffer being filled comes back when it holds data,
    // empty ones stay queued.
    [[nodiscard]] Status Stop();
    // Ends capture and hands back every queued buffer; the position restarts.
    [[nodiscard]] Status Reset();
    using WaveDevice::Close;

    // Bytes captured since open or the last Reset.
    using WaveDevice::GetPositionBytes;
    using WaveDevice::GetFormat;

private:
    WaveIn() = default;
};

// Sound playback. Written buffers play at once, in order, unless paused.
class WaveOut : private WaveDevice {
public:
    // As WaveIn::Open.
    [[nodiscard]] static Result<std::unique_ptr<WaveOut>> Open(const WaveFormat& format,
        uint32_t callbackThreadId);

    using WaveDevice::Prepare;
    using WaveDevice::Unprepare;
    // Queues a prepared buffer that is not queued yet.
    [[nodiscard]] Status Write(WaveBuffer& buffer);

    using WaveDevice::Pause;
    [[nodiscard]] Status Restart();
    // Hands back every queued buffer; the position restarts; not paused.
    [[nodiscard]] Status Reset();
    using WaveDevice::Close;

    // Left channel in the low 16 bits, right in the high 16 (0xFFFF = full).
    [[nodiscard]] Status SetVolume(uint32_t volume);
    [[nodiscard]] uint32_t GetVolume() const;

    // Bytes played since open or the last Reset.
    using WaveDevice::GetPositionBytes;
    using WaveDevice::GetFormat;

private:
    WaveOut() = default;
    std::atomic<uint32_t> m_volume{0xFFFFFFFF};
};

// Chooses the device for later opens; an empty name goes back to VEK_AUDIO
// (then "null").
void SetAudioDevice(std::string_view device);
[[nodiscard]] std::string GetAudioDevice();

// What the null and file devices played, for tests and tools.
struct PlayedAudio {
    static constexpr size_t kMaxBytes = 16u << 20; // later bytes are counted, not kept

    WaveFormat Format;          // of the last playback device opened
    std::vector<uint8_t> Bytes; // in play order, across devices
    uint64_t DroppedBytes = 0;  // played past kMaxBytes
    uint32_t Volume = 0xFFFFFFFF; // last volume set on a playback device
};
// Answers what was played since the last call and empties the sink.
[[nodiscard]] PlayedAudio TakePlayedAudio();

} // namespace Platform
