// Divisions: writing (create, append, close); reading (open, chunk walk, read,
// seek, length and position); recording buffers; levels.
#include "foundation/WaveFile.h"

#include "foundation/CWaveWorker.h"
#include "foundation/TException.h"
#include "foundation/TFile.h"
#include "platform/Clock.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Header this writer produces: 12 bytes of RIFF head, the 8-byte fmt chunk head, the format record
// written at 20, and the 8-byte data chunk head at 38, so samples start at 46.
constexpr uint32_t kHeaderBytes = 46;
// The data chunk's size field, right after "data" at 38.
constexpr uint32_t kDataSizeField = 42;
constexpr uint32_t kRiffSizeField = 4;
// The RIFF size counts everything after the file's first 8 bytes: 1000 data bytes give 1038.
constexpr uint32_t kRiffSizeOverData = kHeaderBytes - 8; // 38
// The RIFF size (data + 38) must fit 32 bits, and so must the file.
constexpr uint32_t kMaxDataBytes = 0xFFFFFFFFu - kHeaderBytes;
// A "fmt " chunk longer than this is no format we could play.
constexpr uint32_t kMaxFormatChunk = 4096;

// Little-endian store used for both size patches in WaveFileClose.
void PutLe32(uint8_t* out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t GetLe32(const uint8_t* bytes)
{
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8
        | static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// Reads exactly count bytes or throws.
void ReadExact(TFile& file, void* out, uint32_t count)
{
    // A short read throws just like a failed one, so the header parser needs no separate length
    // check after each fixed-size read.
    if (file.Read(out, count) != count)
        throw TXCeptFile(TXCeptFile::kOther);
}

} // namespace

// --- Writing -----------------------------------------------------------------

bool WaveFileCreate(CWaveWorker& worker, std::wstring_view fileName)
{
    // Each entry point in this file takes m_waveMutex, which serialises their use of the file, the
    // tracked position and the sizes.
    Platform::CriticalSectionGuard guard(worker.m_waveMutex);
    // An open file is closed first, which also patches its sizes if it was being written.
    if (worker.m_file)
        (void)WaveFileClose(worker);
    uint8_t header[kHeaderBytes];
    // The spaces at 4 and 42 hold the RIFF and data sizes until WaveFileClose writes them.
    std::memcpy(header, "RIFF    WAVEfmt ", 16);
    PutLe32(header + 16, Platform::WaveFormat::kRecordBytes);
    Platform::EncodeWaveFormat(worker.m_format, header + 20);
    std::memcpy(header + 38, "data    ", 8);
    try {
        // The file is stored in worker only after the header is written, so a failed create leaves
        // no file open.
        auto file = std::make_unique<TFile>(fileName, 2);
        file->Write(header, sizeof header);
        worker.m_file = std::move(file);
    } catch (const TException&) {
        return false;
    }
    // Positions start right after the header; m_filePosition mirrors the file pointer so that
    // Append can skip the seek.
    worker.m_writing = true;
    worker.m_dataStart = kHeaderBytes;
    worker.m_dataSizeField = kDataSizeField;
    worker.m_dataSize = 0;
    worker.m_filePosition = kHeaderBytes;
    return true;
}

bool WaveFileAppend(CWaveWorker& worker, const Platform::WaveBuffer& buffer)
{
    Platform::CriticalSectionGuard guard(worker.m_waveMutex);
    if (!worker.m_file)
        return false;
    // Buffers that arrive while paused or stopping are dropped but reported as handled.
    if (worker.m_state.load() != CWaveWorker::kStateRecording)
        return true; // paused or stopping: the buffer is not kept
    // Never copies more than the buffer holds, even if BytesRecorded claims more.
    const uint32_t count = std::min<uint32_t>(buffer.BytesRecorded,
        static_cast<uint32_t>(std::min<size_t>(buffer.Data.size(), 0xFFFFFFFFu)));
    if (count == 0)
        return true;
    // Refuses a file opened for reading and any buffer that would push the data past
    // kMaxDataBytes; with 10 bytes of room left, a 20-byte buffer fails and nothing is written.
    if (!worker.m_writing || count > kMaxDataBytes - worker.m_dataSize)
        return false;
    const uint32_t end = worker.m_dataStart + worker.m_dataSize;
    try {
        // Appending always writes at the end of the data, wherever a read or seek left the file
        // pointer.
        if (worker.m_filePosition != end)
            worker.m_file->Seek(end);
        worker.m_filePosition = end;
        worker.m_file->Write(buffer.Data.data(), count);
    } catch (const TException&) {
        // Keep the file whole up to the last buffer that fitted.
        try {
            // Cuts off whatever part of the failed buffer reached the disk; m_dataSize is not
            // advanced.
            worker.m_file->SetLength(end);
            worker.m_file->Seek(end);
        } catch (const TException&) {
        }
        return false;
    }
    worker.m_dataSize += count;
    worker.m_filePosition = end + count;
    return true;
}

bool WaveFileClose(CWaveWorker& worker)
{
    Platform::CriticalSectionGuard guard(worker.m_waveMutex);
    if (!worker.m_file)
        return false;
    bool written = true;
    // Only a file being written gets its size fields patched; a file opened for reading is simply
    // released.
    if (worker.m_writing) {
        uint8_t size[4];
        try {
            // The data size goes in first, then the RIFF size derived from the same count.
            PutLe32(size, worker.m_dataSize);
            worker.m_file->Seek(worker.m_dataSizeField);
            worker.m_file->Write(size, 4);
            PutLe32(size, worker.m_dataSize + kRiffSizeOverData);
            worker.m_file->Seek(kRiffSizeField);
            worker.m_file->Write(size, 4);
        } catch (const TException&) {
            written = false;
        }
    }
    // The file is released even when patching failed; the result only reports that failure.
    worker.m_file.reset();
    worker.m_writing = false;
    return written;
}

// --- Reading -----------------------------------------------------------------

bool WaveFindChunk(CWaveWorker& worker, const char tag[4])
{
    Platform::CriticalSectionGuard guard(worker.m_waveMutex);
    if (!worker.m_file)
        return false;
    try {
        const uint64_t length = worker.m_file->GetLength();
        // Walks chunk heads from the tracked position; 64-bit arithmetic keeps a huge chunk size
        // from wrapping back into the file.
        uint64_t at = worker.m_filePosition;
        for (;;) {
            // With fewer than 8 bytes left there is no further chunk head, so the tag is absent.
            if (at + 8 > length)
                return false;
            uint8_t head[8];
            worker.m_file->Seek(static_cast<uint32_t>(at));
            ReadExact(*worker.m_file, head, sizeof head);
            if (std::memcmp(head, tag, 4) == 0) {
                // On a match, both the file and m_filePosition stand on the chunk's size field,
                // which the caller reads next.
                worker.m_file->Seek(static_cast<uint32_t>(at + 4));
                worker.m_filePosition = static_cast<uint32_t>(at + 4);
                return true;
            }
            const uint32_t size = GetLe32(head + 4);
            // Chunks are padded to even length: a 17-byte chunk moves the walk 8 + 17 + 1 = 26
            // bytes.
            at += 8 + static_cast<uint64_t>(size) + (size & 1);
        }
    } catch (const TException&) {
        return false;
    }
}

bool WaveFileOpen(CWaveWorker& worker, std::wstring_view fileName)
{
    Platform::CriticalSectionGuard guard(worker.m_waveMutex);
    // The header checks, on the open file at offset 0.
    auto readHeader = [&](TFile& file, Platform::WaveFormat& format, uint32_t& dataStart,
                          uint32_t& dataSize) -> bool {
        const uint64_t length = file.GetLength();
        uint8_t head[12];
        ReadExact(file, head, sizeof head);
        if (std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0)
            return false;
        // The chunk walk starts after the 12-byte RIFF/WAVE head.
        worker.m_filePosition = sizeof head;

        if (!WaveFindChunk(worker, "fmt "))
            return false;
        uint8_t sizeBytes[4];
        ReadExact(file, sizeBytes, 4);
        const uint32_t formatSize = GetLe32(sizeBytes);
        // m_filePosition still points at the size field, so the chunk contents start 4 bytes
        // later.
        const uint64_t formatAt = static_cast<uint64_t>(worker.m_filePosition) + 4;
        // Only a format chunk of 16 to 4096 bytes that lies wholly inside the file is accepted.
        if (formatSize < 16 || formatSize > kMaxFormatChunk || formatAt + formatSize > length)
            return false;
        uint8_t record[Platform::WaveFormat::kRecordBytes] = {};
        // Reads at most the record size; the rest of a longer chunk is skipped by the position set
        // below.
        const uint32_t recordBytes = std::min<uint32_t>(formatSize, sizeof record);
        ReadExact(file, record, recordBytes);
        format = Platform::DecodeWaveFormat(record, recordBytes);
        if (!format.IsPlayablePcm())
            return false;

        // Resumes the walk after the whole fmt chunk and its pad byte.
        worker.m_filePosition = static_cast<uint32_t>(formatAt + formatSize + (formatSize & 1));
        if (!WaveFindChunk(worker, "data"))
            return false;
        ReadExact(file, sizeBytes, 4);
        dataSize = GetLe32(sizeBytes);
        const uint64_t dataAt = static_cast<uint64_t>(worker.m_filePosition) + 4;
        if (dataAt > length)
            return false; // truncated inside the chunk head
        // A recording that was never closed still has its four blanks here,
        // and a copy may have been cut short: the samples are what the file
        // holds.
        dataSize = static_cast<uint32_t>(std::min<uint64_t>(dataSize, length - dataAt));
        dataStart = static_cast<uint32_t>(dataAt);
        return true;
    };

    if (worker.m_file)
        (void)WaveFileClose(worker);
    try {
        worker.m_file = std::make_unique<TFile>(fileName, 0);
    } catch (const TException&) {
        return false;
    }
    // Cleared before parsing, so WaveFileAppend refuses this file and WaveFileClose does not patch
    // it.
    worker.m_writing = false;
    worker.m_filePosition = 0;
    Platform::WaveFormat format;
    uint32_t dataStart = 0;
    uint32_t dataSize = 0;
    bool ok = false;
    try {
        ok = readHeader(*worker.m_file, format, dataStart, dataSize);
        if (ok)
            worker.m_file->Seek(dataStart);
    } catch (const TException&) {
        ok = false;
    }
    // On any header failure the file is dropped, and m_format, m_dataStart and m_dataSize keep
    // their earlier values.
    if (!ok) {
        worker.m_file.reset();
        return false;
    }
    worker.m_format = format;
    worker.m_dataStart = dataStart;
    // The size field occupies the 4 bytes just before the samples.
    worker.m_dataSizeField = dataStart - 4;
    worker.m_dataSize = dataSize;
    worker.m_filePosition = dataStart;
    return true;
}

uint32_t WaveFileRead(CWaveWorker& worker, uint8_t* out, uint32_t count)
{
    Platform::CriticalSectionGuard guard(worker.m_waveMutex);
    // Without a file or a known block size, nothing is read.
    if (!worker.m_file || worker.m_format.BlockAlign == 0)
        return 0;
    const uint64_t end = static_cast<uint64_t>(worker.m_dataStart) + worker.m_dataSize;
    if (worker.m_filePosition >= end)
        return 0;
    // Reads whole blocks only and never past the data chunk: with BlockAlign 4, a count of 10 and
    // 100 bytes left, want is 8.
    uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(count, end - worker.m_filePosition));
    want -= want % worker.m_format.BlockAlign;
    if (want == 0)
        return 0;
    try {
        // Seeks every time, because the chunk walk or another call may have moved the file
        // pointer.
        worker.m_file->Seek(worker.m_filePosition);
        uint32_t got = worker.m_file->Read(out, want);
        worker.m_filePosition += got;
        return got - got % worker.m_format.BlockAlign;
    } catch (const TException&) {
        return 0;
    }
}

void WaveFileSeek(CWaveWorker& worker)
{
    Platform::CriticalSectionGuard guard(worker.m_waveMutex);
    if (!worker.m_file)
        return;
    try {
        // Moves back to the first sample without changing the data size.
        worker.m_file->Seek(worker.m_dataStart);
        worker.m_filePosition = worker.m_dataStart;
    } catch (const TException&) {
    }
}

void WaveFileRewind(CWaveWorker& worker)
{
    Platform::CriticalSectionGuard guard(worker.m_waveMutex);
    if (!worker.m_file)
        return;
    try {
        // While recording, a rewind also drops every sample written so far by cutting the file
        // back to its header.
        if (worker.m_writing) {
            worker.m_file->SetLength(worker.m_dataStart);
            worker.m_dataSize = 0;
        }
        worker.m_file->Seek(worker.m_dataStart);
        worker.m_filePosition = worker.m_dataStart;
    } catch (const TException&) {
    }
}

double WaveGetLength(CWaveWorker& worker)
{
    Platform::CriticalSectionGuard guard(worker.m_waveMutex);
    if (worker.m_format.AvgBytesPerSec == 0)
        return 0.0;
    // Seconds of data: 88200 bytes at 44100 bytes per second give 2.0.
    return static_cast<double>(worker.m_dataSize) / worker.m_format.AvgBytesPerSec;
}

double WaveGetPosition(CWaveWorker& worker)
{
    Platform::CriticalSectionGuard guard(worker.m_waveMutex);
    // With no file open, the position reports the full length.
    if (!worker.m_file)
        return WaveGetLength(worker);
    // A position before the samples, as during header parsing, counts as 0.
    if (worker.m_format.AvgBytesPerSec == 0 || worker.m_filePosition < worker.m_dataStart)
        return 0.0;
    return static_cast<double>(worker.m_filePosition - worker.m_dataStart)
        / worker.m_format.AvgBytesPerSec;
}

// --- Recording buffers ---------------------------------------------------------

bool WaveInQueueBuffer(CWaveWorker& worker)
{
    Platform::CriticalSectionGuard guard(worker.m_waveMutex);
    if (!worker.m_waveIn)
        return false;
    // One buffer holds m_blocksPerBuffer whole blocks: BlockAlign 4 and 1024 blocks give 4096
    // bytes.
    const uint32_t bytes = worker.m_format.BlockAlign * worker.m_blocksPerBuffer;
    // The buffer is owned by m_deviceBuffers, so it stays at a fixed address while the device
    // fills it; it is removed again if preparing or queueing fails.
    worker.m_deviceBuffers.push_back(std::make_unique<Platform::WaveBuffer>(bytes));
    Platform::WaveBuffer& buffer = *worker.m_deviceBuffers.back();
    if (!worker.m_waveIn->Prepare(buffer) || !worker.m_waveIn->AddBuffer(buffer)) {
        worker.m_deviceBuffers.pop_back();
        return false;
    }
    return true;
}

// --- Levels --------------------------------------------------------------------

void ComputeWaveLevel(CWaveWorker& worker, const Platform::WaveBuffer& buffer)
{
    Platform::CriticalSectionGuard guard(worker.m_waveMutex);
    const size_t recorded = std::min<size_t>(buffer.BytesRecorded, buffer.Data.size());
    // With no owner window there is nobody to notify, so nothing is measured.
    if (worker.m_owner == Platform::WindowHandle::None || recorded == 0)
        return;

    // Peak of the positive half-wave, scaled to 0..100 and rounded, so that
    // silence reads 0 and full scale 100.
    double scaled = 0.0;
    if (worker.m_format.BitsPerSample == 8) {
        // 8-bit samples are unsigned around 128: a peak of 192 is 64 above centre and scales to
        // 50.
        const uint8_t peak = *std::max_element(buffer.Data.begin(), buffer.Data.begin() + recorded);
        const int excursion = peak >= 128 ? peak - 128 : 0;
        scaled = excursion * (100.0 / 128.0);
    } else {
        int peak = 0; // negative samples never raise it
        for (size_t i = 0; i + 1 < recorded; i += 2) // whole samples only
            peak = std::max(peak, static_cast<int>(static_cast<int16_t>(buffer.Data[i] | buffer.Data[i + 1] << 8)));
        scaled = peak * (100.0 / 32768.0);
    }
    // Rounded half up and capped at 100.
    const auto level = static_cast<uint32_t>(std::min(100.0, std::floor(scaled + 0.5)));

    const uint32_t now = Platform::GetTickCount();
    // A zero counter marks the first buffer of a new interval, whose start tick is taken now.
    if (worker.m_levelCounter == 0)
        worker.m_intervalStartTick = now;
    ++worker.m_levelCounter;
    worker.m_levelAccumulator += level;
    // An interval closes while its start lies before now + 100 ms (compared
    // across the tick's wrap); buffers come far apart enough that in practice
    // each closes its own, and the average spans the last five buffers.
    if (static_cast<int32_t>(worker.m_intervalStartTick - (now + 100)) < 0) {
        // The interval's mean level goes into the ring, overwriting the oldest entry once the ring
        // is full.
        worker.m_levelRing[worker.m_levelIndex] = worker.m_levelAccumulator / worker.m_levelCounter;
        worker.m_levelIndex = (worker.m_levelIndex + 1) % worker.m_levelRing.size();
        // Entries fill from index 0 and the index wraps, so the first m_levelFilled slots are
        // exactly the written ones, and the average covers only those until the ring is full.
        worker.m_levelFilled = std::min<uint32_t>(worker.m_levelFilled + 1, worker.m_levelRing.size());
        uint32_t sum = 0;
        for (uint32_t i = 0; i < worker.m_levelFilled; ++i)
            sum += worker.m_levelRing[i];
        (void)Platform::PostMessage(worker.m_owner, CWaveWorker::kAverageLevelMessage,
            sum / worker.m_levelFilled, 0);
        // Reset so the next buffer starts a fresh interval.
        worker.m_levelAccumulator = 0;
        worker.m_levelCounter = 0;
    }
    (void)Platform::PostMessage(worker.m_owner, CWaveWorker::kLevelMessage, level, 0);
}
