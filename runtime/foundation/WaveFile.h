// The WAV file, recording buffers and level display of a CWaveWorker.
//
// Every helper takes the worker's wave mutex for its whole length, so the
// recorder may move or cut the file between two buffers. Failures answer
// false (or 0); nothing here throws.
//
// WAV files written here, little-endian:
//
//     offset  size  content
//          0     4  "RIFF"
//          4     4  data size + 38 ("    " until the file is closed)
//          8     4  "WAVE"
//         12     4  "fmt "
//         16     4  18
//         20    18  the wave format record (platform/Audio.h)
//         38     4  "data"
//         42     4  data size ("    " until the file is closed)
//         46     -  samples
//
// Files read here are "RIFF" size "WAVE" followed by chunks {tag, size,
// size bytes, a pad byte after an odd size}: a "fmt " chunk of at least 16
// bytes holding playable PCM, then, after any other chunks, a "data" chunk.
// A data size that passes the end of the file (a recording never closed
// keeps its four blanks there) is cut to the samples the file holds.
// Anything else is refused.
#pragma once

#include "platform/Audio.h"

#include <cstdint>
#include <string_view>

class CWaveWorker;

// Creates the file anew (write access, no sharing) and writes the header with
// placeholder sizes; false when it cannot. A file still open is closed first.
bool WaveFileCreate(CWaveWorker& worker, std::wstring_view fileName);
// False when no file is open or the bytes cannot be written (the file is cut
// back to its last whole buffer). Writes only in the recording state; a file
// never grows past what its 32-bit sizes can describe.
bool WaveFileAppend(CWaveWorker& worker, const Platform::WaveBuffer& buffer);
// Writes both sizes of a file created for recording and closes the file;
// false when no file is open or the sizes could not be written.
bool WaveFileClose(CWaveWorker& worker);
// Opens an existing file for reading and takes its wave format; the file is
// left at the first sample. False, with no file open, for a file that cannot
// be opened or is no WAV file of the kind above.
bool WaveFileOpen(CWaveWorker& worker, std::wstring_view fileName);
// Walks the chunks from the current position to the one tagged tag; true
// with the file just after the tag (at its size field).
bool WaveFindChunk(CWaveWorker& worker, const char tag[4]);
// Reads up to count bytes of samples, whole blocks only, never past the data;
// 0 at the end of the data or on a failure.
uint32_t WaveFileRead(CWaveWorker& worker, uint8_t* out, uint32_t count);
// Moves to the first sample.
void WaveFileSeek(CWaveWorker& worker);
// Moves to the first sample; a file being recorded is cut there (its data
// size back to 0), so the recording starts again.
void WaveFileRewind(CWaveWorker& worker);
// Seconds of samples in the file; 0 without an average rate.
double WaveGetLength(CWaveWorker& worker);
// Seconds from the first sample to the file position; the length when no
// file is open.
double WaveGetPosition(CWaveWorker& worker);

// Allocates a recording buffer (block alignment x blocks per buffer bytes),
// prepares it and adds it to the wave-in device; false, with the buffer
// freed, when the device refuses it.
bool WaveInQueueBuffer(CWaveWorker& worker);
// Posts the buffer's level (0..100) to the owner window, and the mean of the
// last five intervals' levels; nothing without an owner or recorded bytes.
void ComputeWaveLevel(CWaveWorker& worker, const Platform::WaveBuffer& buffer);
