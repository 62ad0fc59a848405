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
// - Writes of the data file go to the file at once and into the cached pages
//   they touch, so the cache never shows bytes older than the file's; or,
//   for the interpreter's logical files (AllowHolding), into the cached
//   pages alone, held there (write-behind): the bytes reach the file in one system call per run of
//   adjoining held bytes when Flush is called, which the runtime does at
//   every point where anything else could look at the file (the entry's file
//   closed, taken or replaced, a direct operation on it, the journal, any
//   statement that is not a record instruction, a wait, a box, the end of
//   the process: TLogicalFiles::FlushWrites). A write the pages cannot take
//   whole (a hole past the end, a large write, a write the caller wants on
//   disk at once) first flushes what is held, then goes to the file at once.
//   While bytes are held the cache's length is the file's as it will be.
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
#include <vector>

class TDataFileCache {
public:
    static constexpr uint32_t kPageBytes = 4096;
    static constexpr uint32_t kMaxPages = 1024;     // 4 MiB
    static constexpr uint32_t kMaxReadAheadPages = 64; // 256 KiB a read while reads go forward
    static constexpr uint32_t kMaxHeldPages = 256;     // 1 MiB of held writes at most, then a flush
    // A flush joins at most this many adjoining pages into one write: the
    // joining buffer stays small enough to be kept from one flush to the
    // next in memory already in use (a buffer of the whole megabyte would
    // be fresh memory, a page fault per 4 KiB, at each flush).
    static constexpr uint32_t kMaxJoinedPages = 16;    // 64 KiB a write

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
    // With hold, on a cache that holds writes (AllowHolding), the bytes wait
    // in the pages until Flush instead; a write the pages cannot take goes
    // to the file at once, after what was held.
    [[nodiscard]] Platform::Status Write(Platform::File& file, uint64_t offset, const void* data, uint32_t count,
        bool hold = false);
    // Lets writes be held: only for an owner that flushes wherever anything
    // else could look at the file (the interpreter's logical-file table).
    void AllowHolding(bool allowed) { m_mayHold = allowed; }
    // Writes the held bytes to the file they were written for (one system
    // call per run of adjoining bytes, a long run in pieces of
    // kMaxJoinedPages). A failure is answered here and the pages dropped.
    [[nodiscard]] Platform::Status Flush();
    // Flush, a failure kept for the next read, write or length query (where
    // nobody could answer it).
    void FlushKeepingFailure();
    // True while written bytes wait in the pages.
    [[nodiscard]] bool IsHolding() const { return !m_held.empty(); }
    // The file's length as the cache knows it (one status query when it does
    // not).
    [[nodiscard]] Platform::Result<uint64_t> GetLength(Platform::File& file);

    // Forgets every page and what it knew of the file; held bytes are
    // written to the file first (a failure is answered by the next read,
    // write or length query).
    void Drop();

    // False makes every cache a plain way: each read and write a system call
    // of its own, each length a status query, nothing kept (tests compare the
    // two ways; benchmarks measure them). Any thread; true by default.
    static void SetEnabled(bool enabled);
    [[nodiscard]] static bool IsEnabled();
    // False makes every write go to the file at once in every cache (the
    // plain way the write-behind is compared with). Any thread; true by
    // default.
    static void SetWriteBehind(bool enabled);
    [[nodiscard]] static bool IsWriteBehind();
    // How many caches of the process hold bytes now (a flush of every entry
    // has nothing to do at 0).
    [[nodiscard]] static uint32_t GetHoldingCount();

    TDataFileCache() = default;
    // Held bytes go to their file (still open: its entry closes it later).
    ~TDataFileCache();
    TDataFileCache(const TDataFileCache&) = delete;
    TDataFileCache& operator=(const TDataFileCache&) = delete;

    // The pages held (tests).
    [[nodiscard]] uint32_t GetPageCount() const { return static_cast<uint32_t>(m_pages.size()); }

private:
    struct Page {
        std::unique_ptr<uint8_t[]> Bytes; // kPageBytes
        uint32_t Valid = 0;               // bytes of the file in it; below kPageBytes: the file ended there
        uint32_t HeldFrom = 0;            // bytes [HeldFrom, HeldTo) are written here, not yet in the file
        uint32_t HeldTo = 0;
    };

    // Takes the write into the pages when it can (false: nothing changed).
    [[nodiscard]] bool Hold(Platform::File& file, uint64_t offset, const uint8_t* data, uint32_t count);
    // The failure of a flush nobody could answer, once.
    [[nodiscard]] Platform::Status TakeFailure();

    // Drops the pages when another change moved the platform's counts
    // (held bytes are written first).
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
    std::vector<uint64_t> m_held;               // pages with held bytes (unordered)
    Platform::File* m_heldFile = nullptr;       // the file the held bytes belong to
    bool m_mayHold = false;                     // AllowHolding
    Platform::Status m_failure;                 // a flush's failure not yet answered
    std::vector<uint8_t> m_run;                 // a run of held bytes across pages, as written
    std::vector<uint8_t> m_fillBuffer;          // a run of pages as read
};
