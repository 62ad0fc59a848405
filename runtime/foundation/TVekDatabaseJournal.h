// The rollback journal of a data file's in-place moves. Inserting or deleting
// a record moves every record after it; a process killed halfway would leave
// some of them twice and others lost. So before the move the bytes from the
// point of change to the end of the file, with the file's length, go to a
// journal beside the file, flushed with its folder; then the file is changed
// in place; once the change is whole the file is flushed and the journal
// removed. A journal found when the file is opened again is the mark of a
// change cut short: its bytes are written back and the file cut to its old
// length, so the file holds the old content, never a half-moved one.
//
// Only the region about to move is saved, never the whole file; an append
// moves nothing and needs no journal.
//
// Name: "<file name>:vekjournal" beside the file. A colon never stands in a
// terminal path, so no script, host command or archive can name, make or
// overwrite a journal. A file name past 200 bytes is cut to 200 and followed
// by "~" and the CRC-32 of the whole name, so the journal's name stays a name.
//
// Layout, little-endian (kHeaderBytes = 40):
//    0  8  "VEKJRNL1"
//    8  8  the inode of the data file (a journal of a file replaced since is
//          not this file's)
//   16  8  the file's length before the change
//   24  8  the offset of the saved bytes; they run to that length
//   32  4  the most bytes the change adds or takes away: a file whose length
//          lies further from the saved one was changed by someone else since
//   36  4  CRC-32 of bytes 0 to 35 and of the saved bytes
//   40     the saved bytes
// The header is written last, over zeros, and the size and the CRC must check
// out: a journal cut short while it was written (the file not yet touched) is
// recognised and removed unused.
//
// States: closed -> Begin -> open -> Commit or RollBack -> closed. While open
// the process counts the journal as its own: an open of the same file in this
// process (after TLogicalFiles::CloseAll) does not roll back a change that is
// still running.
//
// Owned by one data-file object and used under its description's lock; the
// table of open journals is guarded by a lock of its own. Errors are
// TXCeptFile; what each step leaves behind is said at the step.
#pragma once

#include <cstdint>
#include <filesystem>

namespace Platform {
class File;
}

class TVekDatabaseJournal {
public:
    static constexpr uint32_t kHeaderBytes = 40;

    // What Recover found beside a file.
    enum class Recovery {
        None, // no journal, or one of a change this process still runs
        RolledBack, // a whole journal: the old content is back
        Discarded, // a torn journal, or one of another file: removed unused
    };

    TVekDatabaseJournal() = default;
    // An open journal stays on disk, for the next open to roll back.
    ~TVekDatabaseJournal();
    TVekDatabaseJournal(const TVekDatabaseJournal&) = delete;
    TVekDatabaseJournal& operator=(const TVekDatabaseJournal&) = delete;

    // Saves the bytes of file from offset to its end and its length, and
    // flushes the journal and its folder: from then on the file may be
    // changed in place by up to change bytes of length. A failure removes
    // what was written of the journal and throws TXCeptFile; the file is
    // untouched then. Does nothing while journals are switched off; refused
    // (TXCeptFile code 3) while this journal is open.
    void Begin(Platform::File& file, uint64_t offset, uint32_t change);
    [[nodiscard]] bool IsOpen() const { return !m_path.empty(); }

    // The change is whole: flushes file and removes the journal. When the
    // flush fails the change is rolled back (RollBack) and TXCeptFile thrown.
    void Commit(Platform::File& file);
    // Puts the saved bytes and the length back into file, flushes it and
    // removes the journal. Throws TXCeptFile when it cannot; the journal then
    // stays for the next open, and this object is closed all the same.
    void RollBack(Platform::File& file);

    // Called on every open of a data file (file open for writing): rolls back
    // a journal that a killed writer left beside it and removes a torn one.
    // Throws TXCeptFile when a whole journal cannot be written back.
    static Recovery Recover(Platform::File& file);

    // The journal's host path for a data file's host path.
    [[nodiscard]] static std::filesystem::path PathOf(const std::filesystem::path& dataFile);

    // For benchmarks and tests that measure or show the moves without a
    // journal: false makes Begin do nothing. Any thread; true by default.
    static void SetEnabled(bool enabled);

private:
    std::filesystem::path m_path; // the open journal; empty when closed
};
