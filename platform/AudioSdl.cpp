// The host's sound card through SDL2, for desktop runs.
//
// SDL's audio thread calls back for bytes; the callback moves them through
// the device's AudioStream, so buffers come back exactly as with the null
// device, only paced by the sound card. SDL converts between the device's
// format and the card's. Built only when SDL2 is present (VEK_HAVE_SDL2).
#include "platform/AudioEngine.h"

#if defined(VEK_HAVE_SDL2)
#include "platform/SdlLibrary.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace Platform {

namespace {

// Bound before any engine exists (OpenSdlDevice).
const SdlEntries& Sdl()
{
    return *GetSdl();
}

class SdlEngine final : public AudioEngine {
public:
    SdlEngine(std::shared_ptr<AudioStream> stream, const WaveFormat& format)
        : m_stream(std::move(stream))
        , m_format(format)
    {
    }

    ~SdlEngine() override
    {
        if (m_device != 0)
            Sdl().CloseAudioDevice(m_device); // waits for a running callback
        if (m_initialised)
            Sdl().QuitSubSystem(SDL_INIT_AUDIO);
    }

    Status Open()
    {
        if (Sdl().InitSubSystem(SDL_INIT_AUDIO) != 0)
            return Error::NotSupported;
        m_initialised = true;
        SDL_AudioSpec wanted{};
        wanted.freq = static_cast<int>(m_format.SamplesPerSec);
        wanted.format = m_format.BitsPerSample == 8 ? AUDIO_U8 : AUDIO_S16LSB;
        wanted.channels = static_cast<Uint8>(m_format.Channels);
        wanted.samples = 512;
        wanted.callback = &SdlEngine::Callback;
        wanted.userdata = this;
        const bool capture = m_stream->GetDirection() == AudioStream::Direction::Capture;
        SDL_AudioSpec obtained{};
        m_device = Sdl().OpenAudioDevice(nullptr, capture ? 1 : 0, &wanted, &obtained, 0);
        if (m_device == 0)
            return Error::NotSupported;
        if (!capture)
            Sdl().PauseAudioDevice(m_device, 0);
        return {};
    }

    void Start() override { Sdl().PauseAudioDevice(m_device, 0); }
    // SDL holds the device lock while pausing, so no callback runs afterwards.
    void Pause() override { Sdl().PauseAudioDevice(m_device, 1); }
    void Queued() override {}
    void SetVolume(uint32_t volume) override { m_volume = volume; }

private:
    static void Callback(void* user, Uint8* bytes, int length)
    {
        auto* engine = static_cast<SdlEngine*>(user);
        const auto count = static_cast<size_t>(std::max(length, 0));
        if (engine->m_stream->GetDirection() == AudioStream::Direction::Capture) {
            engine->m_stream->Record(bytes, count); // bytes with no buffer queued are lost
            return;
        }
        const size_t played = engine->m_stream->Play(bytes, count);
        const uint8_t silence = engine->m_format.BitsPerSample == 8 ? 0x80 : 0x00;
        std::memset(bytes + played, silence, count - played);
        engine->ApplyVolume(bytes, played);
    }

    // Scales by the louder channel's setting; the card mixes the rest.
    void ApplyVolume(Uint8* bytes, size_t count)
    {
        const uint32_t volume = m_volume.load();
        const uint32_t level = std::max(volume & 0xFFFF, volume >> 16);
        if (level == 0xFFFF)
            return;
        if (m_format.BitsPerSample == 8) {
            for (size_t i = 0; i < count; ++i)
                bytes[i] = static_cast<Uint8>(128 + (static_cast<int32_t>(bytes[i]) - 128) * static_cast<int32_t>(level) / 0xFFFF);
            return;
        }
        for (size_t i = 0; i + 1 < count; i += 2) {
            int32_t sample = static_cast<int16_t>(bytes[i] | bytes[i + 1] << 8);
            sample = sample * static_cast<int32_t>(level) / 0xFFFF;
            bytes[i] = static_cast<Uint8>(sample & 0xFF);
            bytes[i + 1] = static_cast<Uint8>((sample >> 8) & 0xFF);
        }
    }

    std::shared_ptr<AudioStream> m_stream;
    WaveFormat m_format;
    SDL_AudioDeviceID m_device = 0;
    bool m_initialised = false;
    std::atomic<uint32_t> m_volume{0xFFFFFFFF};
};

} // namespace

Result<std::unique_ptr<AudioEngine>> OpenSdlDevice(
    std::shared_ptr<AudioStream> stream, const WaveFormat& format)
{
    if (GetSdl() == nullptr)
        return Error::NotSupported;
    auto engine = std::make_unique<SdlEngine>(std::move(stream), format);
    Status opened = engine->Open();
    if (!opened)
        return opened.GetError();
    return std::unique_ptr<AudioEngine>(std::move(engine));
}

} // namespace Platform

#else

namespace Platform {

Result<std::unique_ptr<AudioEngine>> OpenSdlDevice(std::shared_ptr<AudioStream>, const WaveFormat&)
{
    return Error::NotSupported;
}

} // namespace Platform

#endif
