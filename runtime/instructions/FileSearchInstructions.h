// The search instructions of the file family: move the current record, find
// records by key, change or remove them, and report on a data file.
//
//   FSK name|mode|keys...|found|not found
//       mode "F" first, "L" last, "N" next, "P" previous, "C" (or 0, or
//       empty) current, or a record number (1-based, then without keys).
//       With keys the records are searched from that end or from the record
//       after/before the current one; keys are laid out as their fields store
//       them. 96 the current record number
//   FUP name|mode|values   changes the current record ("&?" leaves a field,
//                          "&!" writes its default); a changed key moves the
//                          record to its place in key order
//   FDL name|removed|none|keys...
//       removes the records that match the keys, or the current record
//       without keys; 98 how many
//   FCK name|exists|missing|date|size|record|count|crc
//       reports the file's time, size, current record, record count and
//       CRC-16 into the variables named
//
// The lines ("found", "removed", ...) are where the script goes on, as the
// branch instructions read them; an argument the statement lacks leaves the
// script on its next line.
#pragma once

#include "instructions/TVekFctFile.h"

// FSK's statement: run by its instruction object and by its direct runner.
class TVekFileSeek final : public TVekFileStatement {
public:
    using TVekFileStatement::TVekFileStatement;
    static constexpr uint32_t kMinimumArguments = 4;
    enum class Mode { Current, First, Last, Next, Previous, Number };
    // Reads the mode and the record number (bad parameter 2, or the bad
    // count for a record number with keys), then seeks.
    void Run();

private:
    void ReadMode();
    // Searches for the key list of arguments 3 on; true when found.
    bool SearchByKey(TVekDatabase& database);
    bool MoveToTarget(TVekDatabase& database);

    Mode m_mode = Mode::Current;
    int64_t m_recordNumber = 0; // 1-based, with Mode::Number
};

class TVekFctFileSeek final : public TVekFctFile {
public:
    using TVekFctFile::TVekFctFile;
    using Statement = TVekFileSeek;

protected:
    int32_t Execute() override;
};

// FUP's statement: run by its instruction object and by its direct runner.
class TVekFileUpdate final : public TVekFileStatement {
public:
    using TVekFileStatement::TVekFileStatement;
    static constexpr uint32_t kMinimumArguments = 3;
    void Run();

private:
    void UpdateDelimited(TVekDatabase& database, bool positional);
};

class TVekFctFileUpdate final : public TVekFctFile {
public:
    using TVekFctFile::TVekFctFile;
    using Statement = TVekFileUpdate;

protected:
    int32_t Execute() override;
};

class TVekFctFileDelete final : public TVekFctFile {
public:
    using TVekFctFile::TVekFctFile;

protected:
    int32_t Execute() override;
};

class TVekFctFileCheck final : public TVekFctFile {
public:
    using TVekFctFile::TVekFctFile;

protected:
    int32_t Execute() override;

private:
    // The variables of a file that is missing or empty.
    void ReportMissing();
    // The variables of a file that exists with content but cannot be opened
    // (another user holds it): variable 99 "1", size 0, no time or record
    // count to read (zeros), the entry's current record; the script goes on
    // at argument 2, as the file is there. The CRC-16 variable is left alone.
    void ReportUnreadable(const TFileDescription& entry);
    // Variable of argument i := text, when the argument names one (writable
    // unless anyVariable).
    void SetArgVariable(uint32_t i, std::string_view text, bool anyVariable = false) const;
};
