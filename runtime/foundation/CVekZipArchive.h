// CVekZipArchive: one zip archive on the terminal, built and read through the
// zip library that the runtime binds by name (ZipLibrary.h).
//
// Adds files (never replacing an entry), tests for entries, extracts one entry
// or every entry matching a mask, lists matching entries and deletes entries.
// Every operation first checks that the library functions it needs are bound;
// without them it answers false and touches nothing, so a terminal without
// the library runs everything but the zip instructions.
//
// Names: the archive and targets are terminal paths. Entry names are stored
// in the ANSI code page (read back as UTF-8 when the entry says so); an entry
// named "sub/a.txt" extracts to "<folder>\sub\a.txt". An entry whose name is
// absolute, has a drive or device, or climbs out with ".." is never written
// out: extracting it counts as a failed write.
//
// States: closed, open for adding (write handle) or open for reading (read
// handle); each operation opens the way it needs, closing the other handle
// first. The destructor closes whatever is open. Files added while the write
// handle is open go to a copy of the archive beside it (a replacement
// temporary, platform/ReplaceFile.h) that takes the archive's place when the
// handle closes: a process killed while adding leaves the old archive whole.
//
// Nothing here throws or shows a message: every failure is a false result.
// Owned by its creator and used by one thread at a time (the interpreter's).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace Platform {
class FileReplacement;
}

class CVekZipArchive {
public:
    // What the archive stores about one entry.
    struct FileInfo {
        uint32_t Version = 0;       // made by
        uint32_t VersionNeeded = 0;
        uint32_t Flag = 0;          // bit 11: the name is UTF-8
        uint32_t CompressionMethod = 0;
        uint32_t DosDate = 0;
        uint32_t Crc = 0;           // CRC-32 of the uncompressed bytes
        uint64_t CompressedSize = 0;
        uint64_t UncompressedSize = 0;
        uint32_t SizeFilename = 0;  // bytes
        uint32_t SizeFileExtra = 0;
        uint32_t SizeFileComment = 0;
        uint32_t DiskNumStart = 0;
        uint32_t InternalAttributes = 0;
        uint32_t ExternalAttributes = 0; // the terminal's file attributes in the low byte
        // The stored date: month counted from 0, full year.
        int32_t Second = 0;
        int32_t Minute = 0;
        int32_t Hour = 0;
        int32_t Day = 0;
        int32_t Month = 0;
        int32_t Year = 0;
    };

    // One listed entry. The caller owns the first; each entry owns the rest
    // of the chain behind it, so freeing the first frees them all.
    struct FindInfo {
        FindInfo() = default;
        FindInfo(const FindInfo&) = delete;
        FindInfo& operator=(const FindInfo&) = delete;
        virtual ~FindInfo();

        std::unique_ptr<FindInfo> Next;
        FileInfo Info;
        std::wstring Name; // as stored, "/" separating folders
    };

    static constexpr int32_t kOpenForReading = 0;
    static constexpr int32_t kOpenForAdding = 1;

    // Null leaves the object empty: every operation then fails.
    explicit CVekZipArchive(const wchar_t* name);
    ~CVekZipArchive();
    CVekZipArchive(const CVekZipArchive&) = delete;
    CVekZipArchive& operator=(const CVekZipArchive&) = delete;

    // Mode kOpenForAdding: creates the archive (and its folders) or adds to
    // the existing one; mode kOpenForReading: opens it for reading. True when
    // a handle of that kind is open afterwards.
    bool Open(int32_t mode);
    // Closes the read handle, then the write handle. False when the library
    // cannot close (its close functions are unbound).
    bool Close();

    // True when the archive exists and holds the entry, letter case ignored.
    [[nodiscard]] bool HasEntry(std::string_view entryName);
    [[nodiscard]] bool HasEntry(std::wstring_view entryName);

    // Stores the file as an entry named after its last "\" component,
    // deflated, with its last-write time and attributes. False when the
    // archive already holds that name: entries are never replaced.
    bool AddFile(std::wstring_view path);

    // Writes the entry (letter case ignored) out to target, or, with an empty
    // target, to a file named like the entry.
    bool LocateEntry(std::wstring_view entryName, std::wstring_view target = {});

    // Writes every entry whose name matches mask into folder + its name,
    // creating folders on the way. True when every matching entry was written
    // (also for an archive without entries).
    bool ExtractEntry(std::wstring_view mask, std::wstring_view folder);

    // Writes the current entry out whole to target (replacing a file there
    // only once the entry has been read and checked whole).
    bool WriteCurrentEntry(std::string_view target);
    bool WriteCurrentEntry(std::wstring_view target);

    // Called by FindEntries for each match while it is the current entry, so
    // that ReadCurrentEntry can read its content.
    using EntryVisitor = std::function<void(const FindInfo& match)>;
    // Receives an entry's bytes block by block.
    using BlockSink = std::function<void(const void* bytes, size_t count)>;

    // Fills first with the first entry matching mask and links a new entry
    // behind it for each further match. True when at least one matched.
    bool FindEntries(std::wstring_view mask, FindInfo& first, const EntryVisitor& visit = {});

    // Reads the current entry whole into sink. False when it cannot be opened
    // or read to its end, or its content fails the stored CRC.
    bool ReadCurrentEntry(const BlockSink& sink);

    // Rewrites the archive without the entries matching mask, copying the
    // others as stored (data, dates, comments, the archive's comment). The
    // new archive replaces the old by one rename; on any failure the old one
    // stays as it was. True also when a plain name is not in the archive.
    bool DeleteEntries(std::wstring_view mask);

    // The terminal's entry mask, byte by byte and case-sensitive: "?" one
    // character, "*" any run; the name must be matched whole.
    [[nodiscard]] static bool MatchMask(std::string_view mask, std::string_view name);

    // True for an entry name that stays inside the folder it is extracted
    // into: not empty, relative, without a drive or device, no ".." component
    // ("/" and "\\" both separate).
    [[nodiscard]] static bool IsSafeEntryName(std::wstring_view name);

private:
    [[nodiscard]] bool OpenForReading();
    [[nodiscard]] bool OpenForAdding();
    void CloseReadHandle();
    void CloseWriteHandle();
    [[nodiscard]] bool ReadCurrentInfo(FileInfo& info, std::string& rawName, std::wstring& name);
    [[nodiscard]] bool WriteCurrentEntryTo(std::wstring_view target);
    [[nodiscard]] bool HasNoEntries(bool& empty);
    [[nodiscard]] bool CopyEntriesExcept(std::string_view mask, void* target);

    std::wstring m_name;          // terminal path; empty for an empty object
    bool m_valid = false;         // false for an object built from null
    void* m_writeHandle = nullptr; // the library's zip handle while adding
    std::unique_ptr<Platform::FileReplacement> m_adding; // the copy the write handle adds to
    void* m_readHandle = nullptr;  // the library's unzip handle while reading
};
