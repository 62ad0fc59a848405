// The delimited data file: records of varying length, fields joined by the
// description's separator byte, each record ended by its terminator (1 or 2
// bytes, CR LF by default). No widths, no padding, no header:
//
//   A|BC|\r\n      record 0: fields "A", "BC" and ""
//   XYZ\r\n        record 1: one field
//   tail           not a record: a last line without terminator is not counted
//
// Records and fields are found by scanning: going to a record scans forward
// from the current one, or from the start of the file when going back, so
// sequential access reads the file once; a field access rescans the current
// record only. A terminator is its first byte followed by its second wherever
// the two fall, so the count and the record starts always agree.
//
// Field counts and indexes are 32-bit: a record may hold any number of
// separators. Writing a field the record does not hold is refused (nothing is
// written, -1), since it would land in the next record.
//
// Built by OpenDataFile for a description with the fixed-layout flag 0; same
// threads, lock and lifetime as TVekDatabase.
#pragma once

#include "foundation/TVekDatabase.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class TVekDatabaseUnStructured : public TVekDatabase {
public:
    explicit TVekDatabaseUnStructured(TFileDescription& description);

    uint32_t GetRecordCount() override;
    uint32_t GetFieldWidth(uint32_t field) override;
    uint32_t GetRecordLength() override;
    uint32_t GetFieldCount() override;
    void Sort() override;
    // Mode 0 removes the current record's bytes; mode 1 opens a gap of
    // byteCount bytes at the current position for a record to be written.
    void DeleteRecord(int32_t mode, uint32_t byteCount = 0) override;
    bool GoToRecord(uint32_t record) override;
    uint32_t NewRecord() override;
    // Replaces the field's bytes, growing or shrinking the file; separators
    // and terminator stay. The bytes written, or -1 when the record lacks the
    // field.
    int32_t WriteField(uint32_t field, const char* data, uint32_t length) override;
    uint32_t ReadRecord(char* buffer, uint32_t size) override;
    // Writes data and the terminator at the current position; nothing moves
    // (a new record at the end, or a record of the same length).
    void WriteRecord(const char* data, uint32_t length, bool endsWithTerminator) override;
    // Does nothing: a delimited record has no fixed room to blank.
    void WriteBlankRecord() override;
    // One scan of the current record notes where every separator stands,
    // then one read takes its bytes: the same texts as a scan per field.
    std::vector<std::string> ReadFieldTexts() override;
    void ReadFieldTexts(std::vector<std::string>& texts) override;

    // The byte offset at which a record starts; none when the file ends
    // first. Near the current record it scans from there; farther, from the
    // nearest start the description's offset table notes (made again by a
    // counting pass when the file changed since).
    [[nodiscard]] std::optional<uint32_t> FindRecordStart(uint32_t record);
    // Complete terminators in the whole file; notes the offset table on the way.
    [[nodiscard]] uint32_t CountRecords();

protected:
    // The field as a scan of the current record finds it (ReadField reads it).
    [[nodiscard]] std::optional<FieldSpan> LocateField(uint32_t field) override;

private:
    // The description's offset table matches the file as it is now.
    [[nodiscard]] bool HasValidOffsets() const;
    // The current record as one scan sees it.
    struct RecordScan {
        uint32_t Length = 0;        // bytes, terminator included (to the end of file when it has none)
        uint32_t ContentLength = 0; // bytes before the terminator
        bool Terminated = false;
        uint32_t FieldCount = 0;    // 0 for an empty record
        bool HasField = false;      // the asked field exists
        uint32_t FieldStart = 0;    // offset in the record of the asked field
        uint32_t FieldLength = 0;
    };
    // With separators, also the offset in the record of every separator
    // byte the scan met (the terminator's first byte included when the two
    // are the same byte).
    [[nodiscard]] RecordScan ScanRecord(uint32_t field, std::vector<uint32_t>* separators = nullptr);
    // The offset just after the next complete terminator at or after offset;
    // none at the end of the file.
    [[nodiscard]] std::optional<uint64_t> NextRecordStart(uint64_t offset);
};
