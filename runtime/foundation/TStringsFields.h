// TStringsFields: a table of text records, and the listing writer built on it.
//
// The directory instruction lists a folder, or the entries of a zip archive,
// into a text file: one row per entry, sorted as the script asks. A row in
// memory is a TStringFields of these fields:
//
//   0  type: "D" folder, "F" file (every zip entry is "F")
//   1  name
//   2  extension: the text after the last "." of the name, empty when none
//   3  size in bytes, decimal
//   4  last-write time "yyyy/mm/dd hh:mm:ss" (local time; a zip entry's
//      stored time)
//   5  attributes "rahs": read-only, archive, hidden, system, each "-" when
//      absent ("shar" in the Full layout below)
//   6  optional checksum: CRC-16 "%04X", CRC-32 "%08X" or SHA-1 as 40
//      upper-case hex digits; empty for a folder, "?" for an unreadable file
//
// The last field ends with CR LF. Two layouts turn rows into the lines of a
// listing file, in the ANSI code page, at most 255 bytes each:
//
//   Compact  the row without its extension field, with "<DIR>" in place of a
//            folder's size:   F;a.txt;5;2010/12/31 23:59:58;-a--;CBF43926
//   Full     every field of the row, a folder with its own size (0), the
//            attributes in the order system, hidden, archive, read-only:
//            F;a.txt;txt;5;2010/12/31 23:59:58;--a-;CBF43926
//            D;Sub;;0;2010/12/31 23:59:58;----;
//            A zip listing in this layout offers every checksum column,
//            CRC-16 and SHA-1 read from each entry's content.
//
// Option letters (case-insensitive, read in order): "+" includes and "-"
// excludes the kinds named after it: D folders, F files, R read-only, A
// archive, H hidden, S system. Default "+DFRA-HS".
// Order letters: N/n name, E/e extension, S/s size (numeric), D/d date; upper
// case ascending, lower case descending; folders always come first; earlier
// letters are the major keys.
//
// The table owns its rows and a row its texts. Used by one thread at a time
// (the interpreter's); the creator destroys it. Not a database table: no
// indexes, sorting is by whole passes.
#pragma once

#include "foundation/TList.h"
#include "foundation/TStringFields.h"

#include <cstdint>
#include <memory>
#include <string_view>

class TStringsFields : public VekList::TList<std::unique_ptr<TStringFields>> {
public:
    // One key of the sort order.
    struct FieldOrder {
        int32_t Field = 0;
        uint8_t Ascending = 1; // 1 ascending, 0 descending
        uint8_t Numeric = 0;   // 1 fields compared as decimal integers, 0 as text
        friend bool operator==(const FieldOrder&, const FieldOrder&) = default;
    };

    // The sort order: a key counts as present when its field and direction
    // match, whatever its comparison kind.
    class FieldOrderList : public VekList::TList<FieldOrder> {
    protected:
        [[nodiscard]] bool Holds(const FieldOrder& stored, const FieldOrder& item) const override
        {
            return stored.Field == item.Field && stored.Ascending == item.Ascending;
        }
    };

    // Checksum column modes.
    static constexpr int32_t kChecksumNone = 0;
    static constexpr int32_t kChecksumCrc16 = 1;
    static constexpr int32_t kChecksumCrc32 = 2;
    static constexpr int32_t kChecksumSha1 = 3;

    // How rows become listing lines (see above).
    enum class Layout { Compact, Full };

    // Longest listing line in bytes, CR LF included, without its zero.
    static constexpr size_t kMaxLineBytes = 255;

    [[nodiscard]] FieldOrderList& GetSortOrder() { return m_sortOrder; }

    // Sorts the rows by the sort order: the first key is the major one, later
    // keys break its ties, rows equal on every key keep their order. Text is
    // compared without regard to case.
    void Sort();

    // Writes the table as a listing file sorted by the order letters (see
    // above); the file is created or emptied even for an empty table. True on
    // success. A line longer than kMaxLineBytes throws TXCeptMemory before
    // the file is touched; file failures throw TXCeptFile.
    bool SaveListing(std::wstring_view path, std::wstring_view orderLetters,
        Layout layout = Layout::Compact);

    // Lists the entries matching pattern ("\Folder\*.txt") into outputPath.
    // Counts: entries listed, files among them, their total size (32-bit
    // sum). False, and no file written, when nothing matches the pattern (or
    // the folder cannot be searched); when entries match but the options drop
    // them all, an empty listing is written and the result is true.
    static bool LoadDirectory(std::wstring_view pattern, std::wstring_view options,
        std::wstring_view outputPath, std::wstring_view orderLetters, uint32_t& entryCount,
        uint32_t& fileCount, uint32_t& totalSize, int32_t checksumMode,
        Layout layout = Layout::Compact);

    // The same over the entries of a zip archive that match mask: every entry
    // is a file, only R, A, H and S filter. The checksum column is the stored
    // CRC-32 (mode kChecksumCrc32); the Full layout also computes CRC-16 and
    // SHA-1 over each entry's content ("?" when it cannot be read).
    // fileCount counts the listed entries, entryCount stays 0. False when the
    // archive cannot be read or nothing matches.
    static bool LoadZipEntries(std::wstring_view archive, std::wstring_view mask,
        std::wstring_view options, std::wstring_view outputPath, std::wstring_view orderLetters,
        uint32_t& entryCount, uint32_t& fileCount, uint32_t& totalSize, int32_t checksumMode,
        Layout layout = Layout::Compact);

private:
    FieldOrderList m_sortOrder;
};
