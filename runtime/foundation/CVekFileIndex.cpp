/*
 * Builds and queries the list of record numbers of one data file that satisfy a condition. Build
 * opens the file through the opener and clears the old pages. For a constant condition it keeps
 * only the file's record count; otherwise it evaluates the condition on every record in order and
 * appends each match with Add. GetPosition maps an entry to its record and Find maps a record back
 * to its entry, building first if needed.
 */
#include "foundation/CVekFileIndex.h"

#include "foundation/TException.h"
#include "foundation/TVekDatabase.h"

#include <new>

CVekFileIndex::CVekFileIndex(std::wstring_view logicalName, const CVekFileLogicalCompare& condition,
    DataFileOpener opener)
    : m_logicalName(logicalName)
    , m_condition(condition)
    , m_opener(std::move(opener))
{
}

CVekFileIndex::~CVekFileIndex() = default;

void CVekFileIndex::FreePages()
{
    m_pages.clear();
    // A full newest page makes the next Add allocate a fresh page.
    m_fill = kPageEntries;
    m_count = 0;
}

void CVekFileIndex::Add(uint32_t record)
{
    if (m_fill == kPageEntries) {
        // The nothrow allocation means a failure skips the record without throwing; m_count is not
        // raised, so the stored entries stay contiguous.
        std::unique_ptr<uint32_t[]> page(new (std::nothrow) uint32_t[kPageEntries]);
        if (!page)
            return; // no memory: this record stays out of the index
        m_pages.push_back(std::move(page));
        m_fill = 0;
    }
    m_pages.back()[m_fill++] = record;
    ++m_count;
}

bool CVekFileIndex::Build()
{
    m_built = false;
    m_identity = false;
    std::unique_ptr<TVekDatabase> file;
    if (m_opener) {
        try {
            file = m_opener(m_logicalName);
        } catch (const TXCeptFile&) {
            file.reset();
        }
    }
    FreePages();
    if (m_condition.IsConstant()) {
        // The count is the record count even for a false constant; Find returns -1 for it through
        // GetConstantResult.
        m_count = file ? file->GetRecordCount() : 0;
        m_built = true;
        return m_built;
    }
    if (!file)
        return false;
    {
        // One lock and one check of the page cache over the whole pass.
        TVekDatabase::BatchScope batch(*file);
        // Evaluate moves the file's current record, so the position is remembered here and
        // restored after the pass.
        const uint32_t remembered = file->GetCurrentRecord();
        const uint32_t count = file->GetRecordCount();
        for (uint32_t record = 0; record < count; ++record) {
            if (m_condition.Evaluate(file.get(), record))
                Add(record);
        }
        (void)file->GoToRecord(remembered);
    }
    m_built = true;
    return m_built;
}

int64_t CVekFileIndex::GetPosition(uint32_t entry) const
{
    if (entry >= m_count)
        return -1;
    // Entry 1500, for example, is page 1, slot 476.
    return m_pages[entry / kPageEntries][entry % kPageEntries];
}

int64_t CVekFileIndex::Find(uint32_t record)
{
    // With no pages, entry and record are the same number, as long as it is below the count.
    if (m_identity || m_condition.IsConstant()) {
        if (!m_identity && !m_condition.GetConstantResult())
            return -1;
        return record < m_count ? int64_t(record) : -1;
    }
    if (!m_built && !Build())
        return -1;
    // Entries are appended in record order, so the first entry of a record
    // is found by halving.
    uint32_t low = 0;
    uint32_t high = m_count;
    // This is a lower-bound search for the first entry whose record is not below the wanted one;
    // for pages holding records 3, 7, 9, Find(7) ends at entry 1.
    while (low < high) {
        const uint32_t middle = low + (high - low) / 2;
        if (GetPosition(middle) < int64_t(record))
            low = middle + 1;
        else
            high = middle;
    }
    return (low < m_count && GetPosition(low) == int64_t(record)) ? int64_t(low) : -1;
}
