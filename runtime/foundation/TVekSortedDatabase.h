// The sorted data file: a fixed-width file kept in the order of its records'
// bytes, compared as zero-terminated texts in unsigned byte order from the
// first byte of the record (so by the key fields, padding included, then the
// rest). The first key-field-count fields form the sort key.
//
// Three operations differ from the fixed-width file:
// - Sort: a Shell sort of all records (gaps 1, 4, 13, 40 ... below n / 9,
//   largest first). Every record the sort moves is written with the
//   description's terminator.
// - Find: a binary search when the keys allow it (KeysAllowBinarySearch), with
//   exact, case-sensitive comparison; a forward search returns the first of a
//   run of equal keys at or after the start, a backward one the last at or
//   before it. A failed search leaves current the record before which the key
//   would stand.
// - WriteField: a key field is written in place; any other field rebuilds the
//   record and moves it to its place (right after the first record with the
//   same key, or where its key would stand).
//
// The sort's result is that of sorting in the file with two record buffers;
// the sort runs in memory when the records fit kSortMemoryLimit bytes and in
// a copy of the file otherwise, with the same moves either way. Either way the
// sorted file replaces the old one in one rename (TFile::ReplaceContent), so a
// crash during a sort leaves the old file or the sorted one, never a mix.
//
// Built by OpenDataFile for a fixed layout with a key-field count above 0;
// same threads, lock and lifetime as TVekDatabase.
#pragma once

#include "foundation/TVekDatabase.h"

#include <cstdint>

class TVekSortedDatabase : public TVekDatabase {
public:
    static constexpr uint64_t kSortMemoryLimit = 64u << 20;

    explicit TVekSortedDatabase(TFileDescription& description);

    void Sort() override;
    int32_t WriteField(uint32_t field, const char* data, uint32_t length) override;
    bool Find(uint32_t start, int32_t direction, const TVekFileKey* keys, uint32_t keyCount,
        uint32_t& index) override;

    // True when a binary search can serve these keys: no keys, or every key
    // non-empty with wildcards ("*", "?") anywhere in the last key but, in an
    // earlier one, only as its last byte of at least two.
    [[nodiscard]] static bool KeysAllowBinarySearch(const TVekFileKey* keys, uint32_t keyCount);
    // The first gap of the sort of count records (0 for fewer than 2).
    [[nodiscard]] static uint32_t FirstGap(uint32_t count);

    // The sort in the file, whatever the file's size (what Sort does past
    // kSortMemoryLimit).
    void SortInFile();

private:
    template <typename Store>
    void ShellSort(uint32_t count, Store& store);
    void CopyWholeFileTo(Platform::File& copy);
};
