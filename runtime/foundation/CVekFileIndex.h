// The index of a file grid: the numbers of the records of one data file that
// satisfy a condition, so that the grid maps its rows to records and back.
//
// Record numbers are kept in pages of 1024, so a build appends without moving
// what it has and a look-up goes straight to its page. A constant condition
// keeps no pages: entry i is record i (all records, or none when it is
// false); so does an index whose user sets the identity flag.
//
// States: unbuilt (new, or a build that could not open its file) -> built
// (Build, which replaces every page). The condition is the index's own copy:
// a change of the grid's condition needs a new index or a rebuild with it.
//
// Owned by its file grid, on the user-interface thread; the data file is
// opened by name through the opener for each build and closed after it.
#pragma once

#include "foundation/CVekFileLogicalCompare.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TVekDatabase;

class CVekFileIndex {
public:
    static constexpr uint32_t kPageEntries = 1024;
    // The interpreter's data-file opener: the data file of a logical name, or
    // none when it cannot be opened.
    using DataFileOpener = std::function<std::unique_ptr<TVekDatabase>(std::wstring_view logicalName)>;

    CVekFileIndex(std::wstring_view logicalName, const CVekFileLogicalCompare& condition, DataFileOpener opener);
    virtual ~CVekFileIndex();
    CVekFileIndex(const CVekFileIndex&) = delete;
    CVekFileIndex& operator=(const CVekFileIndex&) = delete;

    // Runs the condition over the file; the built flag. A file that cannot
    // be opened leaves a filtered index unbuilt and a constant one built
    // and empty.
    bool Build();
    // The record of an entry; -1 when entry is not below the entry count.
    // For a filtered index without the identity flag.
    [[nodiscard]] int64_t GetPosition(uint32_t entry) const;
    // The entry of a record, building first when needed; -1 when the record
    // is not in the index.
    [[nodiscard]] int64_t Find(uint32_t record);

    [[nodiscard]] bool IsBuilt() const { return m_built; }
    [[nodiscard]] uint32_t GetEntryCount() const { return m_count; }
    [[nodiscard]] uint32_t GetPageCount() const { return static_cast<uint32_t>(m_pages.size()); }
    [[nodiscard]] bool IsIdentity() const { return m_identity; }
    // Entry i stands for record i (cleared by each build).
    void SetIdentity(bool identity) { m_identity = identity; }
    [[nodiscard]] const CVekFileLogicalCompare& GetCondition() const { return m_condition; }

private:
    void Add(uint32_t record);
    void FreePages();

    std::wstring m_logicalName;
    CVekFileLogicalCompare m_condition;
    DataFileOpener m_opener;
    bool m_built = false;
    std::vector<std::unique_ptr<uint32_t[]>> m_pages; // oldest first
    uint32_t m_fill = kPageEntries; // entries in the newest page; full at first, so the first entry makes a page
    uint32_t m_count = 0;
    bool m_identity = false;
};
