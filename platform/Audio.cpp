// Wave formats, device choice, and the wave-in and wave-out objects (each a
// WaveDevice) over an AudioStream and an engine (AudioFileDevice.cpp,
// AudioSdl.cpp).
#include "platform/Audio.h"

#include "platform/AudioEngine.h"
#include "platform/AudioStream.h"

#include <cstdlib>
#include <mutex>

namespace Platform {

// --- Wave formats ------------------------------------------------------------

WaveFormat WaveFormat::Pcm(uint32_t samplesPerSec, uint16_t bitsPerSample, uint16_t channels)
{
    WaveFormat format;
    format.FormatTag = kPcm;
    format.Channels = channels;
    format.SamplesPerSec = samplesPerSec;
    format.BitsPerSample = bitsPerSample;
    // Bits are rounded up to whole bytes: Pcm(22050, 16, 2) gives BlockAlign 2*2 = 4 and
    // AvgBytesPerSec 22050*4 = 88200.
    format.BlockAlign = static_cast<uint16_t>(channels * ((bitsPerSample + 7) / 8));
    format.AvgBytesPerSec = samplesPerSec * format.BlockAlign;
    format.ExtraSize = 0;
    return format;
}

bool WaveFormat::IsPlayablePcm() const
{
    if (FormatTag != kPcm || Channels < 1 || Channels > 8)
        return false;
    if (BitsPerSample != 8 && BitsPerSample != 16)
        return false;
    if (SamplesPerSec < 1 || SamplesPerSec > 384000)
        return false;
    // For 8 or 16 bits this equals Pcm's rounded value, so any format built by Pcm with valid
    // ranges passes; the defaults (16 bits, mono, 8000) give 2 and 16000.
    return BlockAlign == Channels * BitsPerSample / 8
        && AvgBytesPerSec == SamplesPerSec * BlockAlign;
}

namespace {

void Put16(uint8_t* out, uint16_t value)
{
    // Low byte first (little-endian), matching the 18-byte record layout.
    out[0] = static_cast<uint8_t>(value);
    out[1] = static_cast<uint8_t>(value >> 8);
}

void Put32(uint8_t* out, uint32_t value)
{
    Put16(out, static_cast<uint16_t>(value));
    // Low half at out, high half at out+2: 44100 (0xAC44) is written as 44 AC 00 00.
    Put16(out + 2, static_cast<uint16_t>(value >> 16));
}

} // namespace

void EncodeWaveFormat(const WaveFormat& format, uint8_t out[WaveFormat::kRecordBytes])
{
    Put16(out + 0, format.FormatTag);
    Put16(out + 2, format.Channels);
    Put32(out + 4, format.SamplesPerSec);
    Put32(out + 8, format.AvgBytesPerSec);
    Put16(out + 12, format.BlockAlign);
    Put16(out + 14, format.BitsPerSample);
    Put16(out + 16, format.ExtraSize);
}

WaveFormat DecodeWaveFormat(const uint8_t* record, size_t count)
{
    // Zero-filled, so bytes beyond count read as 0: a 16-byte record leaves ExtraSize 0, and count
    // 0 gives all fields 0, including FormatTag.
    uint8_t full[WaveFormat::kRecordBytes] = {};
    for (size_t i = 0; i < count && i < sizeof full; ++i)
        full[i] = record[i];
    // The bytes promote to int before the shift, so the high byte is not lost.
    auto get16 = [&](size_t at) { return static_cast<uint16_t>(full[at] | full[at + 1] << 8); };
    auto get32 = [&](size_t at) { return static_cast<uint32_t>(get16(at)) | static_cast<uint32_t>(get16(at + 2)) << 16; };
    WaveFormat format;
    format.FormatTag = get16(0);
    format.Channels = get16(2);
    format.SamplesPerSec = get32(4);
    format.AvgBytesPerSec = get32(8);
    format.BlockAlign = get16(12);
    format.BitsPerSample = get16(14);
    format.ExtraSize = get16(16);
    return format;
}

// --- Device choice -----------------------------------------------------------

namespace {

std::mutex g_deviceLock;
// Empty means no name was set, so GetAudioDevice falls back to the environment.
std::string g_device; // guarded by g_deviceLock; empty = VEK_AUDIO

enum class DeviceKind { Null, File, Sdl, Unknown };

struct DeviceChoice {
    DeviceKind Kind = DeviceKind::Null;
    std::string CaptureFile; // empty: silence
    std::string PlayedFile;  // empty: none
};

DeviceChoice ChooseDevice()
{
    const std::string name = GetAudioDevice();
    if (name.empty() || name == "null")
        return {};
    if (name == "sdl")
        return {DeviceKind::Sdl, {}, {}};
    // "file:IN", "file:IN;OUT" or "file:;OUT".
    if (name.starts_with("file:") && name.size() > 5) {
        const std::string files = name.substr(5);
        const size_t split = files.find(';');
        if (split == std::string::npos)
            return {DeviceKind::File, files, {}};
        if (split + 1 == files.size())
            return {DeviceKind::Unknown, {}, {}};
        return {DeviceKind::File, files.substr(0, split), files.substr(split + 1)};
    }
    return {DeviceKind::Unknown, {}, {}};
}

Result<std::unique_ptr<AudioEngine>> OpenChosenEngine(
    const std::shared_ptr<AudioStream>& stream, const WaveFormat& format)
{
    // Checked before the device choice, so a bad format is InvalidParameter whatever device is
    // named.
    if (!format.IsPlayablePcm())
        return Error::InvalidParameter;
    const DeviceChoice choice = ChooseDevice();
    switch (choice.Kind) {
    case DeviceKind::Unknown:
        return Error::InvalidParameter;
    case DeviceKind::Sdl: {
        auto engine = OpenSdlDevice(stream, format);
        if (engine)
            return std::move(engine.Value());
        // A failed SDL open takes the same path as the null device below, with no played file.
        break; // no sound card here: the null device stands in
    }
    case DeviceKind::Null:
    case DeviceKind::File:
        break;
    }
    // Only playback devices record their format for the played-audio sink, with the played path,
    // which is empty except for a file device.
    if (stream->GetDirection() == AudioStream::Direction::Playback)
        NotePlayedFormat(format, choice.PlayedFile);
    const bool fromFile =
        choice.Kind == DeviceKind::File && stream->GetDirection() == AudioStream::Direction::Capture;
    // An empty path gives silence, so only a file device in capture direction reads samples.
    return OpenFileDevice(stream, format, fromFile ? choice.CaptureFile : std::string());
}

} // namespace

void SetAudioDevice(std::string_view device)
{
    std::lock_guard guard(g_deviceLock);
    g_device = device;
}

std::string GetAudioDevice()
{
    {
        std::lock_guard guard(g_deviceLock);
        // A name set with SetAudioDevice wins; the lock is released before the environment is
        // read.
        if (!g_device.empty())
            return g_device;
    }
    const char* fromEnvironment = std::getenv("VEK_AUDIO");
    // Without VEK_AUDIO the answer is "null".
    return fromEnvironment ? std::string(fromEnvironment) : std::string("null");
}

// --- WaveDevice --------------------------------------------------------------

WaveDevice::~WaveDevice()
{
    (void)Close();
}

Status WaveDevice::OpenEngine(std::shared_ptr<AudioStream> stream, const WaveFormat& format)
{
    auto engine = OpenChosenEngine(stream, format);
    if (!engine)
        return engine.GetError();
    // Members are set only after the engine opens, so a failed open leaves m_engine null and the
    // device counts as closed.
    m_format = format;
    m_stream = std::move(stream);
    m_engine = std::move(engine.Value());
    return {};
}

Status WaveDevice::Prepare(WaveBuffer& buffer)
{
    // A null m_engine means closed or never opened; buffer state itself is kept by the stream.
    return m_engine ? m_stream->Prepare(buffer) : Status(Error::InvalidHandle);
}

Status WaveDevice::Unprepare(WaveBuffer& buffer)
{
    return m_engine ? m_stream->Unprepare(buffer) : Status(Error::InvalidHandle);
}

Status WaveDevice::Queue(WaveBuffer& buffer)
{
    if (!m_engine)
        return Error::InvalidHandle;
    Status added = m_stream->Add(buffer);
    // The engine is told of a new buffer only when the stream accepted it.
    if (added)
        m_engine->Queued();
    return added;
}

Status WaveDevice::StartMoving()
{
    if (!m_engine)
        return Error::InvalidHandle;
    m_engine->Start();
    return {};
}

Status WaveDevice::Pause()
{
    if (!m_engine)
        return Error::InvalidHandle;
    m_engine->Pause();
    return {};
}

Status WaveDevice::HandBackAll()
{
    if (!m_engine)
        return Error::InvalidHandle;
    // The engine pauses first, so no bytes move while the stream hands buffers back and its
    // position restarts.
    m_engine->Pause();
    m_stream->HandBackAll();
    m_stream->ResetPosition();
    return {};
}

Status WaveDevice::Close()
{
    // A second Close, including the one in the destructor, answers InvalidHandle and does nothing.
    if (!m_engine)
        return Error::InvalidHandle;
    m_engine.reset(); // stops the engine before the buffers go back
    m_stream->Close();
    return {};
}

uint64_t WaveDevice::GetPositionBytes() const
{
    // Checks m_stream, not m_engine, so this does not fail after Close; it gives 0 only when no
    // stream was ever set.
    return m_stream ? m_stream->GetPositionBytes() : 0;
}

// --- WaveIn ------------------------------------------------------------------

Result<std::unique_ptr<WaveIn>> WaveIn::Open(const WaveFormat& format, uint32_t callbackThreadId)
{
    // The constructor is private, so the object is made with new inside this static member.
    std::unique_ptr<WaveIn> device(new WaveIn());
    Status opened = device->OpenEngine(
        std::make_shared<AudioStream>(AudioStream::Direction::Capture, callbackThreadId), format);
    if (!opened)
        return opened.GetError();
    return device;
}

Status WaveIn::AddBuffer(WaveBuffer& buffer)
{
    return Queue(buffer);
}

Status WaveIn::Start()
{
    return StartMoving();
}

Status WaveIn::Stop()
{
    Status paused = Pause();
    // The partly filled buffer goes back only when the pause succeeded.
    if (paused)
        m_stream->HandBackPartial();
    return paused;
}

Status WaveIn::Reset()
{
    return HandBackAll();
}

// --- WaveOut -----------------------------------------------------------------

Result<std::unique_ptr<WaveOut>> WaveOut::Open(const WaveFormat& format, uint32_t callbackThreadId)
{
    std::unique_ptr<WaveOut> device(new WaveOut());
    Status opened = device->OpenEngine(
        std::make_shared<AudioStream>(AudioStream::Direction::Playback, callbackThreadId), format);
    if (!opened)
        return opened.GetError();
    return device;
}

Status WaveOut::Write(WaveBuffer& buffer)
{
    return Queue(buffer);
}

Status WaveOut::Restart()
{
    return StartMoving();
}

Status WaveOut::Reset()
{
    Status handedBack = HandBackAll();
    // Unlike WaveIn::Reset, playback restarts after the hand-back, so the device is left unpaused.
    if (handedBack)
        m_engine->Start();
    return handedBack;
}

Status WaveOut::SetVolume(uint32_t volume)
{
    if (!m_engine)
        return Error::InvalidHandle;
    // The value is stored before the engine applies it; GetVolume answers from here, 0xFFFFFFFF
    // until first set.
    m_volume = volume;
    m_engine->SetVolume(volume);
    return {};
}

uint32_t WaveOut::GetVolume() const
{
    return m_volume;
}

} // namespace Platform
