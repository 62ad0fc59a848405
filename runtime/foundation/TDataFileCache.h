// The bytes of a kept-open data file that the runtime has read, kept between
// data-file objects and instructions: a page cache of one file.
//
// A data file that a logical-file entry keeps open is read again and again at
// the same places (a record's fields one after the other, the probes of a
// binary search, a scan that goes on where the last one stopped). The cache
// holds those bytes in pages of kPageBytes, read ahead in larger runs while
// reads go forward, so that repeated and sequential reads make no system call.
//
// Staying true to the file:
// - Writes of the data file go to the file at once (WriteAt, one system call)
//   and into the cached pages they touch, so the cache never shows bytes older
//   than the file's.
// - Every other change made to a file through the platform layer moves the
//   platform's change counts (Platform::GetFileChangeCounts): the process's
//   count for this process (another entry of the same file, another data-file
//   object's move, a host transfer of the communication thread, an erase, a
//   rename, a sort's replacement), the terminal's count for every process of
//   the system (the agent's host transfers). Every access compares the counts
//   first, at the cost of two atomic loads, and drops every page when they
//   moved for anything but the cache's own write.
// - Without the terminal's count (a root without a run folder, which the
//   runtime and the agent make when they start) the cache keeps nothing from
//   one run of operations to the next: Validate, which the data-file object
//   calls when an operation begins that no other holds (a file instruction
//   holds one for its whole run), drops every page.
// - A program outside the system that writes the file behind the platform
//   layer's back is not counted: its change is seen once the entry's file is
//   closed and opened again.
//
// Bounded: at most kMaxPages pages; past that the cache starts empty again.
//
// Owned by the logical-file entry (TFileDescription) together with its
// kept-open file, and dropped whenever that file is closed, replaced or
// swapped. Used under the entry's lock only; no lock of its own.
#pragma once

#include "platform/File.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>

class TDataFileCache {
public:
    static constexpr uint32_t kPageBytes = 4096;
    static constexpr uint32_t kMaxPages = 1024;     // 4 MiB
    static constexpr uint32_t kMaxReadAheadPages = 64; // 256 KiB a read while reads go forward

    // Checks the cache against the change counts at the start of a run of
    // operations; drops every page when a file changed in a way this cache
    // did not make, or when the terminal's count is missing (nothing could
    // tell). False when it kept nothing.
    bool Validate(Platform::File& file);

    // Reads count bytes at offset through the pages; fewer only at the end
    // of the file. Errors are the platform's.
    [[nodiscard]] Platform::Result<uint32_t> Read(Platform::File& file, uint64_t offset, void* buffer,
        uint32_t count);
    // Writes count bytes at offset to the file and into the cached pages.
    [[nodiscard]] Platform::Status Write(Platform::File& file, uint64_t offset, const void* data, uint32_t count);
    // The file's length as the cache knows it (one status query when it does
    // not).
    [[nodiscard]] Platform::Result<uint64_t> GetLength(Platform::File& file);

    // Forgets every page and what it knew of the file.
    void Drop();

    // False makes every cache a plain way: each read and write a system call
    // of its own, each length a status query, nothing kept (tests compare the
    // two ways; benchmarks measure them). Any thread; true by default.
    static void SetEnabled(bool enabled);
    [[nodiscard]] static bool IsEnabled();

    // The pages held (tests).
    [[nodiscard]] uint32_t GetPageCount() const { return static_cast<uint32_t>(m_pages.size()); }

private:
    struct Page {
        std::unique_ptr<uint8_t[]> Bytes; // kPageBytes
        uint32_t Valid = 0;               // bytes of the file in it; below kPageBytes: the file ended there
    };

    // Drops the pages when another change moved the platform's counts.
    void CheckChangeCount();
    // Reads the run of pages from first on (fewer at the end of the file).
    [[nodiscard]] Platform::Status Fill(Platform::File& file, uint64_t first, uint32_t pages);
    // Copies a write into the cached pages it touches.
    void Update(uint64_t offset, const uint8_t* data, uint32_t count);

    std::unordered_map<uint64_t, Page> m_pages; // by page index
    Platform::FileChangeCounts m_counts;        // the platform's counts the pages are true for
    std::optional<uint64_t> m_length;           // the file's length; none when unknown
    uint64_t m_nextPage = UINT64_MAX;           // the page after the last run read (forward reads)
    uint32_t m_readAhead = 1;                   // pages of the next run
};
