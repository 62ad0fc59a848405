// The runtime's one way of reading and writing files.
//
// TFile wraps a platform file and turns every failure of the platform into a
// TXCeptFile (0 not found, 1 access denied or sharing violation, 2 disk full,
// 3 anything else), so the execute loop reports file trouble like any other
// script error. Names are terminal paths, wide.
//
// Open modes (every other mode fails with code 3):
//   0  read; others may read, not write; a missing file fails (code 0)
//   1  read and write, not shared; created when missing, content kept
//   2  read and write, not shared; created when missing, emptied
//
// Through a logical-file entry (TFileDescription) the platform file outlives
// the TFile: a later TFile on the same entry in the same mode takes it over
// unchanged, position included; one in another mode closes it and opens anew.
// Release closes early as the entry's close policy says.
//
// Positions, lengths and counts are 32-bit: files past 4 GiB - 1 are outside
// the model. Used by one thread at a time; no lock. The creator destroys it.
//
// Divisions of TFile.cpp: opening and closing; reading, writing, positions;
// CopyFrom and ResizeAt; whole-file checksums; file times; operations on
// names (MakeAbsolutePath, Rename, Remove, Copy, Exists, sizes and times,
// CleanDirectory).
#pragma once

#include "foundation/CVekTime.h"
#include "foundation/TFileDescription.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class TFile {
public:
    // Opens name in mode (0, 1 or 2), through entry when given.
    TFile(std::wstring_view name, int32_t mode, TFileDescription* entry = nullptr);
    // Without an entry closes the file; with one leaves it open in the entry.
    virtual ~TFile();
    TFile(const TFile&) = delete;
    TFile& operator=(const TFile&) = delete;

    // Closes early. A non-zero flag with an entry defers to its close policy:
    // 1 closes, 2 keeps open, any other closes unless the flag is 1. Flag 0
    // always closes. Closing reports nothing.
    void Release(int32_t flag);

    [[nodiscard]] const std::wstring& GetName() const { return m_name; }
    [[nodiscard]] bool IsOpen() const;

    // Bytes actually read; 0 at the end of the file.
    uint32_t Read(void* buffer, uint32_t count);
    void Write(const void* buffer, uint32_t count);
    // Position from the beginning; the new position.
    uint32_t Seek(uint32_t position);
    void SeekToBegin();
    // The new position, which is the length.
    uint32_t SeekToEnd();
    void SetLength(uint32_t length);
    [[nodiscard]] uint32_t GetLength();

    // Appends source from its current position to its end; source's position
    // is put back. The new length of this file.
    uint32_t CopyFrom(TFile& source);

    // Mode 0 removes count bytes at position (never bytes before it: a count
    // past the end is cut to what lies after position); mode 1 opens a gap of
    // count bytes at position (position up to the length), whose bytes keep
    // their old values for the caller to write over. Other modes do nothing.
    void ResizeAt(uint32_t position, int32_t mode, uint32_t count);

    // Checksums of the whole content; the position is kept. An empty file
    // gives the start values 0xFFFF and 0xFFFFFFFF (no final complement).
    [[nodiscard]] uint16_t Crc16();
    [[nodiscard]] uint16_t ChecksumXor(); // the 8-bit XOR, sign-extended
    void Sha1(uint8_t out[20]);
    [[nodiscard]] uint32_t Crc32();

    // The open file's modification time in the terminal's local time; year,
    // month and day 0 and hour, minute and second -1 when it cannot be had.
    void GetDateFields(int32_t& year, int32_t& month, int32_t& day, int32_t& hour,
        int32_t& minute, int32_t& second);
    // The same as a CVekTime with milliseconds 0; 2001-01-01 00:00:00.000
    // when no file is open.
    [[nodiscard]] CVekTime GetStatusTimes();
    // Sets creation, last-access and last-write times to time, taken as the
    // file time itself (UTC, milliseconds included). False when no file is
    // open; a time that is no file time changes nothing.
    bool SetModifiedTime(const CVekTime& time);

    // A name starting with "\" or holding ":" stays as it is; any other gets
    // the current project folder and "\" in front. Runs of backslashes are
    // collapsed in every case.
    [[nodiscard]] static std::wstring MakeAbsolutePath(std::wstring_view name);
    // Replaces an existing file of the new name in the same step.
    static void Rename(std::wstring_view oldName, std::wstring_view newName);
    static void Remove(std::wstring_view name);
    // Copies over an existing target.
    static void Copy(std::wstring_view source, std::wstring_view target);
    // True for an existing entry that is not a folder; never throws.
    [[nodiscard]] static bool Exists(std::wstring_view name);
    // Size (low 32 bits), 0 when unknown; never throws.
    [[nodiscard]] static uint32_t GetFileSize(std::wstring_view name);
    // Last-write time (UTC, milliseconds 0) of the first entry that a search of
    // name, taken as given, finds; 2001-01-01 00:00:00.000 when none.
    [[nodiscard]] static CVekTime GetModifiedTime(std::wstring_view name);
    // Deletes the plain files matching mask, except those whose full name
    // holds "system.sys" or "VEK.cfg" (any case). A file in use or read-only
    // is skipped; another failure ends the clean-up with its TXCeptFile.
    static void CleanDirectory(std::wstring_view mask);

protected:
    // Replaces the whole content in one rename, so that a crash on the way
    // leaves the old file or the new one: write fills a new file beside this
    // one (which stays open and unchanged meanwhile); then this file is
    // closed, the new one renamed over it and opened again in the same mode
    // at the same position. A failure throws TXCeptFile with the old content
    // in place and open.
    void ReplaceContent(const std::function<void(Platform::File& replacement)>& write);
    // Exchanges the open platform file with another: the operations of this
    // object then work on other's file.
    void SwapOpenFile(Platform::File& other);

private:
    [[nodiscard]] Platform::File& OpenFile();
    [[nodiscard]] uint32_t GetPosition();
    void Close();
    template <typename Step>
    void ReadWhole(uint32_t blockSize, Step step);

    std::unique_ptr<Platform::File> m_file; // without an entry; none when closed
    TFileDescription* m_entry = nullptr;    // the entry holds the file instead
    std::wstring m_name;                    // as the caller gave it
    int32_t m_mode = 0;                     // the open mode (0, 1 or 2)
};

// Collapses every run of backslashes into one, except that a leading "\\" (a
// network name) keeps both. False for an empty path.
bool CollapseBackslashes(std::wstring& path);
