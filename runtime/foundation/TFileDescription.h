// One logical data file as the runtime knows it: its name and path, its record
// layout, and the position and record count that survive between the data-file
// objects built on it (TVekDatabase and its kinds).
//
// Layout of a fixed-width record (no header; one byte per character):
//   field 0 | sep | field 1 | sep | ... | field n-1 | terminator
// Each field is exactly its width, padded with its fill character (left-aligned,
// or right-aligned when its alignment is 1). The separator byte is absent when
// the separator is 'N'; the terminator is 0 to 2 bytes (CR LF by default). A
// delimited file (fixed-layout flag 0) keeps the same separator and terminator
// but its fields have no width.
//
// Limits, checked here so no data-file operation can overrun: at most 64
// fields, a terminator of at most 2 bytes, field widths whose record stays
// within kMaxRecordLength.
//
// Threads: the interpreter, the user-interface thread (file grids) and the
// communication thread (host file commands) all reach a description. Every
// data-file operation and TLogicalFiles::CloseAll hold GetLock() (re-entrant),
// so the current record, the cached count, the position and the kept-open file
// never change under a running operation. A caller that needs several
// operations to see one state holds the lock around them.
//
// Owned by the logical-file table (TLogicalFiles), which destroys it at
// shutdown; the entry owns its kept-open file and closes it when destroyed.
// Not for: the meaning of the definer's settings (key settings, number setting,
// type, definer's value), which belong to the file instructions.
#pragma once

#include "foundation/TDataFileCache.h"
#include "platform/CriticalSection.h"
#include "platform/File.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TFileDescription {
public:
    static constexpr uint32_t kMaxFields = 64;
    static constexpr uint32_t kMaxKeySettings = 10;
    static constexpr uint32_t kMaxTerminatorLength = 2;
    // A record never exceeds this: fixed layouts beyond it are refused when a
    // data file is built on them (a corrupt or hostile description cannot make
    // the runtime allocate or address past it).
    static constexpr uint32_t kMaxRecordLength = 1u << 24;
    static constexpr char kNoSeparator = 'N';

    // Close policies of TFile::Release with a non-zero flag (the same field as
    // the character mode: "A" gives 1, "W" 0, anything else 2).
    static constexpr int32_t kCloseAlways = 1; // closes whatever the flag
    static constexpr int32_t kKeepOpen = 2;    // never closes
    // Any other value closes unless the flag is 1.

    struct FieldSettings {
        int32_t Alignment = 0;    // 0 left, 1 right
        char Fill = ' ';          // padding byte
        int8_t NumberSetting = -1; // kept for the file instructions
        int32_t Type = 2;         // "S" 0, "B" 1, "N" 2; kept for the file instructions
    };

    TFileDescription() = default;
    // A new entry of the logical-file table: the name, separator and
    // terminator as the runtime's defaults say.
    TFileDescription(std::wstring_view logicalName, char separator, std::string_view terminator);
    ~TFileDescription();
    TFileDescription(const TFileDescription&) = delete;
    TFileDescription& operator=(const TFileDescription&) = delete;

    [[nodiscard]] Platform::CriticalSection& GetLock() const { return m_lock; }

    // Resets every field's settings and frees the field names.
    void Reset();

    [[nodiscard]] const std::wstring& GetLogicalName() const { return m_logicalName; }
    void SetLogicalName(std::wstring_view name) { m_logicalName = name; }
    [[nodiscard]] const std::wstring& GetFullPath() const { return m_fullPath; }
    void SetFullPath(std::wstring_view path) { m_fullPath = path; }

    [[nodiscard]] bool IsFixedLayout() const { return m_fixedLayout; }
    void SetFixedLayout(bool fixed) { m_fixedLayout = fixed; }

    // --- The kept-open file (TFile) -------------------------------------------
    // Setting or taking the kept file writes the bytes held for it first,
    // then forgets its cached pages and whether its journal was looked at.
    [[nodiscard]] Platform::File* GetKeptFile() const { return m_keptFile.get(); }
    void SetKeptFile(std::unique_ptr<Platform::File> file)
    {
        ForgetKeptFileState();
        m_keptFile = std::move(file);
    }
    [[nodiscard]] std::unique_ptr<Platform::File> TakeKeptFile()
    {
        ForgetKeptFileState();
        return std::move(m_keptFile);
    }
    // Writes the bytes the cache holds for the kept file to it (see
    // TDataFileCache): before anything looks at the file but through this
    // entry's data-file operations.
    [[nodiscard]] Platform::Status FlushHeldWrites() { return m_cache.Flush(); }
    // The pages of the kept file read so far (TDataFileCache.h).
    [[nodiscard]] TDataFileCache& GetCache() { return m_cache; }
    // True once a data file has rolled back (or found none) the journal
    // beside the kept file: as long as this process keeps the file open no
    // other writer can leave one, so the next data-file object on it need
    // not look again.
    [[nodiscard]] bool IsJournalChecked() const { return m_journalChecked; }
    void SetJournalChecked(bool checked) { m_journalChecked = checked; }
    [[nodiscard]] int32_t GetKeptMode() const { return m_keptMode; }
    void SetKeptMode(int32_t mode) { m_keptMode = mode; }
    [[nodiscard]] int32_t GetClosePolicy() const { return m_characterMode; }
    void SetClosePolicy(int32_t policy) { m_characterMode = policy; }
    [[nodiscard]] int32_t GetCharacterMode() const { return m_characterMode; }
    void SetCharacterMode(int32_t mode) { m_characterMode = mode; }

    // --- Layout ---------------------------------------------------------------
    [[nodiscard]] uint32_t GetFieldCount() const { return m_fieldCount; }
    // False (nothing changed) above kMaxFields.
    bool SetFieldCount(uint32_t count);
    // 0 for a field beyond the field count.
    [[nodiscard]] uint32_t GetFieldWidth(uint32_t field) const;
    // False for a field beyond kMaxFields.
    bool SetFieldWidth(uint32_t field, uint32_t width);
    // Settings of a field; the defaults for a field beyond kMaxFields.
    [[nodiscard]] const FieldSettings& GetFieldSettings(uint32_t field) const;
    bool SetFieldSettings(uint32_t field, const FieldSettings& settings);
    // Empty for a field without a name.
    [[nodiscard]] const std::string& GetFieldName(uint32_t field) const;
    bool SetFieldName(uint32_t field, std::string_view name);

    [[nodiscard]] uint32_t GetKeyFieldCount() const { return m_keyFieldCount; }
    void SetKeyFieldCount(uint32_t count) { m_keyFieldCount = count; }
    [[nodiscard]] const std::array<uint8_t, kMaxKeySettings>& GetKeySettings() const { return m_keySettings; }
    void SetKeySetting(uint32_t key, uint8_t setting);

    [[nodiscard]] char GetSeparator() const { return m_separator; }
    void SetSeparator(char separator) { m_separator = separator; }
    [[nodiscard]] bool HasSeparator() const { return m_separator != kNoSeparator; }
    // The terminator bytes (0 to 2).
    [[nodiscard]] std::string_view GetTerminator() const { return {m_terminator.data(), m_terminatorLength}; }
    [[nodiscard]] uint32_t GetTerminatorLength() const { return m_terminatorLength; }
    // Keeps at most the first two bytes.
    void SetTerminator(std::string_view terminator);

    [[nodiscard]] int32_t GetDefinerValue() const { return m_definerValue; }
    void SetDefinerValue(int32_t value) { m_definerValue = value; }

    // The fixed record length L from the layout: the widths, a separator
    // between fields (unless 'N'), the terminator. 64-bit so that no layout
    // can wrap; the data file refuses one above kMaxRecordLength.
    [[nodiscard]] uint64_t ComputeRecordLength() const;
    // The byte offset of field within a fixed record.
    [[nodiscard]] uint32_t GetFieldOffset(uint32_t field) const;

    // --- State kept between data-file objects ---------------------------------
    [[nodiscard]] uint32_t GetCurrentRecord() const { return m_currentRecord; }
    void SetCurrentRecord(uint32_t record) { m_currentRecord = record; }
    [[nodiscard]] uint32_t GetCurrentPosition() const { return m_currentPosition; }
    void SetCurrentPosition(uint32_t position) { m_currentPosition = position; }
    [[nodiscard]] bool IsCountKnown() const { return m_countKnown; }
    void SetCountKnown(bool known) { m_countKnown = known; }
    [[nodiscard]] uint32_t GetCachedCount() const { return m_cachedCount; }
    void SetCachedCount(uint32_t count) { m_cachedCount = count; }
    [[nodiscard]] uint32_t GetRecordLength() const { return m_recordLength; }
    void SetRecordLength(uint32_t length) { m_recordLength = length; }

    // Where the records of a delimited file start, every kOffsetStride-th
    // record (entry i: record i x kOffsetStride), with the file's size and
    // last-write time when the table was made. The data file trusts it only
    // while the file still has that size and time and no write of this
    // process has dropped it since, so going back to a record scans at most
    // one stride instead of the file from its start.
    static constexpr uint32_t kOffsetStride = 32;
    struct RecordOffsets {
        uint64_t FileSize = 0;
        uint64_t LastWrite = 0;           // FileTime value
        std::vector<uint32_t> Starts;     // empty: no table
        uint32_t RecordCount = 0;         // complete records when the table was made
    };
    [[nodiscard]] const RecordOffsets& GetRecordOffsets() const { return m_recordOffsets; }
    void SetRecordOffsets(RecordOffsets offsets) { m_recordOffsets = std::move(offsets); }
    void ForgetRecordOffsets() { m_recordOffsets = RecordOffsets(); }

private:
    void ForgetKeptFileState()
    {
        m_cache.Drop();
        m_journalChecked = false;
    }

    mutable Platform::CriticalSection m_lock;
    std::wstring m_logicalName; // without ".dat"/".vek"
    std::wstring m_fullPath;    // resolved terminal path; empty: the logical name
    bool m_fixedLayout = false;
    bool m_countKnown = false;
    std::unique_ptr<Platform::File> m_keptFile; // none when nothing is kept open
    TDataFileCache m_cache;                     // pages of m_keptFile
    bool m_journalChecked = false;              // m_keptFile's journal was rolled back or absent
    int32_t m_keptMode = 0;                     // 0, 1 or 2, as TFile's open modes
    int32_t m_characterMode = 2;
    uint32_t m_fieldCount = 0; // at most kMaxFields
    std::array<uint32_t, kMaxFields> m_fieldWidths {};
    std::array<FieldSettings, kMaxFields> m_fieldSettings {};
    std::array<std::string, kMaxFields> m_fieldNames {};
    uint32_t m_keyFieldCount = 0; // 0: not sorted
    std::array<uint8_t, kMaxKeySettings> m_keySettings {};
    uint32_t m_currentRecord = 0;
    char m_separator = '|';
    std::array<char, kMaxTerminatorLength> m_terminator {'\r', '\n'};
    uint32_t m_terminatorLength = 2;
    uint32_t m_cachedCount = 0;  // valid while m_countKnown
    uint32_t m_recordLength = 0; // set when a fixed-width data file is built
    int32_t m_definerValue = 0;
    uint32_t m_currentPosition = 0; // byte offset of the current record (delimited)
    RecordOffsets m_recordOffsets;  // delimited files only
};
