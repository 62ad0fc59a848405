#include "foundation/TVekDatabaseUnStructured.h"

#include "foundation/TException.h"

#include <algorithm>

namespace {

// Scans read the file in chunks of this size; through the page cache the
// chunk size changes the number of copies, not of reads.
constexpr uint32_t kChunk = 512;

// Offsets are 32-bit: a file that ends past 4 GiB - 1 is outside the model.
void CheckEnd(uint64_t end)
{
    if (end > UINT32_MAX)
        throw TXCeptFile(TXCeptFile::kOther);
}

} // namespace

TVekDatabaseUnStructured::TVekDatabaseUnStructured(TFileDescription& description)
    : TVekDatabase(description)
{
}

std::optional<uint64_t> TVekDatabaseUnStructured::NextRecordStart(uint64_t offset)
{
    const std::string_view terminator = m_description.GetTerminator();
    if (terminator.empty())
        return std::nullopt; // no terminator: nothing ever ends a record
    char chunk[kChunk];
    bool afterFirst = false; // the last byte seen was the terminator's first
    for (uint64_t at = offset;;) {
        const uint32_t got = ReadAt(at, chunk, kChunk);
        if (got == 0)
            return std::nullopt;
        for (uint32_t i = 0; i < got; ++i) {
            const char byte = chunk[i];
            if (terminator.size() == 1) {
                if (byte == terminator[0])
                    return at + i + 1;
                continue;
            }
            if (afterFirst && byte == terminator[1])
                return at + i + 1; // also when the pair straddles two chunks
            afterFirst = byte == terminator[0];
        }
        at += got;
    }
}

uint32_t TVekDatabaseUnStructured::CountRecords()
{
    OperationGuard guard(*this);
    // One pass counts the records and notes where every stride-th one starts.
    TFileDescription::RecordOffsets offsets;
    const bool stamped = GetFileStamp(offsets.FileSize, offsets.LastWrite);
    uint32_t count = 0;
    for (uint64_t at = 0;;) {
        if (stamped && count % TFileDescription::kOffsetStride == 0)
            offsets.Starts.push_back(static_cast<uint32_t>(at));
        const std::optional<uint64_t> next = NextRecordStart(at);
        if (!next)
            break;
        at = *next;
        ++count;
    }
    if (stamped) {
        offsets.RecordCount = count;
        m_description.SetRecordOffsets(std::move(offsets));
    }
    return count;
}

bool TVekDatabaseUnStructured::HasValidOffsets() const
{
    const TFileDescription::RecordOffsets& offsets = m_description.GetRecordOffsets();
    if (offsets.Starts.empty())
        return false;
    uint64_t size = 0;
    uint64_t lastWrite = 0;
    return GetFileStamp(size, lastWrite) && size == offsets.FileSize && lastWrite == offsets.LastWrite;
}

std::optional<uint32_t> TVekDatabaseUnStructured::FindRecordStart(uint32_t record)
{
    OperationGuard guard(*this);
    const uint32_t current = m_description.GetCurrentRecord();
    if (record == 0)
        return 0;
    if (record == current)
        return m_description.GetCurrentPosition();
    uint64_t at = 0;
    uint32_t reached = 0;
    if (record > current) { // forward from the current record; back means from the start
        at = m_description.GetCurrentPosition();
        reached = current;
    }
    constexpr uint32_t stride = TFileDescription::kOffsetStride;
    if (record - reached >= stride) {
        // Far to go: from the nearest noted start before the record. A table
        // the file no longer matches is made again by one counting pass,
        // which reads no more than the plain way from the start would.
        bool valid = HasValidOffsets();
        if (!valid) {
            m_description.SetCachedCount(CountRecords());
            m_description.SetCountKnown(true);
            valid = !m_description.GetRecordOffsets().Starts.empty();
        }
        if (valid) {
            const TFileDescription::RecordOffsets& offsets = m_description.GetRecordOffsets();
            if (record > offsets.RecordCount)
                return std::nullopt; // the file ends first
            const uint32_t entry = record / stride;
            if (entry < offsets.Starts.size() && entry * stride > reached) {
                at = offsets.Starts[entry];
                reached = entry * stride;
            }
        }
    }
    while (reached < record) {
        const std::optional<uint64_t> next = NextRecordStart(at);
        if (!next)
            return std::nullopt;
        at = *next;
        ++reached;
    }
    return static_cast<uint32_t>(at);
}

TVekDatabaseUnStructured::RecordScan TVekDatabaseUnStructured::ScanRecord(uint32_t field,
    std::vector<uint32_t>* separatorOffsets)
{
    RecordScan scan;
    // Past the end the first read finds nothing and the scan stays empty (no
    // length query: it costs a system call for every field read).
    const uint64_t start = m_description.GetCurrentPosition();
    const std::string_view terminator = m_description.GetTerminator();
    const bool separated = m_description.HasSeparator();
    const char separator = m_description.GetSeparator();
    uint32_t separators = 0;
    std::optional<uint32_t> fieldStart;
    std::optional<uint32_t> fieldEnd;
    if (field == 0)
        fieldStart = 0;
    char chunk[kChunk];
    bool afterFirst = false;
    uint64_t offset = 0; // within the record
    bool ended = false;
    while (!ended) {
        const uint32_t got = ReadAt(start + offset, chunk, kChunk);
        if (got == 0)
            break;
        for (uint32_t i = 0; i < got && !ended; ++i, ++offset) {
            const char byte = chunk[i];
            if (terminator.size() == 1 && byte == terminator[0]) {
                scan.ContentLength = static_cast<uint32_t>(offset);
                ended = true;
            } else if (terminator.size() == 2 && afterFirst && byte == terminator[1]) {
                scan.ContentLength = static_cast<uint32_t>(offset - 1);
                ended = true;
            }
            if (ended) {
                scan.Length = static_cast<uint32_t>(offset + 1);
                scan.Terminated = true;
                break;
            }
            afterFirst = terminator.size() == 2 && byte == terminator[0];
            if (separated && byte == separator) {
                if (separatorOffsets != nullptr)
                    separatorOffsets->push_back(static_cast<uint32_t>(offset));
                if (separators == field)
                    fieldEnd = static_cast<uint32_t>(offset);
                ++separators;
                if (separators == field)
                    fieldStart = static_cast<uint32_t>(offset + 1);
            }
        }
    }
    if (!scan.Terminated) {
        scan.Length = static_cast<uint32_t>(offset);
        scan.ContentLength = scan.Length;
    }
    if (scan.Length == 0)
        return scan;
    // A separator byte that turned out to be the terminator's first byte
    // does not count (only possible when the two are the same byte).
    if (scan.Terminated && terminator.size() == 2 && separated && separator == terminator[0] && separators > 0)
        --separators;
    scan.FieldCount = separated ? separators + 1 : 1;
    if (field < scan.FieldCount && fieldStart) {
        scan.HasField = true;
        scan.FieldStart = *fieldStart;
        const uint32_t end = fieldEnd ? std::min(*fieldEnd, scan.ContentLength) : scan.ContentLength;
        scan.FieldLength = end > scan.FieldStart ? end - scan.FieldStart : 0;
    }
    return scan;
}

uint32_t TVekDatabaseUnStructured::GetRecordCount()
{
    OperationGuard guard(*this);
    if (!m_description.IsCountKnown()) {
        m_description.SetCachedCount(CountRecords());
        m_description.SetCountKnown(true);
    }
    return m_description.GetCachedCount();
}

uint32_t TVekDatabaseUnStructured::GetFieldWidth(uint32_t field)
{
    OperationGuard guard(*this);
    return ScanRecord(field).FieldLength;
}

uint32_t TVekDatabaseUnStructured::GetRecordLength()
{
    OperationGuard guard(*this);
    return ScanRecord(0).Length;
}

uint32_t TVekDatabaseUnStructured::GetFieldCount()
{
    OperationGuard guard(*this);
    return ScanRecord(0).FieldCount;
}

void TVekDatabaseUnStructured::Sort()
{
}

bool TVekDatabaseUnStructured::GoToRecord(uint32_t record)
{
    OperationGuard guard(*this);
    if (record == m_description.GetCurrentRecord())
        return true;
    if (record >= GetRecordCount())
        return false;
    const std::optional<uint32_t> start = FindRecordStart(record);
    if (!start)
        return false; // the file ends before it: the cached count was stale
    m_description.SetCurrentPosition(*start);
    m_description.SetCurrentRecord(record);
    return true;
}

uint32_t TVekDatabaseUnStructured::NewRecord()
{
    OperationGuard guard(*this);
    const uint32_t count = TVekDatabase::NewRecord();
    const uint64_t end = GetCachedLength();
    CheckEnd(end);
    m_description.SetCurrentPosition(static_cast<uint32_t>(end));
    return count;
}

std::optional<TVekDatabase::FieldSpan> TVekDatabaseUnStructured::LocateField(uint32_t field)
{
    const RecordScan scan = ScanRecord(field);
    if (!scan.HasField)
        return std::nullopt;
    return FieldSpan{uint64_t(m_description.GetCurrentPosition()) + scan.FieldStart, scan.FieldLength};
}

int32_t TVekDatabaseUnStructured::WriteField(uint32_t field, const char* data, uint32_t length)
{
    OperationGuard guard(*this);
    const RecordScan scan = ScanRecord(field);
    if (!scan.HasField || length > INT32_MAX)
        return -1; // beyond the record's terminator: it would be written into the next record
    const uint64_t at = uint64_t(m_description.GetCurrentPosition()) + scan.FieldStart;
    const uint32_t old = scan.FieldLength;
    if (length > old) {
        if (uint64_t(GetLength()) + (length - old) > UINT32_MAX)
            throw TXCeptFile(TXCeptFile::kOther);
        m_description.ForgetRecordOffsets();
        ResizeAt(static_cast<uint32_t>(at), 1, length - old);
    } else if (length < old) {
        m_description.ForgetRecordOffsets();
        ResizeAt(static_cast<uint32_t>(at), 0, old - length);
    }
    DropCache();
    WriteAt(at, data, length);
    return static_cast<int32_t>(length);
}

uint32_t TVekDatabaseUnStructured::ReadRecord(char* buffer, uint32_t size)
{
    OperationGuard guard(*this);
    const RecordScan scan = ScanRecord(0);
    return ReadAt(m_description.GetCurrentPosition(), buffer, std::min(scan.Length, size));
}

void TVekDatabaseUnStructured::WriteRecord(const char* data, uint32_t length, bool endsWithTerminator)
{
    OperationGuard guard(*this);
    const uint32_t terminatorLength = m_description.GetTerminatorLength();
    if (endsWithTerminator)
        length = length >= terminatorLength ? length - terminatorLength : 0;
    const std::string record = BuildRecord(std::string_view(data, length));
    WriteAt(m_description.GetCurrentPosition(), record.data(), static_cast<uint32_t>(record.size()));
}

void TVekDatabaseUnStructured::WriteBlankRecord()
{
}

std::vector<std::string> TVekDatabaseUnStructured::ReadFieldTexts()
{
    std::vector<std::string> texts;
    ReadFieldTexts(texts);
    return texts;
}

void TVekDatabaseUnStructured::ReadFieldTexts(std::vector<std::string>& texts)
{
    OperationGuard guard(*this);
    // The separators and the record's bytes in room kept by the thread: a
    // record read after another allocates nothing.
    struct Room {
        std::vector<uint32_t> Separators;
        std::string Content;
    };
    thread_local Room room;
    std::vector<uint32_t>& separators = room.Separators;
    separators.clear();
    const RecordScan scan = ScanRecord(0, &separators);
    texts.resize(scan.FieldCount);
    if (scan.FieldCount == 0)
        return;
    std::string& content = room.Content;
    content.resize(scan.ContentLength);
    content.resize(ReadAt(m_description.GetCurrentPosition(), content.data(), scan.ContentLength));
    // Field k runs from after separator k - 1 to separator k, cut at the
    // terminator (a separator that is the terminator's first byte ends the
    // last field there, as it does for a scan of that field).
    uint32_t start = 0;
    for (uint32_t field = 0; field < scan.FieldCount; ++field) {
        const bool bounded = field < separators.size();
        const uint32_t end = std::min(bounded ? separators[field] : scan.ContentLength, scan.ContentLength);
        const size_t from = std::min<size_t>(start, content.size());
        const size_t to = std::min<size_t>(std::max(end, start), content.size());
        texts[field].assign(content, from, to - from);
        start = bounded ? separators[field] + 1 : end;
    }
}

void TVekDatabaseUnStructured::DeleteRecord(int32_t mode, uint32_t byteCount)
{
    OperationGuard guard(*this);
    const uint32_t count = GetRecordCount();
    const uint32_t position = m_description.GetCurrentPosition();
    if (mode == kDeleteMode) {
        const RecordScan scan = ScanRecord(0);
        if (scan.Length == 0)
            return;
        m_description.ForgetRecordOffsets();
        ResizeAt(position, 0, scan.Length);
        DropCache();
        // A last line without terminator was never counted.
        if (scan.Terminated && count > 0)
            m_description.SetCachedCount(count - 1);
    } else if (mode == kInsertMode) {
        if (count == UINT32_MAX || uint64_t(GetLength()) + byteCount > UINT32_MAX)
            throw TXCeptFile(TXCeptFile::kOther);
        m_description.ForgetRecordOffsets();
        ResizeAt(position, 1, byteCount);
        DropCache();
        m_description.SetCachedCount(count + 1);
    }
}
