// libFuzzer target: untrusted bytes read as a WAV file, twice: by the worker's
// WAV reader (open, read every sample block, seek, length and position) and
// by the capture device that records from a WAV file (a few buffers captured
// on the manual clock). Nothing may crash or read outside what it was given.
#include "foundation/CWaveWorker.h"
#include "foundation/WaveFile.h"
#include "platform/Audio.h"
#include "platform/Clock.h"
#include "platform/MessageQueue.h"
#include "platform/fuzz/FuzzRoot.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

void Capture(const std::filesystem::path& file)
{
    Platform::SetAudioDevice("file:" + file.string());
    for (uint16_t bits : {8, 16}) {
        auto opened = Platform::WaveIn::Open(Platform::WaveFormat::Pcm(11025, bits, 2),
            Platform::GetCurrentThreadId());
        if (!opened)
            return;
        Platform::WaveIn& in = *opened.Value();
        Platform::WaveBuffer buffer(4096);
        if (!in.Prepare(buffer) || !in.AddBuffer(buffer) || !in.Start())
            return;
        Platform::AdvanceClock(200);
        (void)in.Close();
    }
    Platform::Message message;
    while (Platform::PeekMessage(message, Platform::PeekMode::Remove)) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool manualClock = [] {
        Platform::UseManualClock(1000);
        return true;
    }();
    (void)manualClock;
    const std::filesystem::path file = VekFuzz::WriteInput("in.wav", data, size);

    CWaveWorker worker;
    if (WaveFileOpen(worker, L"\\in.wav")) {
        uint8_t block[512];
        uint64_t total = 0;
        while (uint32_t read = WaveFileRead(worker, block, sizeof block))
            total += read;
        if (total > size)
            std::abort(); // more samples than the file holds
        (void)WaveGetLength(worker);
        (void)WaveGetPosition(worker);
        WaveFileSeek(worker);
        (void)WaveFileRead(worker, block, sizeof block);
        (void)WaveFileClose(worker);
    }
    Capture(file);
    return 0;
}
