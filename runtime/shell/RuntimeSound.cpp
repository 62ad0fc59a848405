/*
 * Plays one WAV file at a time through a single process-wide Player. PlayRuntimeSound reads and
 * checks the file, then stops and joins any earlier player thread. It starts a new thread, opens
 * the device so its done messages go to that thread's id, and queues one buffer. Each sound
 * carries a generation number: StopLocked raises it so that messages of an older sound are
 * ignored, and it hands the thread back to be joined outside the lock, because OnSoundPlayed takes
 * the lock. The Done event lets a Wait caller block until the buffer has played or the sound was
 * stopped.
 */
#include "shell/RuntimeSound.h"

#include "platform/Audio.h"
#include "platform/Event.h"
#include "platform/File.h"
#include "platform/MessageQueue.h"
#include "platform/Thread.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace {

struct Player {
    std::mutex Lock;
    // Guarded by Lock.
    std::unique_ptr<Platform::WaveOut> Device;
    std::unique_ptr<Platform::WaveBuffer> Buffer; // outlives the device's use of it
    std::unique_ptr<Platform::Thread> Thread;     // takes the device's done messages
    std::shared_ptr<Platform::Event> Done;        // set once the sound has ended
    uint64_t Generation = 0;                      // of the sound playing; stale messages are ignored
    bool Loop = false;
    // Atomic because IsRuntimeSoundPlaying reads it without taking Lock.
    std::atomic<bool> Playing{false};
};

// Never destroyed: a player thread may still be ending when the process does.
Player& GetPlayer()
{
    static Player* player = new Player;
    return *player;
}

// Raised only once a sound's buffer has been queued on the device, so files that fail to play are
// not counted.
std::atomic<uint32_t> g_soundCount{0};

uint32_t ReadLe32(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

// The format and the samples of a WAV file's bytes; false when it is not one
// the device can play.
bool ParseWave(const std::vector<uint8_t>& file, Platform::WaveFormat& format, size_t& dataStart, size_t& dataSize)
{
    // The 12-byte header is "RIFF", a size and "WAVE"; anything shorter or different is refused.
    if (file.size() < 12 || std::memcmp(file.data(), "RIFF", 4) != 0 || std::memcmp(file.data() + 8, "WAVE", 4) != 0)
        return false;
    bool haveFormat = false;
    size_t position = 12;
    // Each chunk has an 8-byte header (four-letter id, little-endian size) and a body padded to
    // even length. A 5-byte chunk at 12 is followed by the next one at 12 + 8 + 5 + 1 = 26.
    while (position + 8 <= file.size()) {
        const uint8_t* chunk = file.data() + position;
        const size_t size = ReadLe32(chunk + 4);
        const size_t body = position + 8;
        // The size is compared with the bytes left after the header, a form that cannot overflow.
        if (size > file.size() - body)
            return false;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (size < 16)
                return false;
            format = Platform::DecodeWaveFormat(file.data() + body, size);
            // A "fmt " chunk that is not 8- or 16-bit PCM with channels and block alignment
            // rejects the whole file; a later "fmt " is never looked for.
            haveFormat = format.FormatTag == Platform::WaveFormat::kPcm && format.Channels != 0 &&
                         format.BlockAlign != 0 && (format.BitsPerSample == 8 || format.BitsPerSample == 16);
            if (!haveFormat)
                return false;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            // A "data" chunk that comes before any "fmt " chunk rejects the file.
            if (!haveFormat)
                return false;
            dataStart = body;
            // Trimmed to whole blocks: 1001 bytes with BlockAlign 4 play 1000. A chunk smaller
            // than one block leaves 0, which is not playable.
            dataSize = size - size % format.BlockAlign;
            return dataSize != 0;
        }
        position = body + size + (size & 1);
    }
    return false;
}

// Ends the sound playing; the player thread, for the caller to join
// without the lock (the thread takes the lock for each message).
std::unique_ptr<Platform::Thread> StopLocked(Player& player)
{
    // Raised first, under the lock, so any done message the old thread handles after this finds a
    // stale generation and ends that thread.
    ++player.Generation;
    if (player.Device) {
        (void)player.Device->Reset();
        (void)player.Device->Close();
        player.Device.reset();
    }
    player.Buffer.reset();
    // Setting Done releases a caller waiting in Wait mode before the event is dropped.
    if (player.Done)
        player.Done->Set();
    player.Done.reset();
    player.Playing = false;
    player.Loop = false;
    // The quit is posted only to a thread still running, but the thread is handed back either way
    // so that it is always joined.
    if (player.Thread && !player.Thread->HasEnded())
        (void)Platform::PostThreadMessage(player.Thread->GetId(), Platform::kQuitMessage, 0, 0);
    return std::move(player.Thread);
}

void JoinPlayerThread(std::unique_ptr<Platform::Thread> thread)
{
    if (thread)
        (void)thread->Join(Platform::kInfinite);
}

// The buffer of sound generation has played: queued again while looping,
// else the sound has ended. False when the thread has nothing more to do.
bool OnSoundPlayed(Player& player, uint64_t generation)
{
    std::lock_guard lock(player.Lock);
    if (generation != player.Generation)
        return false;
    // A looping sound queues the same buffer again. A failed Write ends the sound just like a
    // finished one.
    if (player.Loop && player.Device && player.Buffer && player.Device->Write(*player.Buffer).Ok())
        return true;
    player.Playing = false;
    if (player.Done)
        player.Done->Set();
    return false;
}

uint32_t PlayerThread(Player& player, uint64_t generation)
{
    Platform::Message message;
    // The thread ends when GetMessage stops the loop (a quit message) or when a done message finds
    // nothing more to play.
    while (Platform::GetMessage(message)) {
        if (message.Number == Platform::kWaveOutDoneMessage && !OnSoundPlayed(player, generation))
            break;
    }
    return 0;
}

} // namespace

bool PlayRuntimeSound(std::wstring_view terminalPath, RuntimeSoundMode mode)
{
    auto opened = Platform::File::Open(terminalPath, Platform::FileAccess::Read, Platform::FileShare::Read,
        Platform::FileDisposition::OpenExisting);
    if (!opened.Ok())
        return false;
    Platform::File file = std::move(opened.Value());
    auto length = file.GetLength();
    if (!length.Ok() || length.Value() > kMaxSoundBytes)
        return false;
    // The length is at most kMaxSoundBytes, so the casts to size_t and uint32_t keep it whole.
    std::vector<uint8_t> bytes(static_cast<size_t>(length.Value()));
    auto read = file.Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
    if (!read.Ok())
        return false;
    // A short read shrinks the bytes, and ParseWave then checks the chunks against what was
    // actually read.
    bytes.resize(read.Value());

    Platform::WaveFormat format;
    size_t dataStart = 0;
    size_t dataSize = 0;
    if (!ParseWave(bytes, format, dataStart, dataSize))
        return false;

    Player& player = GetPlayer();
    std::shared_ptr<Platform::Event> done;
    {
        std::unique_lock lock(player.Lock);
        // The old thread is joined with the lock released, because it needs the lock to handle its
        // last message.
        std::unique_ptr<Platform::Thread> previous = StopLocked(player);
        lock.unlock();
        JoinPlayerThread(std::move(previous));
        lock.lock();
        // Another sound may have started meanwhile: it is stopped too.
        previous = StopLocked(player);
        if (previous) {
            lock.unlock();
            JoinPlayerThread(std::move(previous));
            lock.lock();
        }
        // The new thread keeps this generation, which matches only until the next StopLocked.
        const uint64_t generation = player.Generation;
        auto thread = Platform::Thread::Create(
            [&player, generation] { return PlayerThread(player, generation); }, Platform::Thread::StartMode::Running);
        if (!thread.Ok())
            return false;
        // The device is opened after the thread because its done messages are addressed to the
        // thread's id.
        auto device = Platform::WaveOut::Open(format, thread.Value()->GetId());
        auto buffer = std::make_unique<Platform::WaveBuffer>(static_cast<uint32_t>(dataSize));
        std::memcpy(buffer->Data.data(), bytes.data() + dataStart, dataSize);
        // On any failure the device is closed and the thread is told to quit. It is kept in
        // Thread, not joined here, so that the next sound or a stop joins it.
        if (!device.Ok() || !device.Value()->Prepare(*buffer).Ok() || !device.Value()->Write(*buffer).Ok()) {
            if (device.Ok())
                (void)device.Value()->Close();
            (void)Platform::PostThreadMessage(thread.Value()->GetId(), Platform::kQuitMessage, 0, 0);
            player.Thread = std::move(thread.Value()); // joined by the next sound
            return false;
        }
        player.Device = std::move(device.Value());
        player.Buffer = std::move(buffer);
        player.Thread = std::move(thread.Value());
        player.Loop = mode == RuntimeSoundMode::Loop;
        // A fresh manual-reset event for each sound; the local copy in done keeps it alive for a
        // waiter after StopLocked drops player.Done.
        player.Done = std::make_shared<Platform::Event>(Platform::ResetMode::Manual);
        player.Playing = true;
        done = player.Done;
        g_soundCount.fetch_add(1);
    }
    // Waits outside the lock. OnSoundPlayed sets the event when the buffer has played; a stop or a
    // new sound sets it through StopLocked.
    if (mode == RuntimeSoundMode::Wait)
        (void)done->Wait(Platform::kInfinite);
    return true;
}

void StopRuntimeSound()
{
    Player& player = GetPlayer();
    std::unique_lock lock(player.Lock);
    // The thread is handed out under the lock and joined after unlocking, for the same reason as
    // in PlayRuntimeSound.
    std::unique_ptr<Platform::Thread> thread = StopLocked(player);
    lock.unlock();
    JoinPlayerThread(std::move(thread));
}

uint32_t GetRuntimeSoundCount()
{
    return g_soundCount.load();
}

bool IsRuntimeSoundPlaying()
{
    return GetPlayer().Playing.load();
}
