#include "shell/RuntimeSound.h"

#include "platform/Audio.h"
#include "platform/File.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace {

struct Player {
    std::mutex Lock;
    std::unique_ptr<Platform::WaveOut> Device; // guarded by Lock
    std::unique_ptr<Platform::WaveBuffer> Buffer; // outlives the device's use of it
};

Player& GetPlayer()
{
    static Player player;
    return player;
}

std::atomic<uint32_t> g_soundCount{0};

uint32_t ReadLe32(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

// The format and the samples of a WAV file's bytes; false when it is not one
// the device can play.
bool ParseWave(const std::vector<uint8_t>& file, Platform::WaveFormat& format, size_t& dataStart, size_t& dataSize)
{
    if (file.size() < 12 || std::memcmp(file.data(), "RIFF", 4) != 0 || std::memcmp(file.data() + 8, "WAVE", 4) != 0)
        return false;
    bool haveFormat = false;
    size_t position = 12;
    while (position + 8 <= file.size()) {
        const uint8_t* chunk = file.data() + position;
        const size_t size = ReadLe32(chunk + 4);
        const size_t body = position + 8;
        if (size > file.size() - body)
            return false;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (size < 16)
                return false;
            format = Platform::DecodeWaveFormat(file.data() + body, size);
            haveFormat = format.FormatTag == Platform::WaveFormat::kPcm && format.Channels != 0 &&
                         format.BlockAlign != 0 && (format.BitsPerSample == 8 || format.BitsPerSample == 16);
            if (!haveFormat)
                return false;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat)
                return false;
            dataStart = body;
            dataSize = size - size % format.BlockAlign;
            return dataSize != 0;
        }
        position = body + size + (size & 1);
    }
    return false;
}

void StopLocked(Player& player)
{
    if (player.Device) {
        (void)player.Device->Reset();
        (void)player.Device->Close();
        player.Device.reset();
    }
    player.Buffer.reset();
}

} // namespace

bool PlayRuntimeSound(std::wstring_view terminalPath)
{
    auto opened = Platform::File::Open(terminalPath, Platform::FileAccess::Read, Platform::FileShare::Read,
        Platform::FileDisposition::OpenExisting);
    if (!opened.Ok())
        return false;
    Platform::File file = std::move(opened.Value());
    auto length = file.GetLength();
    if (!length.Ok() || length.Value() > kMaxSoundBytes)
        return false;
    std::vector<uint8_t> bytes(static_cast<size_t>(length.Value()));
    auto read = file.Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
    if (!read.Ok())
        return false;
    bytes.resize(read.Value());

    Platform::WaveFormat format;
    size_t dataStart = 0;
    size_t dataSize = 0;
    if (!ParseWave(bytes, format, dataStart, dataSize))
        return false;

    Player& player = GetPlayer();
    std::lock_guard lock(player.Lock);
    StopLocked(player);
    auto device = Platform::WaveOut::Open(format, 0); // no thread wants the done messages
    if (!device.Ok())
        return false;
    auto buffer = std::make_unique<Platform::WaveBuffer>(static_cast<uint32_t>(dataSize));
    std::memcpy(buffer->Data.data(), bytes.data() + dataStart, dataSize);
    if (!device.Value()->Prepare(*buffer).Ok() || !device.Value()->Write(*buffer).Ok()) {
        (void)device.Value()->Close();
        return false;
    }
    player.Device = std::move(device.Value());
    player.Buffer = std::move(buffer);
    g_soundCount.fetch_add(1);
    return true;
}

void StopRuntimeSound()
{
    Player& player = GetPlayer();
    std::lock_guard lock(player.Lock);
    StopLocked(player);
}

uint32_t GetRuntimeSoundCount()
{
    return g_soundCount.load();
}
