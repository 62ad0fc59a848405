// What moves the bytes of an open wave device (internal to libvekplat).
//
// WaveIn and WaveOut keep the buffer queue (AudioStream); an engine decides
// when bytes move and where they come from or go to. Two engines exist:
//
//   AudioFileDevice.cpp  the null/file device: a pump on the one clock,
//                        silence or a WAV file for capture, the played-audio
//                        sink for playback;
//   AudioSdl.cpp         the host's sound card through SDL2.
//
// The device object owns its engine; destroying the engine stops it, and no
// call into the stream follows. Every operation may be called from any thread.
#pragma once

#include "platform/Audio.h"
#include "platform/AudioStream.h"

#include <memory>
#include <string>

namespace Platform {

class AudioEngine {
public:
    virtual ~AudioEngine() = default;

    // Bytes start (capture) or go on (playback after Pause) moving.
    virtual void Start() = 0;
    // Moves what is due by now, then stops moving bytes.
    virtual void Pause() = 0;
    // A buffer was queued.
    virtual void Queued() = 0;
    // Playback volume (left low word, right high word).
    virtual void SetVolume(uint32_t volume) = 0;
};

// The null device, or the file device when captureFile (a host path) is not
// empty. Capture devices start paused, playback devices running.
[[nodiscard]] Result<std::unique_ptr<AudioEngine>> OpenFileDevice(
    std::shared_ptr<AudioStream> stream, const WaveFormat& format, const std::string& captureFile);

// NotSupported when the build lacks SDL2 or no sound device opens.
[[nodiscard]] Result<std::unique_ptr<AudioEngine>> OpenSdlDevice(
    std::shared_ptr<AudioStream> stream, const WaveFormat& format);

// Notes the format of a playback device opened on the null or file device,
// and the host path of the WAV file that its bytes are written to as well
// (empty: none).
void NotePlayedFormat(const WaveFormat& format, const std::string& playedFile);

} // namespace Platform
