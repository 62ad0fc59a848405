// Divisions: entry names and paths; construction and handles; entries
// (HasEntry, AddFile); writing entries out (WriteCurrentEntry, LocateEntry,
// ExtractEntry); listing (FindEntries, ReadCurrentEntry); deleting (DeleteEntries); MatchMask.
#include "foundation/CVekZipArchive.h"

#include "foundation/FileUtilities.h"
#include "foundation/ZipFunctions.h"
#include "platform/File.h"
#include "platform/ReplaceFile.h"
#include "platform/FileSystem.h"
#include "platform/TerminalPath.h"
#include "platform/Text.h"

#include <array>
#include <optional>
#include <vector>

namespace {

constexpr uint32_t kBlockSize = 4096;
constexpr int kNamesWithoutCase = 2;     // unzLocateFile: letter case ignored
constexpr int kAppendCreate = 0;         // zipOpen: a new archive
constexpr int kAppendAddInZip = 2;       // zipOpen: add to an existing archive
constexpr uint32_t kUtf8NameFlag = 0x800; // general purpose bit 11
constexpr int kDeflateLevel = 9;

const ZipFunctions& Zip()
{
    return GetZipFunctions();
}

// --- Entry names and paths ----------------------------------------------

std::optional<std::string> HostPathOf(std::wstring_view terminalPath)
{
    Platform::Result<std::filesystem::path> host = Platform::ToHostPath(terminalPath);
    if (!host)
        return std::nullopt;
    return host->string();
}

std::wstring DecodeEntryName(const std::string& raw, uint32_t flag)
{
    return (flag & kUtf8NameFlag) != 0 ? Platform::Utf8ToWide(raw) : Platform::AnsiToWide(raw);
}

bool IsSeparator(wchar_t c)
{
    return c == L'/' || c == L'\\';
}

bool IsFolderEntry(std::wstring_view name)
{
    return !name.empty() && IsSeparator(name.back());
}

// The entry name as a terminal path relative to a folder.
std::wstring EntryPath(std::wstring_view name)
{
    std::wstring path(name);
    for (wchar_t& c : path) {
        if (c == L'/')
            c = L'\\';
    }
    return path;
}

bool ArchiveFileExists(const std::wstring& name)
{
    Platform::Result<Platform::FileStatus> status = Platform::GetFileStatus(name);
    return status && !status->IsDirectory();
}

CVekZipArchive::FileInfo FromLibrary(const unz_file_info& in)
{
    CVekZipArchive::FileInfo out;
    out.Version = static_cast<uint32_t>(in.version);
    out.VersionNeeded = static_cast<uint32_t>(in.version_needed);
    out.Flag = static_cast<uint32_t>(in.flag);
    out.CompressionMethod = static_cast<uint32_t>(in.compression_method);
    out.DosDate = static_cast<uint32_t>(in.dosDate);
    out.Crc = static_cast<uint32_t>(in.crc);
    out.CompressedSize = in.compressed_size;
    out.UncompressedSize = in.uncompressed_size;
    out.SizeFilename = static_cast<uint32_t>(in.size_filename);
    out.SizeFileExtra = static_cast<uint32_t>(in.size_file_extra);
    out.SizeFileComment = static_cast<uint32_t>(in.size_file_comment);
    out.DiskNumStart = static_cast<uint32_t>(in.disk_num_start);
    out.InternalAttributes = static_cast<uint32_t>(in.internal_fa);
    out.ExternalAttributes = static_cast<uint32_t>(in.external_fa);
    out.Second = static_cast<int32_t>(in.tmu_date.tm_sec);
    out.Minute = static_cast<int32_t>(in.tmu_date.tm_min);
    out.Hour = static_cast<int32_t>(in.tmu_date.tm_hour);
    out.Day = static_cast<int32_t>(in.tmu_date.tm_mday);
    out.Month = static_cast<int32_t>(in.tmu_date.tm_mon);
    out.Year = static_cast<int32_t>(in.tmu_date.tm_year);
    return out;
}

// The entry date of a file time, taken as it is (no time-zone change). The
// archive's date field holds 1980 to 2107; times outside are clamped to it.
tm_zip EntryDate(Platform::FileTime time)
{
    Platform::LocalTime utc;
    if (!Platform::FileTimeToUtc(time, utc) || utc.Year < 1980)
        utc = Platform::LocalTime { 1980, 1, 1, 0, 0, 0, 0, 0 };
    else if (utc.Year > 2107)
        utc = Platform::LocalTime { 2107, 12, 31, 23, 59, 58, 0, 0 };
    tm_zip date {};
    date.tm_sec = static_cast<uInt>(utc.Second);
    date.tm_min = static_cast<uInt>(utc.Minute);
    date.tm_hour = static_cast<uInt>(utc.Hour);
    date.tm_mday = static_cast<uInt>(utc.Day);
    date.tm_mon = static_cast<uInt>(utc.Month - 1);
    date.tm_year = static_cast<uInt>(utc.Year);
    return date;
}

// The rename of a finished temporary over its target is refused while this
// process holds the target open without delete sharing.
Platform::ReplaceOptions ReplaceUnlessOpen()
{
    Platform::ReplaceOptions options;
    options.Guard = Platform::ReplaceGuard::DeleteAccess;
    return options;
}

// Whether the file is a well-formed archive without entries: nothing but the
// end record (22 bytes, little-endian) and its comment. The library refuses to
// open one for reading, though it is what deleting every entry leaves behind.
bool IsEmptyArchive(const std::wstring& name)
{
    constexpr uint32_t kEndRecordSize = 22;
    Platform::Result<Platform::File> file = Platform::File::Open(name, Platform::FileAccess::Read,
        Platform::FileShare::Read, Platform::FileDisposition::OpenExisting);
    if (!file)
        return false;
    Platform::Result<uint64_t> length = file->GetLength();
    if (!length || *length < kEndRecordSize || *length > kEndRecordSize + 0xFFFF)
        return false;
    std::array<unsigned char, kEndRecordSize> end {};
    Platform::Result<uint32_t> read = file->Read(end.data(), kEndRecordSize);
    if (!read || *read != kEndRecordSize)
        return false;
    auto word = [&end](size_t at) { return static_cast<uint32_t>(end[at] | (end[at + 1] << 8)); };
    const bool signature = end[0] == 'P' && end[1] == 'K' && end[2] == 5 && end[3] == 6;
    bool zeros = true; // disk numbers, entry counts, directory size and offset
    for (size_t at = 4; at < 20; ++at)
        zeros = zeros && end[at] == 0;
    return signature && zeros && kEndRecordSize + word(20) == *length;
}

// Copies the archive's bytes into the copy that the adds go to.
bool CopyArchiveTo(const std::string& host, Platform::File& copy)
{
    Platform::Result<Platform::File> archive = Platform::File::OpenHost(host, Platform::FileAccess::Read,
        Platform::FileShare::Read | Platform::FileShare::Write, Platform::FileDisposition::OpenExisting);
    if (!archive)
        return false;
    std::vector<char> block(64 * 1024);
    for (;;) {
        Platform::Result<uint32_t> read = archive->Read(block.data(), static_cast<uint32_t>(block.size()));
        if (!read)
            return false;
        if (*read == 0)
            return true;
        if (!copy.Write(block.data(), *read))
            return false;
    }
}

} // namespace

// --- Construction and handles -------------------------------------------

CVekZipArchive::FindInfo::~FindInfo()
{
    // Unlinks the chain one entry at a time so a long chain cannot exhaust the
    // stack through nested destructors.
    std::unique_ptr<FindInfo> next = std::move(Next);
    while (next)
        next = std::move(next->Next);
}

CVekZipArchive::CVekZipArchive(const wchar_t* name)
{
    if (name != nullptr) {
        m_name = name;
        m_valid = !m_name.empty();
    }
}

CVekZipArchive::~CVekZipArchive()
{
    CloseReadHandle();
    CloseWriteHandle();
}

bool CVekZipArchive::Open(int32_t mode)
{
    if (!m_valid || Zip().UnzOpen == nullptr || Zip().ZipOpen == nullptr)
        return false;
    if (mode == kOpenForAdding)
        return OpenForAdding();
    if (mode == kOpenForReading)
        return OpenForReading();
    return false;
}

// The library adds in place, over the archive's directory, and writes the
// directory anew only when it closes: so the adds go to a copy of the archive
// beside it, which takes the archive's place in one rename when the write
// handle closes. A process killed while adding leaves the old archive whole.
bool CVekZipArchive::OpenForAdding()
{
    if (m_writeHandle != nullptr)
        return true;
    CloseReadHandle();
    CloseWriteHandle();
    (void)CreateFileFolders(m_name); // a folder that cannot be made fails the open below
    const bool exists = ArchiveFileExists(m_name);
    std::optional<std::string> host = HostPathOf(m_name);
    if (!host)
        return false;
    Platform::Result<Platform::FileReplacement> copy = Platform::FileReplacement::Begin(*host);
    if (!copy || (exists && !CopyArchiveTo(*host, copy->GetFile())))
        return false;
    copy->GetFile().Abort(); // the library writes the copy by its name
    m_writeHandle = Zip().ZipOpen(copy->GetTemporaryPath().c_str(), exists ? kAppendAddInZip : kAppendCreate);
    if (m_writeHandle == nullptr)
        return false; // the copy goes with its replacement
    m_adding = std::make_unique<Platform::FileReplacement>(std::move(copy.Value()));
    return true;
}

bool CVekZipArchive::OpenForReading()
{
    if (m_readHandle != nullptr)
        return true;
    CloseWriteHandle();
    std::optional<std::string> host = HostPathOf(m_name);
    if (!host || !ArchiveFileExists(m_name))
        return false;
    m_readHandle = Zip().UnzOpen(host->c_str());
    return m_readHandle != nullptr;
}

void CVekZipArchive::CloseReadHandle()
{
    if (m_readHandle != nullptr && Zip().UnzClose != nullptr)
        (void)Zip().UnzClose(m_readHandle);
    m_readHandle = nullptr;
}

void CVekZipArchive::CloseWriteHandle()
{
    const bool closed
        = m_writeHandle != nullptr && Zip().ZipClose != nullptr && Zip().ZipClose(m_writeHandle, nullptr) == ZIP_OK;
    if (closed && m_adding)
        (void)m_adding->Commit(ReplaceUnlessOpen());
    m_writeHandle = nullptr;
    m_adding.reset(); // an uncommitted copy is removed
}

bool CVekZipArchive::Close()
{
    if (Zip().UnzClose == nullptr || Zip().ZipClose == nullptr)
        return false;
    CloseReadHandle();
    CloseWriteHandle();
    return true;
}

// Reads the current entry's information and its whole name (the name field
// holds up to 65535 bytes; no fixed-size copy).
bool CVekZipArchive::ReadCurrentInfo(FileInfo& info, std::string& rawName, std::wstring& name)
{
    unz_file_info stored {};
    if (Zip().UnzGetCurrentFileInfo(m_readHandle, &stored, nullptr, 0, nullptr, 0, nullptr, 0)
        != UNZ_OK)
        return false;
    rawName.assign(stored.size_filename, '\0');
    if (!rawName.empty()
        && Zip().UnzGetCurrentFileInfo(m_readHandle, &stored, rawName.data(), rawName.size(),
               nullptr, 0, nullptr, 0)
            != UNZ_OK)
        return false;
    info = FromLibrary(stored);
    name = DecodeEntryName(rawName, info.Flag);
    return true;
}

// Whether the archive has no entries (the walks start only on one that has).
bool CVekZipArchive::HasNoEntries(bool& empty)
{
    unz_global_info global {};
    if (Zip().UnzGetGlobalInfo == nullptr || Zip().UnzGetGlobalInfo(m_readHandle, &global) != UNZ_OK)
        return false;
    empty = global.number_entry == 0;
    return true;
}

// --- Entries ------------------------------------------------------------

bool CVekZipArchive::HasEntry(std::string_view entryName)
{
    if (!m_valid || Zip().UnzLocateFile == nullptr || !ArchiveFileExists(m_name))
        return false;
    if (!Open(kOpenForReading))
        return false;
    const std::string name(entryName);
    return Zip().UnzLocateFile(m_readHandle, name.c_str(), kNamesWithoutCase) == UNZ_OK;
}

bool CVekZipArchive::HasEntry(std::wstring_view entryName)
{
    return HasEntry(Platform::WideToAnsi(entryName));
}

bool CVekZipArchive::AddFile(std::wstring_view path)
{
    const ZipFunctions& zip = Zip();
    if (!m_valid || zip.ZipOpenNewFileInZip == nullptr || zip.ZipWriteInFileInZip == nullptr
        || zip.ZipCloseFileInZip == nullptr)
        return false;
    Platform::Result<Platform::File> file = Platform::File::Open(
        path, Platform::FileAccess::Read, Platform::FileShare::Read, Platform::FileDisposition::OpenExisting);
    if (!file)
        return false;
    const size_t slash = path.rfind(L'\\');
    const std::string entryName
        = Platform::WideToAnsi(slash == std::wstring_view::npos ? path : path.substr(slash + 1));
    if (entryName.empty() || HasEntry(entryName))
        return false; // entries are never replaced
    Platform::Result<Platform::FileStatus> status = file->GetStatus();
    if (!status)
        return false;

    zip_fileinfo entry {};
    entry.tmz_date = EntryDate(status->LastWriteTime);
    entry.dosDate = 0; // made from tmz_date
    entry.internal_fa = 0;
    entry.external_fa = status->Attributes;
    if (!Open(kOpenForAdding))
        return false;
    if (zip.ZipOpenNewFileInZip(m_writeHandle, entryName.c_str(), &entry, nullptr, 0, nullptr, 0,
            nullptr, Z_DEFLATED, kDeflateLevel)
        != ZIP_OK)
        return false;
    std::array<char, kBlockSize> block {};
    for (;;) {
        Platform::Result<uint32_t> read = file->Read(block.data(), kBlockSize);
        if (!read || (*read > 0 && zip.ZipWriteInFileInZip(m_writeHandle, block.data(), *read) != ZIP_OK)) {
            (void)zip.ZipCloseFileInZip(m_writeHandle);
            return false;
        }
        if (*read == 0)
            break;
    }
    return zip.ZipCloseFileInZip(m_writeHandle) == ZIP_OK;
}

// --- Writing entries out ------------------------------------------------

bool CVekZipArchive::WriteCurrentEntry(std::string_view target)
{
    return WriteCurrentEntry(std::wstring_view(Platform::AnsiToWide(target)));
}

bool CVekZipArchive::WriteCurrentEntry(std::wstring_view target)
{
    if (m_readHandle == nullptr)
        return false;
    return WriteCurrentEntryTo(target);
}

// Reads the current entry into a temporary file beside target and renames it
// over target only when the entry was read whole and its CRC checked, so a
// damaged entry never replaces a good file.
bool CVekZipArchive::WriteCurrentEntryTo(std::wstring_view target)
{
    const ZipFunctions& zip = Zip();
    if (zip.UnzReadCurrentFile == nullptr || CreateFileFolders(target) != 0)
        return false;
    Platform::Result<std::filesystem::path> host = Platform::ToHostPath(target);
    if (!host || !host->has_filename())
        return false;
    Platform::Result<Platform::FileReplacement> replacement = Platform::FileReplacement::Begin(host.Value());
    if (!replacement)
        return false;
    Platform::File& out = replacement->GetFile();
    std::array<char, kBlockSize> block {};
    int read = 0;
    while ((read = zip.UnzReadCurrentFile(m_readHandle, block.data(), kBlockSize)) > 0) {
        if (!out.Write(block.data(), static_cast<uint32_t>(read)).Ok())
            break;
    }
    bool written = read == 0;
    // The library checks the CRC when the entry, read to its end, is closed.
    if (written && zip.UnzCloseCurrentFile != nullptr)
        written = zip.UnzCloseCurrentFile(m_readHandle) != UNZ_CRCERROR;
    return written && replacement->Commit(ReplaceUnlessOpen()).Ok();
}

bool CVekZipArchive::LocateEntry(std::wstring_view entryName, std::wstring_view target)
{
    const ZipFunctions& zip = Zip();
    if (zip.UnzLocateFile == nullptr || zip.UnzOpenCurrentFile == nullptr
        || zip.UnzGetCurrentFileInfo == nullptr || zip.UnzCloseCurrentFile == nullptr)
        return false;
    if (!Open(kOpenForReading))
        return false;
    const std::string name = Platform::WideToAnsi(entryName);
    if (zip.UnzLocateFile(m_readHandle, name.c_str(), kNamesWithoutCase) != UNZ_OK)
        return false;
    if (zip.UnzOpenCurrentFile(m_readHandle) != UNZ_OK)
        return false;
    FileInfo info;
    std::string rawName;
    std::wstring storedName;
    bool written = false;
    if (ReadCurrentInfo(info, rawName, storedName)) {
        if (!target.empty())
            written = WriteCurrentEntryTo(target);
        else if (IsSafeEntryName(storedName))
            written = IsFolderEntry(storedName) ? CreateDirectoryPath(EntryPath(storedName))
                                                : WriteCurrentEntryTo(EntryPath(storedName));
    }
    (void)zip.UnzCloseCurrentFile(m_readHandle);
    return written;
}

bool CVekZipArchive::ExtractEntry(std::wstring_view mask, std::wstring_view folder)
{
    const ZipFunctions& zip = Zip();
    if (zip.UnzGoToFirstFile == nullptr || zip.UnzOpenCurrentFile == nullptr
        || zip.UnzGetCurrentFileInfo == nullptr || zip.UnzGoToNextFile == nullptr)
        return false;
    if (!Open(kOpenForReading))
        return Zip().UnzOpen != nullptr && Zip().ZipOpen != nullptr && IsEmptyArchive(m_name); // nothing to write
    bool empty = false;
    if (!HasNoEntries(empty))
        return false;
    if (empty)
        return true;
    std::wstring base(folder);
    if (base.empty() || base.back() != L'\\')
        base += L'\\';
    const std::string maskBytes = Platform::WideToAnsi(mask);
    if (zip.UnzGoToFirstFile(m_readHandle) != UNZ_OK)
        return false;
    bool everyWrite = true;
    for (;;) {
        FileInfo info;
        std::string rawName;
        std::wstring name;
        if (zip.UnzOpenCurrentFile(m_readHandle) != UNZ_OK || !ReadCurrentInfo(info, rawName, name))
            return false; // a damaged entry ends the walk, and fails it
        if (MatchMask(maskBytes, Platform::WideToAnsi(name))) {
            // An entry that would land outside the folder is refused, and
            // counts as a write that failed.
            bool written = false;
            if (IsSafeEntryName(name))
                written = IsFolderEntry(name) ? CreateDirectoryPath(base + EntryPath(name))
                                              : WriteCurrentEntryTo(base + EntryPath(name));
            everyWrite = everyWrite && written;
        }
        if (zip.UnzCloseCurrentFile != nullptr)
            (void)zip.UnzCloseCurrentFile(m_readHandle);
        const int next = zip.UnzGoToNextFile(m_readHandle);
        if (next == UNZ_END_OF_LIST_OF_FILE)
            return everyWrite;
        if (next != UNZ_OK)
            return false;
    }
}

// --- Listing ------------------------------------------------------------

bool CVekZipArchive::FindEntries(std::wstring_view mask, FindInfo& first, const EntryVisitor& visit)
{
    const ZipFunctions& zip = Zip();
    first.Next.reset();
    if (zip.UnzGoToFirstFile == nullptr || zip.UnzGetCurrentFileInfo == nullptr
        || zip.UnzGoToNextFile == nullptr)
        return false;
    if (!Open(kOpenForReading))
        return false;
    bool empty = false;
    if (!HasNoEntries(empty) || empty || zip.UnzGoToFirstFile(m_readHandle) != UNZ_OK)
        return false;
    const std::string maskBytes = Platform::WideToAnsi(mask);
    FindInfo* last = nullptr;
    do {
        FileInfo info;
        std::string rawName;
        std::wstring name;
        if (!ReadCurrentInfo(info, rawName, name))
            break;
        if (!MatchMask(maskBytes, Platform::WideToAnsi(name)))
            continue;
        if (last == nullptr) {
            last = &first;
        } else {
            last->Next = std::make_unique<FindInfo>();
            last = last->Next.get();
        }
        last->Info = info;
        last->Name = std::move(name);
        if (visit)
            visit(*last);
    } while (zip.UnzGoToNextFile(m_readHandle) == UNZ_OK);
    return last != nullptr;
}

bool CVekZipArchive::ReadCurrentEntry(const BlockSink& sink)
{
    const ZipFunctions& zip = Zip();
    if (m_readHandle == nullptr || zip.UnzOpenCurrentFile == nullptr || zip.UnzReadCurrentFile == nullptr
        || zip.UnzCloseCurrentFile == nullptr)
        return false;
    if (zip.UnzOpenCurrentFile(m_readHandle) != UNZ_OK)
        return false;
    std::array<char, kBlockSize> block {};
    int read = 0;
    while ((read = zip.UnzReadCurrentFile(m_readHandle, block.data(), kBlockSize)) > 0)
        sink(block.data(), static_cast<size_t>(read));
    // The library checks the CRC when the entry, read to its end, is closed.
    const int closed = zip.UnzCloseCurrentFile(m_readHandle);
    return read == 0 && closed != UNZ_CRCERROR;
}

// --- Deleting -----------------------------------------------------------

bool CVekZipArchive::DeleteEntries(std::wstring_view mask)
{
    const ZipFunctions& zip = Zip();
    if (zip.UnzGetGlobalInfo == nullptr || zip.UnzGetGlobalComment == nullptr
        || zip.UnzGoToFirstFile == nullptr || zip.UnzGetCurrentFileInfo == nullptr
        || zip.UnzOpenCurrentFile2 == nullptr || zip.UnzGetLocalExtrafield == nullptr
        || zip.UnzReadCurrentFile == nullptr || zip.UnzCloseCurrentFile == nullptr
        || zip.UnzGoToNextFile == nullptr || zip.ZipOpenNewFileInZip2 == nullptr
        || zip.ZipWriteInFileInZip == nullptr || zip.ZipCloseFileInZipRaw == nullptr
        || zip.UnzClose == nullptr || zip.ZipClose == nullptr)
        return false;
    if (!Open(kOpenForReading))
        return Zip().UnzOpen != nullptr && Zip().ZipOpen != nullptr && IsEmptyArchive(m_name); // nothing to delete
    const bool isPattern = mask.find_first_of(L"*?") != std::wstring_view::npos;
    if (!isPattern && !HasEntry(mask))
        return true; // nothing to delete, nothing rewritten
    unz_global_info global {};
    if (zip.UnzGetGlobalInfo(m_readHandle, &global) != UNZ_OK)
        return false;
    if (global.number_entry == 0)
        return true;
    std::vector<char> comment;
    if (global.size_comment > 0) {
        comment.assign(global.size_comment + 1, '\0');
        if (zip.UnzGetGlobalComment(m_readHandle, comment.data(), comment.size()) < 0)
            return false;
    }

    std::optional<std::string> archiveHost = HostPathOf(m_name);
    if (!archiveHost)
        return false;
    Platform::Result<Platform::FileReplacement> replacement = Platform::FileReplacement::Begin(*archiveHost);
    if (!replacement)
        return false;
    replacement->GetFile().Abort(); // the library writes the temporary by its name
    void* temporary = zip.ZipOpen(replacement->GetTemporaryPath().c_str(), kAppendCreate);
    if (temporary == nullptr)
        return false;
    const bool copied = CopyEntriesExcept(Platform::WideToAnsi(mask), temporary);
    CloseReadHandle();
    const bool closed
        = zip.ZipClose(temporary, comment.empty() ? nullptr : comment.data()) == ZIP_OK;
    // The rewritten archive takes the old one's place in one rename: the
    // archive's name never stands for a missing or half-written file.
    return copied && closed && replacement->Commit(ReplaceUnlessOpen()).Ok();
}

// Copies every entry whose name does not match mask into target as stored
// (compressed bytes, date, attributes, extra fields, comment). True when the
// walk reached the end of the archive.
bool CVekZipArchive::CopyEntriesExcept(std::string_view mask, void* target)
{
    const ZipFunctions& zip = Zip();
    if (zip.UnzGoToFirstFile(m_readHandle) != UNZ_OK)
        return false;
    std::array<char, kBlockSize> block {};
    for (;;) {
        FileInfo info;
        std::string rawName;
        std::wstring name;
        if (!ReadCurrentInfo(info, rawName, name))
            return false;
        if (!MatchMask(mask, Platform::WideToAnsi(name))) {
            unz_file_info stored {};
            std::vector<char> extra(info.SizeFileExtra);
            std::string entryComment(info.SizeFileComment, '\0');
            if (zip.UnzGetCurrentFileInfo(m_readHandle, &stored, nullptr, 0, extra.data(),
                    extra.size(), entryComment.data(), entryComment.size())
                != UNZ_OK)
                return false;
            int method = 0;
            int level = 0;
            if (zip.UnzOpenCurrentFile2(m_readHandle, &method, &level, 1) != UNZ_OK)
                return false;
            const int localSize = zip.UnzGetLocalExtrafield(m_readHandle, nullptr, 0);
            std::vector<char> localExtra(localSize > 0 ? static_cast<size_t>(localSize) : 0);
            if (localSize < 0
                || (localSize > 0
                    && zip.UnzGetLocalExtrafield(m_readHandle, localExtra.data(),
                           static_cast<unsigned>(localSize))
                        != localSize)) {
                (void)zip.UnzCloseCurrentFile(m_readHandle);
                return false;
            }
            zip_fileinfo entry {};
            entry.tmz_date.tm_sec = stored.tmu_date.tm_sec;
            entry.tmz_date.tm_min = stored.tmu_date.tm_min;
            entry.tmz_date.tm_hour = stored.tmu_date.tm_hour;
            entry.tmz_date.tm_mday = stored.tmu_date.tm_mday;
            entry.tmz_date.tm_mon = stored.tmu_date.tm_mon;
            entry.tmz_date.tm_year = stored.tmu_date.tm_year;
            entry.dosDate = stored.dosDate; // kept bit for bit
            entry.internal_fa = stored.internal_fa;
            entry.external_fa = stored.external_fa;
            bool ok = zip.ZipOpenNewFileInZip2(target, rawName.c_str(), &entry,
                          localExtra.empty() ? nullptr : localExtra.data(),
                          static_cast<uInt>(localExtra.size()), extra.empty() ? nullptr : extra.data(),
                          static_cast<uInt>(extra.size()),
                          entryComment.empty() ? nullptr : entryComment.c_str(), method, level, 1)
                == ZIP_OK;
            int read = 0;
            while (ok && (read = zip.UnzReadCurrentFile(m_readHandle, block.data(), kBlockSize)) > 0)
                ok = zip.ZipWriteInFileInZip(target, block.data(), static_cast<unsigned>(read)) == ZIP_OK;
            ok = ok && read == 0;
            ok = zip.ZipCloseFileInZipRaw(target, stored.uncompressed_size, stored.crc) == ZIP_OK && ok;
            (void)zip.UnzCloseCurrentFile(m_readHandle);
            if (!ok)
                return false;
        }
        const int next = zip.UnzGoToNextFile(m_readHandle);
        if (next == UNZ_END_OF_LIST_OF_FILE)
            return true;
        if (next != UNZ_OK)
            return false;
    }
}

// --- MatchMask ----------------------------------------------------------

bool CVekZipArchive::IsSafeEntryName(std::wstring_view name)
{
    if (name.empty() || IsSeparator(name.front()) || name.find(L':') != std::wstring_view::npos)
        return false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = start;
        while (end < name.size() && !IsSeparator(name[end]))
            ++end;
        if (name.substr(start, end - start) == L"..")
            return false;
        start = end + 1;
    }
    return true;
}

bool CVekZipArchive::MatchMask(std::string_view mask, std::string_view name)
{
    size_t m = 0;
    size_t n = 0;
    size_t afterStar = std::string_view::npos; // mask position after the last "*"
    size_t starStart = 0;                      // name position where that "*" began
    while (n < name.size()) {
        if (m < mask.size() && mask[m] == '*') {
            afterStar = ++m;
            starStart = n;
        } else if (m < mask.size() && (mask[m] == '?' || mask[m] == name[n])) {
            ++m;
            ++n;
        } else if (afterStar != std::string_view::npos) {
            m = afterStar; // the "*" takes one more character
            n = ++starStart;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == '*')
        ++m;
    return m == mask.size();
}
