// Divisions: the Shell sort and its two record stores (memory, file); binary
// search; moving a record to its place when a non-key field is written.
#include "foundation/TVekSortedDatabase.h"

#include "foundation/TException.h"
#include "platform/File.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <vector>

namespace {

// The order of records: zero-terminated texts, unsigned bytes.
int CompareRecords(const uint8_t* a, const uint8_t* b)
{
    for (size_t i = 0;; ++i) {
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
        if (a[i] == 0)
            return 0;
    }
}

} // namespace

TVekSortedDatabase::TVekSortedDatabase(TFileDescription& description)
    : TVekDatabase(description)
{
}

// --- The Shell sort --------------------------------------------------------------

uint32_t TVekSortedDatabase::FirstGap(uint32_t count)
{
    if (count < 2)
        return 0;
    uint32_t gap = 1;
    while (gap <= count / 9)
        gap = 3 * gap + 1;
    return gap;
}

// Store: Read(i, buffer) fills L bytes and a zero after them; Write(j, buffer)
// stores the first L minus terminator-length bytes and the terminator as
// record j. Records are numbered from 1 here.
template <typename Store>
void TVekSortedDatabase::ShellSort(uint32_t count, Store& store)
{
    const uint32_t length = m_description.GetRecordLength();
    std::vector<uint8_t> a;
    std::vector<uint8_t> b;
    try {
        a.resize(size_t(length) + 1);
        b.resize(size_t(length) + 1);
    } catch (const std::bad_alloc&) {
        throw TXCeptMemory(TXCeptMemory::kAllocationFailed);
    }
    for (uint32_t gap = FirstGap(count); gap > 0; gap /= 3) {
        for (uint64_t i = uint64_t(gap) + 1; i <= count; ++i) {
            store.Read(static_cast<uint32_t>(i), a.data());
            uint64_t j = i;
            while (j > gap) {
                store.Read(static_cast<uint32_t>(j - gap), b.data());
                if (CompareRecords(b.data(), a.data()) <= 0)
                    break;
                store.Write(static_cast<uint32_t>(j), b.data());
                j -= gap;
            }
            store.Write(static_cast<uint32_t>(j), a.data());
        }
    }
}

namespace {

// All records in memory; the changed range is written back at the end.
class MemoryStore {
public:
    MemoryStore(std::vector<uint8_t>& image, uint32_t length, std::string_view terminator)
        : m_image(image)
        , m_length(length)
        , m_terminator(terminator)
    {
    }
    void Read(uint32_t record, uint8_t* buffer)
    {
        std::memcpy(buffer, m_image.data() + size_t(record - 1) * m_length, m_length);
        buffer[m_length] = 0;
    }
    void Write(uint32_t record, const uint8_t* buffer)
    {
        uint8_t* at = m_image.data() + size_t(record - 1) * m_length;
        const size_t body = m_length - m_terminator.size();
        std::memmove(at, buffer, body);
        std::memcpy(at + body, m_terminator.data(), m_terminator.size());
        m_first = std::min(m_first, record - 1);
        m_last = std::max(m_last, record);
    }
    uint32_t m_first = UINT32_MAX; // changed records [m_first, m_last), 0-based
    uint32_t m_last = 0;

private:
    std::vector<uint8_t>& m_image;
    uint32_t m_length;
    std::string_view m_terminator;
};

// Reads and writes records in the file through the data file's page cache.
class SortFileStore {
public:
    SortFileStore(uint32_t length, std::string_view terminator,
        std::function<uint32_t(uint64_t, void*, uint32_t)> read,
        std::function<void(uint64_t, const void*, uint32_t)> write)
        : m_length(length)
        , m_terminator(terminator)
        , m_read(std::move(read))
        , m_write(std::move(write))
        , m_record(length, '\0')
    {
    }
    void Read(uint32_t record, uint8_t* buffer)
    {
        const uint32_t got = m_read(uint64_t(record - 1) * m_length, buffer, m_length);
        buffer[got] = 0;
    }
    void Write(uint32_t record, const uint8_t* buffer)
    {
        const size_t body = m_length - m_terminator.size();
        std::memcpy(m_record.data(), buffer, body);
        std::memcpy(m_record.data() + body, m_terminator.data(), m_terminator.size());
        m_write(uint64_t(record - 1) * m_length, m_record.data(), m_length);
    }

private:
    uint32_t m_length;
    std::string_view m_terminator;
    std::function<uint32_t(uint64_t, void*, uint32_t)> m_read;
    std::function<void(uint64_t, const void*, uint32_t)> m_write;
    std::string m_record;
};

} // namespace

// The sort in a copy of the file, renamed over it at the end: a crash on the
// way leaves the unsorted file whole. The copy stands in for the file while
// the sort runs, so it reads through the same page cache.
void TVekSortedDatabase::SortInFile()
{
    OperationGuard guard(*this);
    const uint32_t count = GetRecordCount();
    ReplaceContent([&](Platform::File& copy) {
        CopyWholeFileTo(copy);
        DropCache();
        SwapOpenFile(copy);
        struct SwapBack {
            TVekSortedDatabase& Database;
            Platform::File& Copy;
            ~SwapBack()
            {
                Database.DropCache();
                Database.SwapOpenFile(Copy);
            }
        } swapBack{*this, copy};
        SortFileStore store(m_description.GetRecordLength(), m_description.GetTerminator(),
            [this](uint64_t offset, void* buffer, uint32_t size) { return ReadAt(offset, buffer, size); },
            [this](uint64_t offset, const void* data, uint32_t size) { WriteAt(offset, data, size); });
        ShellSort(count, store);
    });
}

void TVekSortedDatabase::CopyWholeFileTo(Platform::File& copy)
{
    constexpr uint32_t kBlock = 1u << 20;
    std::vector<uint8_t> block(kBlock);
    const uint32_t length = GetLength();
    for (uint32_t at = 0; at < length;) {
        Seek(at);
        const uint32_t got = Read(block.data(), std::min(kBlock, length - at));
        if (got == 0)
            throw TXCeptFile(TXCeptFile::kOther); // the file shrank on the way
        if (Platform::Status put = copy.Write(block.data(), got); !put)
            throw TXCeptFile::FromPlatformError(put.GetError());
        at += got;
    }
}

void TVekSortedDatabase::Sort()
{
    OperationGuard guard(*this);
    const uint32_t count = GetRecordCount();
    const uint32_t length = m_description.GetRecordLength();
    if (count < 2 || length == 0)
        return;
    const uint64_t bytes = uint64_t(count) * length;
    if (bytes > kSortMemoryLimit) {
        SortInFile();
        return;
    }
    std::vector<uint8_t> image;
    try {
        image.resize(static_cast<size_t>(bytes));
    } catch (const std::bad_alloc&) {
        SortInFile(); // the same moves, in the file
        return;
    }
    if (ReadAt(0, image.data(), static_cast<uint32_t>(bytes)) != bytes)
        throw TXCeptFile(TXCeptFile::kOther); // the file shrank under the count
    MemoryStore store(image, length, m_description.GetTerminator());
    ShellSort(count, store);
    if (store.m_first >= store.m_last)
        return;
    // The sorted image, then any part of a record after the last whole one,
    // replace the file in one rename: a crash on the way leaves the unsorted
    // file whole, never a mix of the two.
    std::vector<uint8_t> tail(GetLength() - static_cast<uint32_t>(bytes));
    if (!tail.empty() && ReadAt(bytes, tail.data(), static_cast<uint32_t>(tail.size())) != tail.size())
        throw TXCeptFile(TXCeptFile::kOther);
    DropCache();
    ReplaceContent([&](Platform::File& sorted) {
        Platform::Status status = sorted.Write(image.data(), static_cast<uint32_t>(bytes));
        if (status && !tail.empty())
            status = sorted.Write(tail.data(), static_cast<uint32_t>(tail.size()));
        if (!status)
            throw TXCeptFile::FromPlatformError(status.GetError());
    });
}

// --- Binary search ----------------------------------------------------------------

bool TVekSortedDatabase::KeysAllowBinarySearch(const TVekFileKey* keys, uint32_t keyCount)
{
    for (uint32_t k = 0; k < keyCount; ++k) {
        const std::string_view text = keys[k].GetText();
        if (text.empty())
            return false;
        if (k + 1 == keyCount)
            break; // wildcards may stand anywhere in the last key
        const size_t wildcard = text.find_first_of("*?");
        if (wildcard == std::string_view::npos)
            continue;
        if (wildcard != text.size() - 1 || text.size() < 2)
            return false;
    }
    return true;
}

bool TVekSortedDatabase::Find(uint32_t start, int32_t direction, const TVekFileKey* keys, uint32_t keyCount,
    uint32_t& index)
{
    OperationGuard guard(*this);
    const uint32_t count = GetRecordCount();
    if (count == 0) {
        index = 0;
        return false;
    }
    if (keyCount > m_description.GetKeyFieldCount() || !KeysAllowBinarySearch(keys, keyCount))
        return TVekDatabase::Find(start, direction, keys, keyCount, index);
    if (direction != kForward && direction != kBackward)
        return false;
    const int64_t rangeLow = direction == kForward ? int64_t(start) : 0;
    const int64_t rangeHigh = direction == kForward ? int64_t(count) - 1 : std::min<int64_t>(start, count - 1);
    int64_t low = rangeLow;
    int64_t high = rangeHigh;
    int64_t middle = -1;
    int32_t comparison = 0;
    bool matched = false;
    while (low <= high && !matched) {
        middle = (low + high) / 2;
        m_description.SetCurrentRecord(static_cast<uint32_t>(middle));
        comparison = CompareKeys(keys, keyCount);
        if (comparison < 0)
            high = middle - 1;
        else if (comparison > 0)
            low = middle + 1;
        else
            matched = true;
    }
    if (!matched) {
        if (middle < 0) {
            m_description.SetCurrentRecord(count); // an empty range: past the last record
        } else if (comparison < 0) {
            m_description.SetCurrentRecord(static_cast<uint32_t>(middle)); // where the key would go
            index = static_cast<uint32_t>(middle);
        } else {
            m_description.SetCurrentRecord(static_cast<uint32_t>(middle + 1));
        }
        return false;
    }
    int64_t record = middle;
    if (direction == kForward) {
        while (record - 1 >= rangeLow) {
            m_description.SetCurrentRecord(static_cast<uint32_t>(record - 1));
            if (CompareKeys(keys, keyCount) != 0)
                break;
            --record;
        }
    } else {
        while (record + 1 <= rangeHigh) {
            m_description.SetCurrentRecord(static_cast<uint32_t>(record + 1));
            if (CompareKeys(keys, keyCount) != 0)
                break;
            ++record;
        }
    }
    m_description.SetCurrentRecord(static_cast<uint32_t>(record));
    index = static_cast<uint32_t>(record);
    return true;
}

// --- Moving a record to its place -----------------------------------------------

int32_t TVekSortedDatabase::WriteField(uint32_t field, const char* data, uint32_t length)
{
    OperationGuard guard(*this);
    const uint32_t fieldCount = m_description.GetFieldCount();
    if (field >= fieldCount)
        return -1;
    const uint32_t keyCount = std::min(m_description.GetKeyFieldCount(), fieldCount);
    const uint32_t width = m_description.GetFieldWidth(field);
    const std::string_view value(data, std::min(length, width));
    if (field < keyCount)
        return TVekDatabase::WriteField(field, value.data(), static_cast<uint32_t>(value.size()));

    // The record as it will stand: its present fields (blanks where a new
    // record has no bytes yet), the new field padded as any field write pads,
    // the separators and the terminator.
    const uint32_t recordLength = m_description.GetRecordLength();
    std::string record(recordLength, ' ');
    (void)ReadAt(uint64_t(m_description.GetCurrentRecord()) * recordLength, record.data(), recordLength);
    record.replace(m_description.GetFieldOffset(field), width, PadField(m_description, field, value));
    if (m_description.HasSeparator()) {
        for (uint32_t k = 0; k + 1 < fieldCount; ++k)
            record[m_description.GetFieldOffset(k) + m_description.GetFieldWidth(k)] = m_description.GetSeparator();
    }
    const std::string_view terminator = m_description.GetTerminator();
    record.replace(recordLength - terminator.size(), terminator.size(), terminator);

    std::vector<TVekFileKey> keys(keyCount);
    for (uint32_t k = 0; k < keyCount; ++k)
        keys[k].Set(static_cast<int32_t>(k),
            std::string_view(record).substr(m_description.GetFieldOffset(k), m_description.GetFieldWidth(k)));

    DeleteRecord(kDeleteMode);
    uint32_t match = 0;
    if (Find(0, kForward, keys.data(), keyCount, match)) {
        const uint32_t place = match + 1; // right after the first record with the same key
        if (place < GetRecordCount()) {
            m_description.SetCurrentRecord(place);
            DeleteRecord(kInsertMode);
        } else {
            NewRecord();
        }
    } else {
        DeleteRecord(kInsertMode); // where the search says the key would stand
    }
    WriteAt(uint64_t(m_description.GetCurrentRecord()) * recordLength, record.data(), recordLength);
    return static_cast<int32_t>(width);
}
