// The null and file wave devices: bytes move in real time on the one clock.
//
// Divisions: the played-audio sink and the played-audio file; capture sources (silence, a WAV file
// converted to the requested format); the clock engine (a pump thread, and a
// clock hook so that a manual-clock advance moves its bytes before it
// returns).
//
// Capture WAV files, little-endian: "RIFF" size "WAVE", then chunks of
// {4-byte tag, 4-byte size, size bytes, a pad byte when size is odd}; a
// "fmt " chunk of at least 16 bytes must come before the "data" chunk. Chunk
// sizes are checked against the file before anything is skipped or read, and
// a data chunk longer than the file is cut to the file.
#include "platform/AudioEngine.h"

#include "platform/Clock.h"
#include "platform/Event.h"
#include "platform/File.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

namespace Platform {

// --- Played-audio sink -------------------------------------------------------

namespace {

std::mutex g_sinkLock;
PlayedAudio g_sink; // guarded by g_sinkLock

// The WAV file that playback is written to as well ("file:IN;OUT"), so that
// another process (a test of the runtime program) can hear what was played.
// A canonical 44-byte header (RIFF, a 16-byte "fmt " chunk, "data") whose
// two sizes are brought up to date after every append, so the file is whole
// whenever a reader looks. Guarded by g_sinkLock.
struct PlayedFile {
    static constexpr uint32_t kHeaderBytes = 44;
    static constexpr uint32_t kMaxDataBytes = 0xFFFFFFFFu - kHeaderBytes; // later bytes are dropped

    std::string Path; // empty: none
    WaveFormat Format;
    std::FILE* Stream = nullptr;
    uint32_t DataBytes = 0;

    void Close()
    {
        if (Stream != nullptr)
            std::fclose(Stream);
        Stream = nullptr;
        Path.clear();
        DataBytes = 0;
    }

    void WriteSizes()
    {
        uint8_t size[4];
        const auto put = [&](uint32_t value, long at) {
            for (int i = 0; i < 4; ++i)
                size[i] = static_cast<uint8_t>(value >> (8 * i));
            std::fseek(Stream, at, SEEK_SET);
            std::fwrite(size, 1, 4, Stream);
        };
        put(kHeaderBytes - 8 + DataBytes, 4);
        put(DataBytes, 40);
        std::fseek(Stream, 0, SEEK_END);
        std::fflush(Stream);
    }

    // A fresh file for a playback device of this format on this path; the
    // file stays open (and grows) while devices of the same format follow.
    void Open(const std::string& path, const WaveFormat& format)
    {
        if (Stream != nullptr && Path == path && Format == format)
            return;
        Close();
        Stream = std::fopen(path.c_str(), "wb");
        if (Stream == nullptr)
            return; // nothing is written; playback goes on
        Path = path;
        Format = format;
        uint8_t header[kHeaderBytes] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16};
        uint8_t record[WaveFormat::kRecordBytes];
        EncodeWaveFormat(format, record);
        std::memcpy(header + 20, record, 16);
        std::memcpy(header + 36, "data", 4);
        std::fwrite(header, 1, kHeaderBytes, Stream);
        WriteSizes();
    }

    void Append(const uint8_t* bytes, size_t count)
    {
        if (Stream == nullptr)
            return;
        const size_t kept = std::min<size_t>(count, kMaxDataBytes - DataBytes);
        DataBytes += static_cast<uint32_t>(std::fwrite(bytes, 1, kept, Stream));
        WriteSizes();
    }
};
PlayedFile g_playedFile;

void SinkAppend(const uint8_t* bytes, size_t count)
{
    std::lock_guard guard(g_sinkLock);
    g_playedFile.Append(bytes, count);
    const size_t room = PlayedAudio::kMaxBytes - std::min(PlayedAudio::kMaxBytes, g_sink.Bytes.size());
    const size_t kept = std::min(room, count);
    g_sink.Bytes.insert(g_sink.Bytes.end(), bytes, bytes + kept);
    g_sink.DroppedBytes += count - kept;
}

void SinkVolume(uint32_t volume)
{
    std::lock_guard guard(g_sinkLock);
    g_sink.Volume = volume;
}

} // namespace

void NotePlayedFormat(const WaveFormat& format, const std::string& playedFile)
{
    std::lock_guard guard(g_sinkLock);
    g_sink.Format = format;
    if (playedFile.empty())
        g_playedFile.Close();
    else
        g_playedFile.Open(playedFile, format);
}

PlayedAudio TakePlayedAudio()
{
    std::lock_guard guard(g_sinkLock);
    PlayedAudio taken = std::move(g_sink);
    g_sink = PlayedAudio();
    g_sink.Format = taken.Format;
    g_sink.Volume = taken.Volume;
    return taken;
}

// --- Capture sources ---------------------------------------------------------

namespace {

class CaptureSource {
public:
    virtual ~CaptureSource() = default;
    // Fills count bytes of the device's format.
    virtual void Read(uint8_t* out, size_t count) = 0;
};

uint8_t SilenceByte(const WaveFormat& format)
{
    return format.BitsPerSample == 8 ? 0x80 : 0x00;
}

class SilenceSource final : public CaptureSource {
public:
    explicit SilenceSource(const WaveFormat& format) : m_byte(SilenceByte(format)) {}
    void Read(uint8_t* out, size_t count) override { std::memset(out, m_byte, count); }

private:
    uint8_t m_byte;
};

uint32_t Le32(const uint8_t* bytes)
{
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8
        | static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// The samples of a WAV file as frames of the device's format: channels mixed
// to one, the rate converted by taking the nearest earlier source frame, then
// spread over the device's channels; silence after the data.
class WaveFileSource final : public CaptureSource {
public:
    static Result<std::unique_ptr<CaptureSource>> Open(const std::string& hostPath,
        const WaveFormat& target)
    {
        auto opened = File::OpenHost(hostPath, FileAccess::Read, FileShare::Read,
            FileDisposition::OpenExisting);
        if (!opened)
            return opened.GetError();
        std::unique_ptr<WaveFileSource> source(new WaveFileSource(std::move(opened.Value()), target));
        Status read = source->ReadHeader();
        if (!read)
            return read.GetError();
        return std::unique_ptr<CaptureSource>(std::move(source));
    }

    void Read(uint8_t* out, size_t count) override
    {
        while (count > 0) {
            if (m_frameUsed == m_frame.size())
                MakeFrame();
            const size_t take = std::min(count, m_frame.size() - m_frameUsed);
            std::memcpy(out, m_frame.data() + m_frameUsed, take);
            m_frameUsed += take;
            out += take;
            count -= take;
        }
    }

private:
    WaveFileSource(File file, const WaveFormat& target)
        : m_file(std::move(file))
        , m_target(target)
        , m_frame(target.BlockAlign)
        , m_frameUsed(target.BlockAlign)
    {
    }

    Status ReadExact(uint64_t at, uint8_t* out, uint32_t count)
    {
        auto sought = m_file.Seek(static_cast<int64_t>(at), SeekOrigin::Begin);
        if (!sought)
            return sought.GetError();
        auto read = m_file.Read(out, count);
        if (!read)
            return read.GetError();
        return read.Value() == count ? Status() : Status(Error::InvalidData);
    }

    Status ReadHeader()
    {
        auto length = m_file.GetLength();
        if (!length)
            return length.GetError();
        const uint64_t fileLength = length.Value();
        uint8_t head[12];
        if (!ReadExact(0, head, sizeof head) || std::memcmp(head, "RIFF", 4) != 0
            || std::memcmp(head + 8, "WAVE", 4) != 0)
            return Error::InvalidData;
        bool haveFormat = false;
        uint64_t at = 12;
        for (;;) {
            uint8_t chunk[8];
            if (at + 8 > fileLength || !ReadExact(at, chunk, sizeof chunk))
                return Error::InvalidData; // no data chunk
            const uint32_t size = Le32(chunk + 4);
            at += 8;
            if (std::memcmp(chunk, "fmt ", 4) == 0) {
                uint8_t record[WaveFormat::kRecordBytes];
                const uint32_t count = std::min<uint32_t>(size, sizeof record);
                if (size < 16 || at + size > fileLength || !ReadExact(at, record, count))
                    return Error::InvalidData;
                m_source = DecodeWaveFormat(record, count);
                if (!m_source.IsPlayablePcm())
                    return Error::InvalidData;
                haveFormat = true;
            } else if (std::memcmp(chunk, "data", 4) == 0) {
                if (!haveFormat)
                    return Error::InvalidData;
                m_dataAt = at;
                m_dataEnd = at + std::min<uint64_t>(size, fileLength - at);
                m_readAt = m_dataAt;
                return {};
            }
            at += static_cast<uint64_t>(size) + (size & 1);
        }
    }

    // The next source frame mixed to one 16-bit sample; false at the end.
    bool NextSourceSample(int32_t& sample)
    {
        const uint32_t frameBytes = m_source.BlockAlign;
        if (m_readAt + frameBytes > m_dataEnd)
            return false;
        if (m_bufferUsed + frameBytes > m_bufferFilled) {
            const uint64_t left = m_dataEnd - m_readAt;
            const uint32_t want = static_cast<uint32_t>(
                std::min<uint64_t>(left, m_buffer.size() - m_buffer.size() % frameBytes));
            if (!ReadExact(m_readAt, m_buffer.data(), want)) {
                m_dataEnd = m_readAt; // a read that fails ends the data
                return false;
            }
            m_bufferFilled = want;
            m_bufferUsed = 0;
        }
        const uint8_t* frame = m_buffer.data() + m_bufferUsed;
        int32_t sum = 0;
        for (uint16_t channel = 0; channel < m_source.Channels; ++channel) {
            if (m_source.BitsPerSample == 8)
                sum += (static_cast<int32_t>(frame[channel]) - 128) * 256;
            else
                sum += static_cast<int16_t>(frame[2 * channel] | frame[2 * channel + 1] << 8);
        }
        sample = sum / m_source.Channels;
        m_bufferUsed += frameBytes;
        m_readAt += frameBytes;
        return true;
    }

    void MakeFrame()
    {
        // Target frame t shows source frame t * source rate / target rate.
        const uint64_t wanted = m_targetFrame * m_source.SamplesPerSec / m_target.SamplesPerSec;
        ++m_targetFrame;
        while (!m_atEnd && (!m_haveSample || m_sourceFrame < wanted)) {
            if (!NextSourceSample(m_sample)) {
                m_atEnd = true;
                break;
            }
            m_sourceFrame = m_haveSample ? m_sourceFrame + 1 : 0;
            m_haveSample = true;
        }
        m_frameUsed = 0;
        if (m_atEnd) {
            std::memset(m_frame.data(), SilenceByte(m_target), m_frame.size());
            return;
        }
        for (uint16_t channel = 0; channel < m_target.Channels; ++channel) {
            if (m_target.BitsPerSample == 8) {
                m_frame[channel] = static_cast<uint8_t>((m_sample >> 8) + 128);
            } else {
                m_frame[2 * channel] = static_cast<uint8_t>(m_sample & 0xFF);
                m_frame[2 * channel + 1] = static_cast<uint8_t>((m_sample >> 8) & 0xFF);
            }
        }
    }

    File m_file;
    WaveFormat m_target;
    WaveFormat m_source;
    uint64_t m_dataAt = 0;
    uint64_t m_dataEnd = 0;
    uint64_t m_readAt = 0;
    std::array<uint8_t, 4096> m_buffer{};
    uint32_t m_bufferFilled = 0;
    uint32_t m_bufferUsed = 0;
    uint64_t m_targetFrame = 0;
    uint64_t m_sourceFrame = 0; // index of m_sample
    bool m_haveSample = false;
    bool m_atEnd = false;
    int32_t m_sample = 0;
    std::vector<uint8_t> m_frame; // the current target frame
    size_t m_frameUsed;
};

// --- Clock engine ------------------------------------------------------------

// What the pump thread and the clock hook share. A device of n bytes per
// second moves floor(elapsed ms * n / 1000) bytes, in whole blocks, since it
// last became busy; while its queue is empty or it is paused it is idle, and
// time spent idle moves nothing.
struct ClockCore {
    ClockCore(std::shared_ptr<AudioStream> stream, const WaveFormat& format,
        std::unique_ptr<CaptureSource> source, bool running)
        : Stream(std::move(stream))
        , Format(format)
        , Source(std::move(source))
        , Running(running)
    {
    }

    static constexpr size_t kChunkBytes = 16384;

    void MoveDue() // Lock held
    {
        if (Quit || !Running)
            return;
        if (Stream->IsEmpty()) {
            Idle = true;
            return;
        }
        const uint64_t now = ClockNowMs();
        if (Idle) {
            BaseMs = now;
            BaseBytes = Moved;
            Idle = false;
        }
        uint64_t due = (now - BaseMs) * Format.AvgBytesPerSec / 1000;
        due -= due % Format.BlockAlign;
        const uint64_t target = BaseBytes + due;
        const bool capture = Stream->GetDirection() == AudioStream::Direction::Capture;
        while (Moved < target) {
            size_t chunk = static_cast<size_t>(std::min<uint64_t>(target - Moved, kChunkBytes));
            size_t moved = 0;
            if (capture) {
                chunk = std::min(chunk, Stream->QueuedBytes());
                if (chunk == 0)
                    break;
                Source->Read(Chunk.data(), chunk);
                moved = Stream->Record(Chunk.data(), chunk);
            } else {
                moved = Stream->Play(Chunk.data(), chunk);
                SinkAppend(Chunk.data(), moved);
            }
            Moved += moved;
            if (moved < chunk || moved == 0)
                break;
        }
        if (Stream->IsEmpty())
            Idle = true;
    }

    // How long the pump may wait before the head buffer is due.
    uint32_t NextWaitMs() // Lock held
    {
        if (Quit)
            return 0;
        if (!Running || Idle)
            return kInfinite;
        uint64_t bytes = Moved - BaseBytes + Stream->HeadRemaining();
        bytes += (Format.BlockAlign - bytes % Format.BlockAlign) % Format.BlockAlign;
        const uint64_t deadline =
            BaseMs + (bytes * 1000 + Format.AvgBytesPerSec - 1) / Format.AvgBytesPerSec;
        const uint64_t now = ClockNowMs();
        if (deadline <= now)
            return 1; // rounding: look again shortly rather than spin
        return static_cast<uint32_t>(std::min<uint64_t>(deadline - now, kInfinite - 1));
    }

    std::mutex Lock;
    const std::shared_ptr<AudioStream> Stream;
    const WaveFormat Format;
    const std::unique_ptr<CaptureSource> Source; // capture only
    std::array<uint8_t, kChunkBytes> Chunk{};    // guarded by Lock
    bool Running;                                // guarded by Lock
    bool Quit = false;                           // guarded by Lock
    bool Idle = true;                            // guarded by Lock
    uint64_t BaseMs = 0;                         // guarded by Lock
    uint64_t BaseBytes = 0;                      // guarded by Lock
    uint64_t Moved = 0;                          // guarded by Lock
    Event Wake{ResetMode::Auto};
};

class ClockEngine final : public AudioEngine {
public:
    explicit ClockEngine(std::shared_ptr<ClockCore> core)
        : m_core(std::move(core))
    {
        std::weak_ptr<ClockCore> weak = m_core;
        m_hook = RegisterClockHook([weak] {
            if (auto core = weak.lock()) {
                std::lock_guard guard(core->Lock);
                core->MoveDue();
            }
        });
        m_pump = std::thread([core = m_core] {
            for (;;) {
                uint32_t waitMs = 0;
                {
                    std::lock_guard guard(core->Lock);
                    if (core->Quit)
                        return;
                    core->MoveDue();
                    waitMs = core->NextWaitMs();
                }
                (void)core->Wake.Wait(waitMs);
            }
        });
    }

    ~ClockEngine() override
    {
        UnregisterClockHook(m_hook);
        {
            std::lock_guard guard(m_core->Lock);
            m_core->Quit = true;
        }
        m_core->Wake.Set();
        m_pump.join();
    }

    void Start() override
    {
        {
            std::lock_guard guard(m_core->Lock);
            if (!m_core->Running) {
                m_core->Running = true;
                m_core->Idle = true; // time starts now
            }
            m_core->MoveDue();
        }
        m_core->Wake.Set();
    }

    void Pause() override
    {
        {
            std::lock_guard guard(m_core->Lock);
            m_core->MoveDue();
            m_core->Running = false;
            m_core->Idle = true;
        }
        m_core->Wake.Set();
    }

    void Queued() override
    {
        {
            std::lock_guard guard(m_core->Lock);
            m_core->MoveDue(); // a device that was idle starts its time here
        }
        m_core->Wake.Set();
    }

    void SetVolume(uint32_t volume) override { SinkVolume(volume); }

private:
    std::shared_ptr<ClockCore> m_core;
    uint64_t m_hook = 0;
    std::thread m_pump;
};

} // namespace

Result<std::unique_ptr<AudioEngine>> OpenFileDevice(
    std::shared_ptr<AudioStream> stream, const WaveFormat& format, const std::string& captureFile)
{
    const bool capture = stream->GetDirection() == AudioStream::Direction::Capture;
    std::unique_ptr<CaptureSource> source;
    if (capture && !captureFile.empty()) {
        auto opened = WaveFileSource::Open(captureFile, format);
        if (!opened)
            return opened.GetError();
        source = std::move(opened.Value());
    } else if (capture) {
        source = std::make_unique<SilenceSource>(format);
    }
    auto core = std::make_shared<ClockCore>(std::move(stream), format, std::move(source), !capture);
    return std::unique_ptr<AudioEngine>(std::make_unique<ClockEngine>(std::move(core)));
}

} // namespace Platform
