// Divisions: FSK; FUP; FDL; FCK.
#include "instructions/FileSearchInstructions.h"

#include "interpreter/TVekToken.h"

#include "foundation/NumberText.h"
#include "foundation/OpenDataFile.h"
#include "foundation/TException.h"
#include "foundation/TFileDescription.h"
#include "foundation/TLogicalFiles.h"
#include "foundation/TVekVariable.h"

#include <cstdio>
#include <optional>

namespace {

// These texts are given to SetFailure when the record sought does not exist or when the file has
// no records.
constexpr const char* kRecordNotFoundText = "The record was not found";
constexpr const char* kFileEmptyText = "The file is empty";

} // namespace

// --- FSK -----------------------------------------------------------------------

void TVekFileSeek::ReadMode()
{
    // Single letters are matched exactly, case included. Any other text is read as a 1-based
    // record number. For example, "12" gives Number with record 12, while blank or "0" gives
    // Current.
    const std::string_view mode = ArgOrEmpty(2);
    if (mode == "F") {
        m_mode = Mode::First;
    } else if (mode == "L") {
        m_mode = Mode::Last;
    } else if (mode == "N") {
        m_mode = Mode::Next;
    } else if (mode == "P") {
        m_mode = Mode::Previous;
    } else if (mode == "C") {
        m_mode = Mode::Current;
    } else {
        int64_t number = 0;
        // Empty or all-space text skips parsing and stays 0, which means Current.
        if (mode.find_first_not_of(' ') != std::string_view::npos) {
            try {
                number = ParseInteger64(mode);
            } catch (const TException&) {
                throw TXCeptInterpreterBadParam(2);
            }
        }
        m_mode = number == 0 ? Mode::Current : Mode::Number;
        m_recordNumber = number;
        // A record number allows at most 4 arguments, because keys cannot be combined with a
        // number.
        if (m_mode == Mode::Number && GetArgCount() > 4)
            throw TXCeptInterpreterBadParamsNumber();
    }
}

// The target is computed 0-based; Number turns the 1-based argument into an index. The range test
// comes before the cast. For example, Previous from record 0 gives -1 and returns false without
// moving.
bool TVekFileSeek::MoveToTarget(TVekDatabase& database)
{
    const int64_t current = database.GetCurrentRecord();
    int64_t target = 0;
    switch (m_mode) {
    // Current reports found without touching the file.
    case Mode::Current:
        return true;
    case Mode::First:
        target = 0;
        break;
    case Mode::Last:
        target = int64_t(database.GetRecordCount()) - 1;
        break;
    case Mode::Next:
        target = current + 1;
        break;
    case Mode::Previous:
        target = current - 1;
        break;
    case Mode::Number:
        target = m_recordNumber - 1;
        break;
    }
    return target >= 0 && target <= UINT32_MAX && database.GoToRecord(static_cast<uint32_t>(target));
}

bool TVekFileSeek::SearchByKey(TVekDatabase& database)
{
    // Keys need a direction to search in, so Current and Number are refused as a bad argument 2...
    // reported as a bad third parameter.
    if (m_mode == Mode::Current || m_mode == Mode::Number)
        throw TXCeptInterpreterBadParam(3);
    // Keys come from argument 3 onward, GetArgCount() - 4 of them. For example, 6 arguments give
    // keys 3 and 4.
    const std::vector<TVekFileKey> keys = BuildKeyList(database, 3, GetArgCount() - 4);
    const auto keyCount = static_cast<uint32_t>(keys.size());
    const uint32_t count = database.GetRecordCount();
    const uint32_t current = database.GetCurrentRecord();
    uint32_t found = 0;
    TVekDatabase::BatchScope batch(database);
    switch (m_mode) {
    case Mode::First:
        return database.Find(0, TVekDatabase::kForward, keys.data(), keyCount, found);
    case Mode::Last:
        // Run has already refused an empty file, so count is at least 1 and count - 1 cannot wrap.
        return database.Find(count - 1, TVekDatabase::kBackward, keys.data(), keyCount, found);
    case Mode::Next:
        // Next needs a record after the current one. At the last record it fails without
        // searching.
        return current + 1 < count && database.Find(current + 1, TVekDatabase::kForward, keys.data(), keyCount, found);
    case Mode::Previous:
        // Previous needs a record before the current one. The current <= count test keeps current
        // - 1 within the records.
        return current > 0 && current <= count &&
            database.Find(current - 1, TVekDatabase::kBackward, keys.data(), keyCount, found);
    default:
        return false;
    }
}

int32_t TVekFctFileSeek::Execute()
{
    TVekFileSeek(m_args, *m_variables, m_logicalFiles).Run();
    return 0;
}

void TVekFileSeek::Run()
{
    // The mode is read before success is set, so a bad mode throws first. Interpreter parameter
    // errors are not TXCeptFile and pass to the caller.
    ReadMode();
    SetSuccess();
    // The last two arguments are the lines to take when the record is found and when it is
    // missing, in that order.
    const uint32_t foundLine = m_args.Count - 2;
    const uint32_t missingLine = m_args.Count - 1;
    std::unique_ptr<TVekDatabase> database;
    // One run of operations over the seek (the file's cache is checked once);
    // it ends before the data-file object goes.
    std::optional<TVekDatabase::BatchScope> batch;
    try {
        database = OpenDataFile(GetLogicalFile(1));
        if (!database) {
            JumpTo(missingLine);
            return;
        }
        // The batch starts only once the file is open, and each path ends it before the data-file
        // object goes.
        batch.emplace(*database);
        if (database->GetRecordCount() == 0) {
            SetFailure(kFileEmptyText);
            batch.reset();
            ReleaseDataFile(database, Access::Writing);
            JumpTo(missingLine);
            return;
        }
        // The position is saved so that a failed move or search leaves the current record as it
        // was.
        const Position before = SavePosition(*database);
        bool found = false;
        try {
            // Exactly 4 arguments (name, mode and the two lines) move by mode. More arguments run
            // a key search.
            found = GetArgCount() == 4 ? MoveToTarget(*database) : SearchByKey(*database);
        } catch (const TXCeptInterpreterBadParam&) {
            // The batch ends before the object is dropped, and the parameter error is then passed
            // on.
            batch.reset();
            database.reset();
            throw;
        }
        if (!found) {
            RestorePosition(*database, before);
            SetFailure(kRecordNotFoundText);
        }
        // 96 gets the 1-based current record, whether or not the seek succeeded.
        SetVarInt(96, static_cast<int32_t>(database->GetCurrentRecord() + 1));
        batch.reset();
        if (found) {
            // On success only the object is dropped and the file stays with the entry. On a miss,
            // the file is released as written.
            database.reset(); // the entry keeps the file
            JumpTo(foundLine);
        } else {
            ReleaseDataFile(database, Access::Writing);
            JumpTo(missingLine);
        }
    } catch (const TXCeptFile& error) {
        // On a file error the batch ends before the object is dropped, the error is stored, and
        // control jumps to the missing line.
        batch.reset();
        SetFileError(error.GetCode());
        database.reset();
        JumpTo(missingLine);
    }
}

// --- FUP -----------------------------------------------------------------------

void TVekFileUpdate::UpdateDelimited(TVekDatabase& database, bool positional)
{
    const TFileDescription& description = database.GetDescription();
    std::string_view value;
    // Without a value there is nothing to put in the record, so a bare TException is thrown.
    if (!GetDelimitedValue(description, positional, value))
        throw TException(); // nothing for the record's text
    if (value == "&?")
        return; // the record stays as it is, as a fixed-width field would
    // "&!" stands for field 1's default text, which is the field's name.
    const std::string text = value == "&!" ? description.GetFieldName(0) : std::string(value);
    const std::string record = database.BuildRecord(text);
    // The current record is deleted and room of the new size is inserted at the same place before
    // writing, so the record keeps its number even when its length changes.
    database.DeleteRecord(TVekDatabase::kDeleteMode);
    database.DeleteRecord(TVekDatabase::kInsertMode, static_cast<uint32_t>(record.size()));
    database.WriteRecord(record.data(), static_cast<uint32_t>(record.size()), true);
    SetVarInt(96, static_cast<int32_t>(database.GetCurrentRecord() + 1));
}

int32_t TVekFctFileUpdate::Execute()
{
    TVekFileUpdate(m_args, *m_variables, m_logicalFiles).Run();
    return 0;
}

void TVekFileUpdate::Run()
{
    SetSuccess();
    const bool positional = ReadPositionalMode();
    RunOnDataFile(Access::Writing, [&](TVekDatabase& database) {
        const TFileDescription& description = database.GetDescription();
        CheckValueCount(description, positional);
        // An update needs a record to change: on an empty file, or past its
        // end, it would write a record out of nothing.
        if (database.GetCurrentRecord() >= database.GetRecordCount()) {
            // With no records at all, the empty-file text is given; a position past the end gives
            // not found.
            SetFailure(database.GetRecordCount() == 0 ? kFileEmptyText : kRecordNotFoundText);
            return;
        }
        if (!description.IsFixedLayout()) {
            UpdateDelimited(database, positional);
            return;
        }
        // The terminator is left out, so only field bytes are read. For example, a record length
        // of 42 with a 2-byte terminator leaves 40.
        const uint32_t length = database.GetRecordLength() - description.GetTerminatorLength();
        std::string record(length, ' ');
        // The string is cut to the bytes actually read, then padded back with spaces, so a short
        // read leaves blanks rather than stale bytes.
        record.resize(database.ReadRecord(record.data(), length));
        record.resize(length, ' ');
        BuildRecord(database, record, positional, true);
    });
}

// --- FDL -----------------------------------------------------------------------

int32_t TVekFctFileDelete::Execute()
{
    SetSuccess();
    std::unique_ptr<TVekDatabase> database;
    try {
        // A null result returns at once, after the opening-failed text has been given to the open.
        database = OpenDataFile(GetLogicalFile(1), kOpeningFailedText);
        if (!database)
            return 0;
        // An empty file sets 99 and takes the failure line (argument 3).
        if (database->GetRecordCount() == 0) {
            SetVarText(99, "1");
            ReleaseDataFile(database, Access::Writing);
            JumpTo(3);
            return 0;
        }
        uint32_t removed = 0;
        // Keys come from argument 4 onward, GetArgCount() - 3 of them. For example, 5 arguments
        // give keys 4 and 5, and argument 2 is the line taken when records were deleted.
        if (GetArgCount() >= 4) {
            const std::vector<TVekFileKey> keys = BuildKeyList(*database, 4, GetArgCount() - 3);
            const auto keyCount = static_cast<uint32_t>(keys.size());
            const Position before = SavePosition(*database);
            uint32_t index = 0;
            TVekDatabase::BatchScope batch(*database);
            // index is not advanced after a deletion, so the next search starts again at the same
            // index.
            while (index < database->GetRecordCount()
                && database->Find(index, TVekDatabase::kForward, keys.data(), keyCount, index)) {
                database->DeleteRecord(TVekDatabase::kDeleteMode);
                ++removed;
            }
            // When nothing matched, the saved position is restored. After deletions, the entry
            // goes back to its first record.
            if (removed == 0) {
                RestorePosition(*database, before);
                JumpTo(3);
            } else {
                ResetPosition(database->GetDescription());
                JumpTo(2);
            }
        } else {
            // The current record; none when it stands past the last.
            if (database->GetCurrentRecord() < database->GetRecordCount()) {
                // Only a current record inside the file can be deleted.
                database->DeleteRecord(TVekDatabase::kDeleteMode);
                removed = 1;
                JumpTo(2);
            } else {
                SetFailure(kRecordNotFoundText);
                JumpTo(3);
            }
        }
        // 98 holds how many records were removed and 96 the 1-based current record after the
        // deletions.
        SetVarInt(98, static_cast<int32_t>(removed));
        SetVarInt(96, static_cast<int32_t>(database->GetCurrentRecord() + 1));
        ReleaseDataFile(database, Access::Writing);
    } catch (const TXCeptFile& error) {
        SetFileError(error.GetCode());
        database.reset();
        JumpTo(3);
    }
    return 0;
}

// --- FCK -----------------------------------------------------------------------

void TVekFctFileCheck::SetArgVariable(uint32_t i, std::string_view text, bool anyVariable) const
{
    // Nothing is set when argument i does not resolve to a variable. anyVariable is passed
    // inverted as FindArgVariable's second flag.
    TVekArgVariable variable;
    if (FindArgVariable(i, !anyVariable, variable))
        variable->Set(text.data(), static_cast<uint32_t>(text.size()));
}

// A missing or empty file fills every result with zeros and takes the line in argument 3.
void TVekFctFileCheck::ReportMissing()
{
    SetVarText(99, "1");
    SetVarText(97, "0");
    SetVarText(98, "00000000000000");
    SetArgVariable(4, "00000000000000");
    for (uint32_t i = 5; i <= 8; ++i)
        SetArgVariable(i, "00000", i == 7);
    JumpTo(3);
}

// The file exists but does not open as a data file. Every result is zeros except argument 6, which
// gets the entry's 1-based current record in six digits (record 4 gives "000005"). Control then
// takes argument 2's line, even though 99 is "1".
void TVekFctFileCheck::ReportUnreadable(const TFileDescription& entry)
{
    SetVarText(99, "1");
    SetVarText(97, "000000");
    SetVarText(98, "00000000000000");
    SetArgVariable(4, "00000000000000");
    SetArgVariable(5, "000000");
    uint32_t current = 0;
    {
        Platform::CriticalSectionGuard guard(entry.GetLock());
        current = entry.GetCurrentRecord();
    }
    char text[16];
    std::snprintf(text, sizeof text, "%06lu", static_cast<unsigned long>(current + 1));
    SetArgVariable(6, text);
    SetArgVariable(7, "000000", true);
    JumpTo(2);
}

int32_t TVekFctFileCheck::Execute()
{
    SetSuccess();
    TFileDescription* entry = GetLogicalFile(1);
    if (entry == nullptr) {
        SetFailure("Internal error");
        return 0;
    }
    try {
        uint64_t size = 0;
        {
            // The size is first taken from the entry's kept handle, under the entry's lock. If the
            // length cannot be read, the kept file is closed.
            Platform::CriticalSectionGuard guard(entry->GetLock());
            if (Platform::File* kept = entry->GetKeptFile()) {
                if (Platform::Result<uint64_t> length = kept->GetLength())
                    size = length.Value();
                else
                    CloseKeptFile(*entry);
            }
        }
        // With no kept handle, or a zero length, the size is asked by path. Zero again means the
        // file is missing or empty.
        if (size == 0)
            size = TFile::GetFileSize(PathOf(*entry));
        if (size == 0) {
            ReportMissing();
            return 0;
        }
        std::unique_ptr<TVekDatabase> database = ::OpenDataFile(*entry);
        if (!database) {
            ReportUnreadable(*entry);
            return 0;
        }
        const uint32_t length = database->GetLength();
        char text[32];
        // The length is printed with at least 6 digits, so 1234 gives "001234". Wider values print
        // all their digits.
        std::snprintf(text, sizeof text, "%06lu", static_cast<unsigned long>(length));
        SetVarText(97, text);
        int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
        database->GetDateFields(year, month, day, hour, minute, second);
        // The date is written as 14 digits, year through second, into variable 98 and argument 4.
        std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", year, month, day, hour, minute, second);
        SetVarText(98, text);
        SetArgVariable(4, text);
        const auto number = [&](uint32_t value) {
            std::snprintf(text, sizeof text, "%06lu", static_cast<unsigned long>(value));
            return std::string(text);
        };
        SetArgVariable(5, number(length));
        SetArgVariable(6, number(database->GetCurrentRecord() + 1));
        SetArgVariable(7, number(database->GetRecordCount()), true);
        // Argument 8 is optional. When it is given, it receives the file's CRC16 as a signed
        // number.
        if (FindArg(8) != nullptr) {
            TVekArgVariable crc;
            if (FindArgVariable(8, true, crc))
                crc->SetSigned(database->Crc16());
        }
        // Flag 0 closes the file after the check.
        database->Release(0);
        JumpTo(2);
    } catch (const TXCeptFile& error) {
        // A file error stores its code and makes no jump.
        SetFileError(error.GetCode());
    }
    return 0;
}
