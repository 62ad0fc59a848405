// The fixed-width data file: records of one length L, addressed by
// multiplication (record i starts at i x L), fields at fixed offsets in them.
// See TFileDescription.h for the byte layout; the file has no header.
//
// The same sixteen virtual operations serve the delimited file
// (TVekDatabaseUnStructured) and the sorted file (TVekSortedDatabase), so that
// field variables, file grids, the file instructions and the host file commands
// read and write every kind the same way. OpenDataFile chooses the kind.
//
// State lives in the description, not here: the current record, the cached
// record count and the current position survive between data-file objects of
// the same file, and the platform file stays open in the description.
//
// Threads: any of the runtime's threads may use a data-file object; every
// operation holds the description's lock (re-entrant), and a kept-open file
// that TLogicalFiles::CloseAll closed meanwhile is opened again.
//
// Reads go through the description's page cache (TDataFileCache), which lives
// as long as the kept-open file and so serves the next data-file object and
// the next instruction too; writes go through to the file and into the pages.
// The outermost operation checks the cache against the file once (one status
// query): hold a BatchScope around a run of operations (a file instruction, a
// search, an index build) so that the run makes that check once. A data-file
// object on a kept-open file whose journal was already looked at opens with no
// system call at all.
//
// Inserting and deleting a record move the records after it in place, under
// a rollback journal (TVekDatabaseJournal): a process killed during the move
// leaves the journal, and the next open of the file here writes the old bytes
// back, so the file holds the old records or the new ones, never some twice.
// An insert's journal stays until the room it opened is first written (or
// until any other write or delete, or the object's end): a crash between the
// two leaves the file without the insert rather than with a copy of the
// record after it. Appends (NewRecord, then writes) move nothing and need no
// journal; a half-written last record does not count.
//
// Created by OpenDataFile (or under the description's lock) and destroyed by
// its user; the description outlives it. The destructor ends an insert whose
// room was never written.
//
// Errors: the file layer's TXCeptFile (0 not found, 1 access denied or sharing
// violation, 2 disk full, 3 other) from every operation; a record or field
// beyond the model (offsets past 4 GiB - 1) is code 3. Bad arguments (a field
// the layout lacks) give the operation's failure result, never a write.
#pragma once

#include "foundation/TFile.h"
#include "foundation/TFileDescription.h"
#include "foundation/TVekDatabaseJournal.h"
#include "foundation/TVekFileKey.h"

#include <cstdint>
#include <string>
#include <optional>
#include <string_view>
#include <vector>

class TVekDatabase : public TFile {
public:
    static constexpr int32_t kBackward = 0;
    static constexpr int32_t kForward = 1;
    static constexpr int32_t kDeleteMode = 0;
    static constexpr int32_t kInsertMode = 1;
    // The buffer a search reads a key's field into (so at most 509 bytes of a
    // field take part in a key comparison).
    static constexpr uint32_t kKeyFieldBuffer = 510;

    // Opens the description's path (its logical name when the path is empty)
    // in open mode 1 through the description, and computes L. Throws
    // TXCeptFile code 3 for a fixed layout whose record exceeds
    // TFileDescription::kMaxRecordLength.
    explicit TVekDatabase(TFileDescription& description);
    ~TVekDatabase() override;

    // Slots 1 to 15, in slot order.
    virtual uint32_t GetRecordCount();
    virtual uint32_t GetCurrentRecord();
    // The width of a field; 0 for a field the layout lacks.
    virtual uint32_t GetFieldWidth(uint32_t field);
    virtual uint32_t GetRecordLength();
    virtual uint32_t GetFieldCount();
    // Nothing on a fixed-width file; sorts a sorted file.
    virtual void Sort();
    // Mode 0 deletes the current record, mode 1 opens one record's room at
    // it (byteCount: the room of a delimited record). Other modes do nothing.
    virtual void DeleteRecord(int32_t mode, uint32_t byteCount = 0);
    // False (current record unchanged) when record is not below the count.
    virtual bool GoToRecord(uint32_t record);
    // Makes one past the last record current and counts it; nothing is
    // written until a field or the record is. The new record's index.
    virtual uint32_t NewRecord();
    // Reads a field of the current record with its padding into buffer,
    // zero-terminated (at most size - 1 bytes). The bytes read.
    virtual uint32_t ReadField(uint32_t field, char* buffer, uint32_t size);
    // Writes a field of the current record; the width written, or -1 (nothing
    // written) for a field the layout or the record lacks.
    virtual int32_t WriteField(uint32_t field, const char* data, uint32_t length);
    // Reads the current record, terminator included, up to size bytes; not
    // terminated. The bytes read.
    virtual uint32_t ReadRecord(char* buffer, uint32_t size);
    // Writes data and the description's terminator as the current record.
    // endsWithTerminator: data already ends with one, which is not written.
    virtual void WriteRecord(const char* data, uint32_t length, bool endsWithTerminator);
    // Searches from start backwards (kBackward) or forwards (kForward) for
    // the first record whose fields match every key (case of ASCII letters
    // ignored; no keys match every record). True and index set on a match,
    // which becomes current.
    virtual bool Find(uint32_t start, int32_t direction, const TVekFileKey* keys, uint32_t keyCount,
        uint32_t& index);
    // Writes blanks, the separators and the terminator as the current record
    // (blanks, not the fields' fill characters).
    virtual void WriteBlankRecord();
    // The text of every field of the current record, in field order, each
    // as ReadField reads it into a buffer one byte longer than the field's
    // width; none past the last record. The plain way asks the count, then
    // each field's width and bytes; the delimited file reads its record once.
    virtual std::vector<std::string> ReadFieldTexts();
    // The same texts into texts (its size the field count), whose strings
    // keep their room for the next record (FRD reads one record after the
    // other into the same vector).
    virtual void ReadFieldTexts(std::vector<std::string>& texts);

    // -1, 0 or 1: how the key stands against a zero-terminated field text
    // ("?" any byte, "*" the rest; a key length 0 gives -1). exact makes
    // letters case-sensitive.
    [[nodiscard]] static int32_t CompareKey(const TVekFileKey& key, const char* fieldText, bool exact);
    // True when every key compares 0 with its field of the current record,
    // case ignored.
    [[nodiscard]] bool MatchKeys(const TVekFileKey* keys, uint32_t keyCount);
    // The first non-zero exact comparison of the keys with the current
    // record's fields, or 0.
    [[nodiscard]] int32_t CompareKeys(const TVekFileKey* keys, uint32_t keyCount);

    // data followed by the description's terminator.
    [[nodiscard]] std::string BuildRecord(std::string_view data) const;
    // A field's bytes as a write stores them: cut to the field's width,
    // padded with its fill character, right-aligned when its alignment is 1.
    [[nodiscard]] static std::string PadField(const TFileDescription& description, uint32_t field,
        std::string_view data);

    [[nodiscard]] TFileDescription& GetDescription() const { return m_description; }

    // Holds the description's lock over a run of operations, which check
    // the cache against the file once, when the scope begins.
    class [[nodiscard]] BatchScope {
    public:
        explicit BatchScope(TVekDatabase& database);
        ~BatchScope();
        BatchScope(const BatchScope&) = delete;
        BatchScope& operator=(const BatchScope&) = delete;

    private:
        TVekDatabase& m_database;
    };

protected:
    // Every operation holds one: the description's lock and the kept-open
    // file (opened again when CloseAll closed it); the outermost checks the
    // cache against the file.
    class [[nodiscard]] OperationGuard {
    public:
        explicit OperationGuard(TVekDatabase& database);
        ~OperationGuard();
        OperationGuard(const OperationGuard&) = delete;
        OperationGuard& operator=(const OperationGuard&) = delete;

    private:
        TVekDatabase& m_database;
    };

    // Reads at an offset through the cache; fewer bytes only at the end.
    uint32_t ReadAt(uint64_t offset, void* buffer, uint32_t count);
    // Writes at an offset, through to the file and into the cache. The
    // first write into an insert's room ends the insert after it (a failed
    // one takes the insert back); any other write ends it before.
    void WriteAt(uint64_t offset, const void* data, uint32_t count);
    // Moves count bytes from one offset to another (either direction,
    // overlapping allowed) in blocks; the file grows when the target end
    // lies past it.
    void MoveBytes(uint64_t from, uint64_t to, uint64_t count);
    // Drops the cached pages after a change of the file's length or of many
    // bytes (a change through the file layer drops them too; this says so).
    void DropCache();
    // The file's length as the cache knows it (a status query when it does
    // not).
    [[nodiscard]] uint64_t GetCachedLength();
    // The open file's size and last-write time (FileTime value); false when
    // the platform cannot tell.
    [[nodiscard]] bool GetFileStamp(uint64_t& size, uint64_t& lastWrite) const;
    // The byte offset of a field of a record, checked against the model.
    [[nodiscard]] uint64_t FieldOffset(uint32_t record, uint32_t field) const;
    // Where a field of the current record lies in the file, for ReadField;
    // none for a field the layout or the record lacks. Called under a guard.
    struct FieldSpan {
        uint64_t Offset = 0; // file offset of the field's first byte
        uint32_t Length = 0; // bytes, padding included
    };
    [[nodiscard]] virtual std::optional<FieldSpan> LocateField(uint32_t field);
    // The key-field read of a search: the field of the current record into a
    // kKeyFieldBuffer buffer.
    void ReadKeyField(const TVekFileKey& key, char* buffer);

    TFileDescription& m_description;

private:
    void Enter();
    void Leave();
    // The kept platform file, open (the guard has seen to it).
    [[nodiscard]] Platform::File& GetOpenFile() const;
    // The same with the bytes the cache held written to it: for the journal,
    // which reads and writes the file itself.
    [[nodiscard]] Platform::File& GetFlushedFile();
    // Rolls back a journal that a killed writer left beside the file.
    void RecoverJournal();
    // Commits an open insert's journal; after a failed commit (the insert
    // rolled back) the count is read again.
    void EndInsert();
    // Puts the file back as the journal saved it after a failed move; a
    // failure here leaves the journal for the next open.
    void AbandonMove() noexcept;

    TVekDatabaseJournal m_journal; // open from a move until its end (an insert: until its room is written)
    uint64_t m_roomOffset = 0;     // file offset of the room an open insert made
    uint32_t m_depth = 0;          // nesting of guards; the description's lock held while above 0
};
