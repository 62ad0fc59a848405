// Divisions: opening, the journal at open and the operation guard; reads and
// writes through the page cache, byte moves; records and fields; deleting and inserting under the
// journal; searching and key comparison.
#include "foundation/TVekDatabase.h"

#include "foundation/TException.h"
#include "platform/CriticalSection.h"
#include "platform/File.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// Block of a move when records are deleted or inserted. The bytes that end
// up in the file do not depend on it; larger blocks mean fewer system calls.
constexpr uint32_t kMoveBlock = 64 * 1024;

// The entry's own text (the file object copies it once).
const std::wstring& PathOf(const TFileDescription& description)
{
    // An empty full path falls back to the logical name.
    return description.GetFullPath().empty() ? description.GetLogicalName() : description.GetFullPath();
}

// Offsets are 32-bit in the file layer: anything past that is outside the
// model and fails as a file error instead of wrapping onto other records.
void CheckInModel(uint64_t end)
{
    // Every write and move checks its end byte here first. For example, an end of 4 GiB + 10
    // throws before any byte is touched.
    if (end > UINT32_MAX)
        throw TXCeptFile(TXCeptFile::kOther);
}

bool SameLetterIgnoringCase(unsigned char a, unsigned char b)
{
    // Letters only: two equal non-letters were already matched by byte equality in CompareKey, so
    // any other pair answers false here.
    auto lower = [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c; };
    const bool letter = (a >= 'A' && a <= 'Z') || (a >= 'a' && a <= 'z');
    return letter && lower(a) == lower(b);
}

} // namespace

// --- Opening and the operation guard -----------------------------------------

TVekDatabase::TVekDatabase(TFileDescription& description)
    : TFile(PathOf(description), 1, &description)
    , m_description(description)
{
    // The record length is computed in 64 bits. A fixed layout longer than kMaxRecordLength is
    // refused; any other layout is cut down to that maximum.
    const uint64_t length = description.ComputeRecordLength();
    if (description.IsFixedLayout() && length > TFileDescription::kMaxRecordLength)
        throw TXCeptFile(TXCeptFile::kOther);
    description.SetRecordLength(static_cast<uint32_t>(std::min<uint64_t>(length, TFileDescription::kMaxRecordLength)));
    // The description is shared, so only the first object opened over it replays the journal.
    if (!description.IsJournalChecked())
        RecoverJournal();
}

TVekDatabase::~TVekDatabase()
{
    // Only a pending insert, whose journal is still open, needs work at destruction.
    if (!m_journal.IsOpen())
        return;
    // A destructor must not throw, so a failed commit is swallowed and the journal-checked flag is
    // cleared, which makes the next open recover the journal.
    try {
        OperationGuard guard(*this);
        EndInsert();
    } catch (...) {
        // The journal stays: the next open takes the insert back.
        m_description.SetJournalChecked(false);
    }
}

Platform::File& TVekDatabase::GetOpenFile() const
{
    Platform::File* file = m_description.GetKeptFile();
    if (file == nullptr || !file->IsOpen())
        throw TXCeptFile(TXCeptFile::kOther);
    return *file;
}

Platform::File& TVekDatabase::GetFlushedFile()
{
    // Held writes go to the file before the caller works on it directly, so the file holds
    // everything written so far.
    if (Platform::Status flushed = m_description.FlushHeldWrites(); !flushed)
        throw TXCeptFile::FromPlatformError(flushed.GetError());
    return GetOpenFile();
}

bool TVekDatabase::GetFileStamp(uint64_t& size, uint64_t& lastWrite) const
{
    // Answers false rather than throwing, both when the kept file is closed and when its status
    // cannot be read.
    const Platform::File* file = m_description.GetKeptFile();
    if (file == nullptr || !file->IsOpen())
        return false;
    auto status = file->GetStatus();
    if (!status.Ok())
        return false;
    size = status.Value().Size;
    lastWrite = status.Value().LastWriteTime.Value;
    return true;
}

void TVekDatabase::RecoverJournal()
{
    Platform::CriticalSectionGuard guard(m_description.GetLock());
    // After a roll-back, the count, the record offsets and the cached pages all describe the file
    // as it was before, so all three are forgotten.
    if (TVekDatabaseJournal::Recover(GetFlushedFile()) == TVekDatabaseJournal::Recovery::RolledBack) {
        m_description.SetCountKnown(false);
        m_description.ForgetRecordOffsets();
        DropCache();
    }
    m_description.SetJournalChecked(true);
}

void TVekDatabase::Enter()
{
    // An operation inside another one of this object (a file instruction
    // holds one over its whole run) has the lock already: the object is
    // used by the thread that made it alone.
    if (m_depth > 0) {
        // Nested entries only count up, so the lock is taken once per outermost operation and
        // released by the matching Leave.
        ++m_depth;
        return;
    }
    m_description.GetLock().Enter();
    m_depth = 1;
    try {
        // CloseAll may have closed the kept file since the last operation, or
        // a plain TFile may have swapped in a read-only one: open it again.
        if (!IsOpen() || m_description.GetKeptMode() != 1) {
            // Building a TFile in mode 1 over this description opens the kept file again. The
            // journal is then checked once more, because the file may have changed while it was
            // closed.
            TFile reopened(GetName(), 1, &m_description);
            RecoverJournal();
        }
        // Once per outermost operation (a file instruction holds one over its
        // whole run): has anyone else changed the file since the cache read it?
        (void)m_description.GetCache().Validate(GetOpenFile());
    } catch (...) {
        // The guard's constructor has thrown, so its destructor will not run; Leave here undoes
        // the depth count and the lock.
        Leave();
        throw;
    }
}

void TVekDatabase::Leave()
{
    if (--m_depth == 0)
        m_description.GetLock().Leave();
}

TVekDatabase::OperationGuard::OperationGuard(TVekDatabase& database)
    : m_database(database)
{
    m_database.Enter();
}

TVekDatabase::OperationGuard::~OperationGuard()
{
    m_database.Leave();
}

TVekDatabase::BatchScope::BatchScope(TVekDatabase& database)
    : m_database(database)
{
    m_database.Enter();
}

TVekDatabase::BatchScope::~BatchScope()
{
    m_database.Leave();
}

// --- Reads and writes through the cache, byte moves ----------------------------

void TVekDatabase::DropCache()
{
    m_description.GetCache().Drop();
}

uint64_t TVekDatabase::GetCachedLength()
{
    // Answers the length the cache holds for the open file; a platform failure becomes a
    // TXCeptFile.
    Platform::Result<uint64_t> length = m_description.GetCache().GetLength(GetOpenFile());
    if (!length)
        throw TXCeptFile::FromPlatformError(length.GetError());
    return *length;
}

uint32_t TVekDatabase::ReadAt(uint64_t offset, void* buffer, uint32_t count)
{
    // Reads at offsets past 32 bits find nothing instead of failing.
    if (offset > UINT32_MAX)
        return 0; // past the model: nothing there
    Platform::Result<uint32_t> got = m_description.GetCache().Read(GetOpenFile(), offset, buffer, count);
    if (!got)
        throw TXCeptFile::FromPlatformError(got.GetError());
    return *got;
}

void TVekDatabase::WriteAt(uint64_t offset, const void* data, uint32_t count)
{
    CheckInModel(offset + count);
    // Any write may change record contents, so the remembered record offsets are dropped.
    m_description.ForgetRecordOffsets();
    // The write lands in the room of a pending insert when it overlaps the range from m_roomOffset
    // to one record length past it. Any other write first commits the pending insert.
    const bool intoRoom = m_journal.IsOpen() && offset < m_roomOffset + m_description.GetRecordLength()
        && offset + count > m_roomOffset;
    if (!intoRoom)
        EndInsert();
    // The write that fills an insert's room is on the disk before the
    // insert's journal goes; any other may wait in the cache.
    const Platform::Status written = m_description.GetCache().Write(GetOpenFile(), offset, data, count, !intoRoom);
    if (!written) {
        // When the write that was to fill the room fails, the records moved for the insert are
        // rolled back before the error is raised.
        if (intoRoom)
            AbandonMove(); // the insert goes with the write that was to fill it
        throw TXCeptFile::FromPlatformError(written.GetError());
    }
    // Once the room is filled, the insert is complete and its journal is committed.
    if (intoRoom)
        EndInsert();
}

void TVekDatabase::MoveBytes(uint64_t from, uint64_t to, uint64_t count)
{
    if (count == 0 || from == to)
        return;
    CheckInModel(std::max(from, to) + count);
    // The cache is dropped first, so that no page read before the move is served after it.
    DropCache();
    m_description.ForgetRecordOffsets();
    std::vector<uint8_t> block;
    try {
        block.resize(static_cast<size_t>(std::min<uint64_t>(count, kMoveBlock)));
    } catch (const std::bad_alloc&) {
        throw TXCeptMemory(TXCeptMemory::kAllocationFailed);
    }
    // Read may return fewer bytes than asked at the end of the file; only those bytes are written.
    auto moveOne = [&](uint64_t offset, uint32_t size) {
        Seek(static_cast<uint32_t>(from + offset));
        const uint32_t got = Read(block.data(), size);
        Seek(static_cast<uint32_t>(to + offset));
        Write(block.data(), got);
    };
    // The ranges may overlap. For example, moving 200 bytes from 100 to 150 front first would
    // overwrite bytes 150..199 before they were read, so the upward move copies its blocks from
    // the back.
    if (to > from) {
        // Upwards: the last block first, so nothing is overwritten before it moved.
        for (uint64_t end = count; end > 0;) {
            const uint32_t size = static_cast<uint32_t>(std::min<uint64_t>(end, block.size()));
            end -= size;
            moveOne(end, size);
        }
    } else {
        for (uint64_t offset = 0; offset < count;) {
            const uint32_t size = static_cast<uint32_t>(std::min<uint64_t>(count - offset, block.size()));
            moveOne(offset, size);
            offset += size;
        }
    }
}

uint64_t TVekDatabase::FieldOffset(uint32_t record, uint32_t field) const
{
    // Record 3 with record length 20 and field offset 5 gives byte 65.
    return uint64_t(record) * m_description.GetRecordLength() + m_description.GetFieldOffset(field);
}

// --- Records and fields -------------------------------------------------------

uint32_t TVekDatabase::GetRecordCount()
{
    OperationGuard guard(*this);
    if (!m_description.IsCountKnown()) {
        const uint32_t length = m_description.GetRecordLength();
        // Only whole records count. For example, a length of 10 over a 35-byte file gives 3. The
        // count is cached until something marks it unknown.
        m_description.SetCachedCount(
            length == 0 ? 0 : static_cast<uint32_t>(std::min<uint64_t>(GetCachedLength() / length, UINT32_MAX))); // a partial last record does not count
        m_description.SetCountKnown(true);
    }
    return m_description.GetCachedCount();
}

uint32_t TVekDatabase::GetCurrentRecord()
{
    OperationGuard guard(*this);
    return m_description.GetCurrentRecord();
}

uint32_t TVekDatabase::GetFieldWidth(uint32_t field)
{
    OperationGuard guard(*this);
    return m_description.GetFieldWidth(field);
}

uint32_t TVekDatabase::GetRecordLength()
{
    OperationGuard guard(*this);
    return m_description.GetRecordLength();
}

uint32_t TVekDatabase::GetFieldCount()
{
    OperationGuard guard(*this);
    return m_description.GetFieldCount();
}

void TVekDatabase::Sort()
{
}

bool TVekDatabase::GoToRecord(uint32_t record)
{
    OperationGuard guard(*this);
    // Past the last record, the current record stays as it was.
    if (record >= GetRecordCount())
        return false;
    m_description.SetCurrentRecord(record);
    return true;
}

uint32_t TVekDatabase::NewRecord()
{
    OperationGuard guard(*this);
    const uint32_t count = GetRecordCount();
    // The maximum is refused so that count + 1 cannot wrap to 0.
    if (count == UINT32_MAX)
        throw TXCeptFile(TXCeptFile::kOther);
    // Nothing is written here: only the current record and the cached count move, and the file
    // grows when the record is written.
    m_description.SetCurrentRecord(count);
    m_description.SetCachedCount(count + 1);
    return count;
}

std::optional<TVekDatabase::FieldSpan> TVekDatabase::LocateField(uint32_t field)
{
    if (field >= m_description.GetFieldCount())
        return std::nullopt;
    return FieldSpan{FieldOffset(m_description.GetCurrentRecord(), field),
        m_description.GetFieldWidth(field)};
}

uint32_t TVekDatabase::ReadField(uint32_t field, char* buffer, uint32_t size)
{
    OperationGuard guard(*this);
    if (size == 0)
        return 0;
    // The buffer always ends with a zero, even when the field is unknown and the answer is 0.
    buffer[0] = '\0';
    const std::optional<FieldSpan> span = LocateField(field);
    if (!span)
        return 0;
    // At most size - 1 bytes are read. For example, a field of width 8 read into a 5-byte buffer
    // gives 4 bytes. Fewer come back near the end of the file.
    const uint32_t got = ReadAt(span->Offset, buffer, std::min(span->Length, size - 1));
    buffer[got] = '\0';
    return got;
}

std::vector<std::string> TVekDatabase::ReadFieldTexts()
{
    std::vector<std::string> texts;
    TVekDatabase::ReadFieldTexts(texts);
    return texts;
}

void TVekDatabase::ReadFieldTexts(std::vector<std::string>& texts)
{
    OperationGuard guard(*this);
    const uint32_t fieldCount = GetFieldCount();
    texts.resize(fieldCount);
    for (uint32_t field = 0; field < fieldCount; ++field) {
        std::string& text = texts[field];
        // Width + 1 leaves room for the zero ReadField writes, and the text is then cut to the
        // bytes actually read.
        text.assign(GetFieldWidth(field) + size_t{1}, '\0');
        text.resize(ReadField(field, text.data(), static_cast<uint32_t>(text.size())));
    }
}

std::string TVekDatabase::PadField(const TFileDescription& description, uint32_t field, std::string_view data)
{
    const uint32_t width = description.GetFieldWidth(field);
    const TFileDescription::FieldSettings& settings = description.GetFieldSettings(field);
    const size_t taken = std::min<size_t>(data.size(), width);
    std::string padded(width, settings.Fill);
    // Alignment 1 pads on the left. For example, "ab" in a field of width 6 with fill ' ' gives "
    // ab"; any other alignment gives "ab    ". Data longer than the width is cut.
    const size_t at = (settings.Alignment == 1 && taken < width) ? width - taken : 0;
    padded.replace(at, taken, data.substr(0, taken));
    return padded;
}

int32_t TVekDatabase::WriteField(uint32_t field, const char* data, uint32_t length)
{
    OperationGuard guard(*this);
    const uint32_t fieldCount = m_description.GetFieldCount();
    if (field >= fieldCount)
        return -1;
    std::string bytes = PadField(m_description, field, std::string_view(data, length));
    // The bytes after the field are written too: the terminator after the last field, otherwise
    // the separator when the layout has one.
    if (field == fieldCount - 1)
        bytes += m_description.GetTerminator();
    else if (m_description.HasSeparator())
        bytes += m_description.GetSeparator();
    WriteAt(FieldOffset(m_description.GetCurrentRecord(), field), bytes.data(), static_cast<uint32_t>(bytes.size()));
    // Answers the field's width, not the byte count written, and -1 for an unknown field.
    return static_cast<int32_t>(m_description.GetFieldWidth(field));
}

uint32_t TVekDatabase::ReadRecord(char* buffer, uint32_t size)
{
    OperationGuard guard(*this);
    const uint32_t length = m_description.GetRecordLength();
    return ReadAt(uint64_t(m_description.GetCurrentRecord()) * length, buffer, std::min(length, size));
}

std::string TVekDatabase::BuildRecord(std::string_view data) const
{
    std::string record(data);
    record += m_description.GetTerminator();
    return record;
}

void TVekDatabase::WriteRecord(const char* data, uint32_t length, bool endsWithTerminator)
{
    OperationGuard guard(*this);
    const uint32_t terminatorLength = m_description.GetTerminatorLength();
    // When told the data ends with a terminator, that terminator is dropped, because BuildRecord
    // appends its own.
    if (endsWithTerminator)
        length = length >= terminatorLength ? length - terminatorLength : 0;
    // Never past the record's room: longer data would overwrite the start of
    // the next record.
    const uint32_t recordLength = m_description.GetRecordLength();
    // For example, a record length of 12 with a 2-byte terminator keeps at most 10 data bytes.
    length = std::min(length, recordLength - std::min(recordLength, terminatorLength));
    const std::string record = BuildRecord(std::string_view(data, length));
    WriteAt(uint64_t(m_description.GetCurrentRecord()) * recordLength, record.data(),
        static_cast<uint32_t>(record.size()));
}

void TVekDatabase::WriteBlankRecord()
{
    OperationGuard guard(*this);
    const uint32_t length = m_description.GetRecordLength();
    if (length == 0)
        return;
    std::string record(length, ' ');
    const uint32_t fieldCount = m_description.GetFieldCount();
    if (m_description.HasSeparator()) {
        // A separator follows each field except the last one.
        for (uint32_t field = 0; field + 1 < fieldCount; ++field)
            record[m_description.GetFieldOffset(field) + m_description.GetFieldWidth(field)] = m_description.GetSeparator();
    }
    const std::string_view terminator = m_description.GetTerminator();
    record.replace(length - terminator.size(), terminator.size(), terminator);
    WriteAt(uint64_t(m_description.GetCurrentRecord()) * length, record.data(), length);
}

// --- Deleting and inserting ----------------------------------------------------

void TVekDatabase::EndInsert()
{
    // Commits the journal of a pending insert; without one this does nothing.
    if (!m_journal.IsOpen())
        return;
    try {
        m_journal.Commit(GetFlushedFile());
    } catch (...) {
        // After a failed commit, the cache and the record count can no longer be trusted.
        DropCache();
        m_description.SetCountKnown(false);
        m_description.SetJournalChecked(false); // a failed roll-back leaves it for the next open
        throw;
    }
}

void TVekDatabase::AbandonMove() noexcept
{
    // Any moved bytes make the cache and the count stale, so both are dropped before the roll-back
    // is tried.
    DropCache();
    m_description.SetCountKnown(false);
    try {
        m_journal.RollBack(GetOpenFile());
    } catch (...) {
        // The journal stays for the next open.
        m_description.SetJournalChecked(false);
    }
}

void TVekDatabase::DeleteRecord(int32_t mode, uint32_t /*byteCount*/)
{
    OperationGuard guard(*this);
    const uint64_t recordLength = m_description.GetRecordLength();
    // A record length of 0, or any mode other than delete or insert, does nothing.
    if (recordLength == 0 || (mode != kDeleteMode && mode != kInsertMode))
        return;
    // A pending insert is committed first, so at most one move is ever under the journal.
    EndInsert();
    const uint32_t count = GetRecordCount();
    const uint32_t current = m_description.GetCurrentRecord();
    const uint64_t length = GetLength();
    const uint64_t start = current * recordLength;
    if (mode == kDeleteMode) {
        if (current >= count)
            return; // no such record
        // A record counted but never written lies past the end of the file; there only the count
        // drops.
        if (start < length) {
            // The journal is begun over the record's range before any byte moves, so a failure can
            // be rolled back.
            m_journal.Begin(GetFlushedFile(), start, static_cast<uint32_t>(recordLength));
            try {
                // For example, with 10-byte records in 50 bytes and current record 1, bytes 20..49
                // move down to 10 and the file ends at 40. With a 45-byte file and current record
                // 4, nothing moves and the file ends at 40.
                if (start + recordLength < length)
                    MoveBytes(start + recordLength, start, length - start - recordLength);
                // A record the file holds only in part (a new one half
                // written) takes only its own bytes with it, never those of
                // the record before.
                SetLength(static_cast<uint32_t>(length - std::min(recordLength, length - start)));
            } catch (...) {
                AbandonMove();
                throw;
            }
            // The length changed outside the cache, so its pages are dropped before the commit.
            DropCache();
            m_journal.Commit(GetFlushedFile());
        }
        const uint32_t left = count - 1;
        m_description.SetCachedCount(left);
        // The current record stays in range: deleting the last record moves it to the one before,
        // and an empty table goes to 0.
        if (left == 0)
            m_description.SetCurrentRecord(0);
        else if (current >= left)
            m_description.SetCurrentRecord(left - 1);
    } else {
        if (count == UINT32_MAX)
            throw TXCeptFile(TXCeptFile::kOther);
        if (start < length) {
            m_journal.Begin(GetFlushedFile(), start, static_cast<uint32_t>(recordLength));
            try {
                // Everything from the current record onward moves up one record length, which
                // leaves a room at start.
                MoveBytes(start, start + recordLength, length - start);
            } catch (...) {
                AbandonMove();
                throw;
            }
            // The journal stays open. WriteAt commits it when a write fills this room, and any
            // other write or delete commits it first.
            m_roomOffset = start;
        }
        m_description.SetCachedCount(count + 1);
    }
    // The file position is set to the current record, capped at the 32-bit model.
    Seek(static_cast<uint32_t>(std::min<uint64_t>(m_description.GetCurrentRecord() * recordLength, UINT32_MAX)));
}

// --- Searching and key comparison ----------------------------------------------

int32_t TVekDatabase::CompareKey(const TVekFileKey& key, const char* fieldText, bool exact)
{
    const std::string_view text = key.GetText();
    // An empty key matches nothing.
    if (text.empty())
        return -1;
    const auto* field = reinterpret_cast<const unsigned char*>(fieldText);
    size_t p = 0;
    for (; p < text.size() && field[p] != 0; ++p) {
        const auto k = static_cast<unsigned char>(text[p]);
        if (k == '*')
            break;
        // '?' matches any single byte of the field, but not its end. Without exact, letters also
        // match regardless of case.
        const bool same = k == field[p] || k == '?' || (!exact && SameLetterIgnoringCase(k, field[p]));
        if (!same)
            break;
    }
    // A key used up must end with its field. For example, key "AB" against field "ABC" gives -1.
    if (p == text.size())
        return field[p] == 0 ? 0 : -1; // the key must cover the whole field
    const auto k = static_cast<unsigned char>(text[p]);
    // '*' matches the rest, so key "AB*" against field "ABC" gives 0. Otherwise the first
    // differing bytes decide: key "AC" against field "AB" gives 1.
    if (k == field[p] || k == '*')
        return 0;
    return k < field[p] ? -1 : 1;
}

void TVekDatabase::ReadKeyField(const TVekFileKey& key, char* buffer)
{
    // The field text is cut to kKeyFieldBuffer - 1 bytes.
    ReadField(key.GetField(), buffer, kKeyFieldBuffer);
}

bool TVekDatabase::MatchKeys(const TVekFileKey* keys, uint32_t keyCount)
{
    OperationGuard guard(*this);
    char field[kKeyFieldBuffer];
    for (uint32_t k = 0; k < keyCount; ++k) {
        ReadKeyField(keys[k], field);
        // Matching ignores the case of letters; every key must answer 0.
        if (CompareKey(keys[k], field, false) != 0)
            return false;
    }
    return true;
}

int32_t TVekDatabase::CompareKeys(const TVekFileKey* keys, uint32_t keyCount)
{
    OperationGuard guard(*this);
    char field[kKeyFieldBuffer];
    for (uint32_t k = 0; k < keyCount; ++k) {
        ReadKeyField(keys[k], field);
        // The first key that differs decides the result, compared exactly.
        if (const int32_t result = CompareKey(keys[k], field, true); result != 0)
            return result;
    }
    return 0;
}

bool TVekDatabase::Find(uint32_t start, int32_t direction, const TVekFileKey* keys, uint32_t keyCount,
    uint32_t& index)
{
    OperationGuard guard(*this);
    if (direction == kForward) {
        // The counter is 64-bit so that the loop can end after UINT32_MAX. In practice, GoToRecord
        // failing past the last record ends it first.
        for (uint64_t record = start; record <= UINT32_MAX; ++record) {
            if (!GoToRecord(static_cast<uint32_t>(record)))
                return false;
            if (MatchKeys(keys, keyCount)) {
                index = static_cast<uint32_t>(record);
                return true;
            }
        }
    } else if (direction == kBackward) {
        // The counter is signed so that the loop can end below record 0. When nothing matches, the
        // current record is left at the last one tried.
        for (int64_t record = start; record >= 0; --record) {
            if (!GoToRecord(static_cast<uint32_t>(record)))
                return false;
            if (MatchKeys(keys, keyCount)) {
                index = static_cast<uint32_t>(record);
                return true;
            }
        }
    }
    // A direction other than kForward or kBackward finds nothing.
    return false;
}
