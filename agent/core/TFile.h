// A file of the terminal opened by the agent, with line-oriented reading and
// writing of byte-string text lines.
//
// Built on the platform's files (terminal paths under the terminal root, the
// terminal's sharing rules). Three open modes:
//   0 kModeRead       read; later opens may read and write; must exist
//   1 kModeReadWrite  read and write; later opens may only read; opened or created
//   2 kModeCreate     read and write; later opens may only read; created or emptied
// Any other mode fails. The file pointer starts at 0.
//
// Text lines end at a carriage return or a line feed; WriteLine ends each line
// with both (13, 10). ReadLine takes a line in pieces of at most 512 bytes and
// never writes more than the size it is given.
//
// Every operation reports failure by its result (false, 0, -1 or null) and
// never throws; a closed file answers 0 to every read and write. RemoveHead
// writes the rest of the file to a temporary file beside it and renames that
// over the file, so a failure on the way leaves the old content whole.
//
// Owned by one thread (the command-file runner's); the owner destroys it,
// which closes the file. Not shared between threads: two users of one file
// share it through TPipe and the sharing rules instead.
#pragma once

#include "platform/File.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace VekAgent {

class TFile {
public:
    static constexpr int kModeRead = 0;
    static constexpr int kModeReadWrite = 1;
    static constexpr int kModeCreate = 2;
    // Bytes ReadLine reads at a time and WriteLine writes at a time.
    static constexpr size_t kLineBlockSize = 512;
    // Printf's buffer; the longest text it writes is one byte less.
    static constexpr size_t kPrintfBufferSize = 1024;

    TFile() = default;
    // Virtual so that a pipe destroyed through its base also frees its name.
    virtual ~TFile();
    TFile(const TFile&) = delete;
    TFile& operator=(const TFile&) = delete;

    // True when the file is open; an open file is closed first.
    bool Open(std::wstring_view name, int mode);
    // Closing a closed file does nothing.
    void Close();
    [[nodiscard]] bool IsOpen() const { return m_file.IsOpen(); }

    // The number of bytes read; 0 on failure or at the end.
    uint32_t Read(void* buffer, uint32_t count);
    // The number of bytes written; 0 on failure.
    uint32_t Write(const void* buffer, uint32_t count);
    // The new position, or -1.
    int64_t SeekToEnd();
    // Moves relative to the current position; the new position, or -1.
    int64_t Seek(int64_t offset);
    // Ends the file at the current position.
    bool Truncate();
    // Removes the first count bytes, moving the rest to the front; the
    // position then stands at the new end. A count past the end empties the
    // file. False (content unchanged) when the file is open elsewhere in this
    // process or a read or write fails.
    bool RemoveHead(int64_t count);

    // One line (or the next 512-byte piece of a longer one, or less when size
    // is smaller) into buffer, zero-terminated, at most size - 1 bytes; the
    // line ends that follow are skipped. Null for an empty line, at the end,
    // and when size is 0.
    virtual char* ReadLine(char* buffer, size_t size);
    // Appends text and a line end at the end of the file: 0, or -1 when the
    // text is empty (nothing written) or a write fails.
    virtual int WriteLine(std::string_view text);
    // Appends formatted text at the end of the file: the formatted length, or
    // -1 when it would take 1024 bytes or more (nothing written) or a write
    // fails.
    virtual int Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));

private:
    Platform::File m_file; // closed while the terminal's handle would be -1
    int m_mode = kModeRead;  // the mode of the open file, for reopening it
};

} // namespace VekAgent
