/*
 * Wraps one platform file for the interpreter's file instructions, and offers static operations on
 * file names. A TFile either owns its open file or, when given a logical-file entry, uses the
 * entry's kept-open file, which outlives it together with its position; in that case OpenFile
 * first flushes the writes the entry's cache still holds, so each direct read, write, seek or
 * length query sees the file as the entry's operations left it. Each platform failure is thrown as
 * a TXCeptFile through Check. Copying, resizing, whole-file checksums and content replacement are
 * built from Seek, Read, Write and SetLength. Names are made absolute against the project folder,
 * with runs of backslashes collapsed.
 */
#include "foundation/TFile.h"

#include "foundation/Checksums.h"
#include "foundation/RuntimeFolders.h"
#include "foundation/TException.h"
#include "foundation/TSha1.h"
#include "platform/FileFind.h"
#include "platform/FileSystem.h"
#include "platform/FileTime.h"
#include "platform/ReplaceFile.h"
#include "platform/TerminalPath.h"
#include "platform/Text.h"

#include <algorithm>
#include <vector>

namespace {

[[noreturn]] void ThrowFileError(Platform::Error error)
{
    throw TXCeptFile::FromPlatformError(error);
}

// Unwraps a platform result, or throws its error as a TXCeptFile whose code CodeFromPlatformError
// has reduced to one of four causes.
template <typename T>
T Check(Platform::Result<T> result)
{
    if (!result)
        ThrowFileError(result.GetError());
    return std::move(result.Value());
}

void Check(Platform::Status status)
{
    if (!status)
        ThrowFileError(status.GetError());
}

// The time that stands for "no time": 2001-01-01 00:00:00.000.
CVekTime NoFileTime()
{
    return CVekTime(2001, 1, 1, 0, 0, 0, 0);
}

// A CVekTime from broken-down fields as they are (milliseconds 0), without
// the constructor's validity check: the fields come from a file time.
CVekTime FromFields(const Platform::LocalTime& fields)
{
    // NoFileTime only supplies a starting object; every field is then overwritten, so values such
    // as year 0 or hour -1 pass through unchanged.
    CVekTime time = NoFileTime();
    time.SetYear(fields.Year);
    time.SetMonth(fields.Month);
    time.SetDay(fields.Day);
    time.SetHour(fields.Hour);
    time.SetMinute(fields.Minute);
    time.SetSecond(fields.Second);
    time.SetMilliseconds(0);
    return time;
}

struct OpenFlags {
    Platform::FileAccess Access;
    Platform::FileShare Share;
    Platform::FileDisposition Disposition;
};

// Mode 0 reads an existing file and lets others read it; mode 1 opens or creates it for reading
// and writing, unshared; mode 2 does the same but always starts empty. Any other mode gives false.
bool FlagsOfMode(int32_t mode, OpenFlags& flags)
{
    using Platform::FileAccess;
    using Platform::FileDisposition;
    using Platform::FileShare;
    switch (mode) {
    case 0: flags = {FileAccess::Read, FileShare::Read, FileDisposition::OpenExisting}; return true;
    case 1: flags = {FileAccess::ReadWrite, FileShare::None, FileDisposition::OpenAlways}; return true;
    case 2: flags = {FileAccess::ReadWrite, FileShare::None, FileDisposition::CreateAlways}; return true;
    default: return false;
    }
}

} // namespace

// --- Opening and closing -----------------------------------------------------

TFile::TFile(std::wstring_view name, int32_t mode, TFileDescription* entry)
    : m_entry(entry)
    , m_name(name)
    , m_mode(mode)
{
    if (m_entry) {
        // With a kept file of the same mode nothing is opened, so repeated instructions go on
        // where the last one stopped.
        if (m_entry->GetKeptFile() && m_entry->GetKeptMode() == mode)
            return; // the kept file as it is, position included
        // The mode is recorded and the old kept file is dropped before the open, so a failed open
        // leaves the entry with no kept file.
        m_entry->SetKeptMode(mode);
        m_entry->SetKeptFile(nullptr); // a kept file of another mode closes here
    }
    OpenFlags flags{};
    if (!FlagsOfMode(mode, flags))
        throw TXCeptFile(TXCeptFile::kOther);
    Platform::Result<Platform::File> opened =
        Platform::File::Open(MakeAbsolutePath(name), flags.Access, flags.Share, flags.Disposition);
    if (!opened)
        ThrowFileError(opened.GetError());
    auto file = std::make_unique<Platform::File>(std::move(opened.Value()));
    // Without an entry the file belongs to this object; with one it goes to the entry and stays
    // open after this TFile is gone.
    if (m_entry)
        m_entry->SetKeptFile(std::move(file));
    else
        m_file = std::move(file);
}

TFile::~TFile()
{
    // Only a file this object owns is closed here; an entry's kept file is left to the entry.
    if (m_file)
        m_file->Abort();
}

bool TFile::IsOpen() const
{
    // With an entry, this reports on the entry's kept file, which another TFile may have opened.
    const Platform::File* file = m_entry ? m_entry->GetKeptFile() : m_file.get();
    return file && file->IsOpen();
}

Platform::File& TFile::OpenFile()
{
    // Read, Write, Seek and the length calls all come through here, so each of them meets the file
    // only after the held bytes are written.
    if (m_entry)
        Check(m_entry->FlushHeldWrites()); // the file itself, as the entry's operations left it
    Platform::File* file = m_entry ? m_entry->GetKeptFile() : m_file.get();
    if (!file || !file->IsOpen())
        ThrowFileError(Platform::Error::InvalidHandle);
    return *file;
}

void TFile::Release(int32_t flag)
{
    // Flag 0 always closes. With an entry, kKeepOpen never closes, kCloseAlways closes for any
    // flag, and any other policy closes unless the flag is 1; without an entry every flag closes.
    if (flag != 0 && m_entry) {
        const int32_t policy = m_entry->GetClosePolicy();
        if (policy == TFileDescription::kKeepOpen)
            return;
        if (policy != TFileDescription::kCloseAlways && flag == 1)
            return;
    }
    Close();
}

void TFile::Close()
{
    if (m_entry) {
        // What the entry held goes to the file before it closes; a failure
        // is answered once it is closed.
        const Platform::Status flushed = m_entry->FlushHeldWrites();
        // Kept file is closed even when the flush failed, so the entry never keeps a file whose
        // held bytes were lost.
        if (Platform::File* kept = m_entry->GetKeptFile())
            kept->Abort();
        m_entry->SetKeptFile(nullptr);
        // Flush failure is thrown only now, after the entry is left without a file.
        Check(flushed);
        return;
    }
    if (m_file)
        m_file->Abort(); // the closed object stays until the destructor
}

void TFile::ReplaceContent(const std::function<void(Platform::File& replacement)>& write)
{
    // Host path and position are taken while the file is still open, because the reopen and the
    // final Seek need them.
    const std::filesystem::path host = OpenFile().GetHostPath();
    const uint32_t position = GetPosition();
    OpenFlags flags{};
    if (!FlagsOfMode(m_mode, flags))
        ThrowFileError(Platform::Error::InvalidHandle);
    Platform::Result<Platform::FileReplacement> replacement = Platform::FileReplacement::Begin(host);
    if (!replacement)
        ThrowFileError(replacement.GetError());
    // Callback writes the whole new content into the replacement file before anything is renamed.
    write(replacement->GetFile());

    // This open would count as a sharer of the file: close it, replace the
    // file while no other open of this process holds it, and open it again
    // (the old content when the rename failed).
    OpenFile().Abort();
    Platform::ReplaceOptions options;
    options.Guard = Platform::ReplaceGuard::ExclusiveAccess;
    const Platform::Status replaced = replacement->Commit(options);
    // Reopened with the mode's access and sharing, but always with OpenExisting, so mode 2 does
    // not empty the new content again.
    Platform::Result<Platform::File> reopened = Platform::File::OpenHost(host, flags.Access,
        flags.Share, Platform::FileDisposition::OpenExisting);
    if (!reopened)
        ThrowFileError(reopened.GetError()); // the file stays closed
    // The closed object is still there to take the new one.
    *(m_entry ? m_entry->GetKeptFile() : m_file.get()) = std::move(reopened.Value());
    if (m_entry)
        m_entry->GetCache().Drop(); // another file now
    // Old position is restored against the new content, whatever its length.
    Seek(position);
    // Commit failure is thrown last, once the file is open again and positioned, so the TFile
    // stays usable with the old content.
    Check(replaced);
}

void TFile::SwapOpenFile(Platform::File& other)
{
    if (m_entry)
        Check(m_entry->FlushHeldWrites());
    Platform::File* file = m_entry ? m_entry->GetKeptFile() : m_file.get();
    if (file == nullptr)
        ThrowFileError(Platform::Error::InvalidHandle);
    // The caller's object receives this TFile's open file, and this TFile goes on with the
    // caller's.
    std::swap(*file, other);
    if (m_entry)
        m_entry->GetCache().Drop(); // another file now
}

// --- Reading, writing, positions ----------------------------------------------

uint32_t TFile::Read(void* buffer, uint32_t count)
{
    // Reads go straight to the platform file at its position, not through the entry's cache; fewer
    // bytes than count come back only at the end.
    return Check(OpenFile().Read(buffer, count));
}

void TFile::Write(const void* buffer, uint32_t count)
{
    Check(OpenFile().Write(buffer, count));
}

uint32_t TFile::Seek(uint32_t position)
{
    // Positions and lengths are narrowed to 32 bits: files of 4 GiB and more lie outside this
    // class's model.
    return static_cast<uint32_t>(Check(OpenFile().Seek(position, Platform::SeekOrigin::Begin)));
}

void TFile::SeekToBegin()
{
    Seek(0);
}

uint32_t TFile::SeekToEnd()
{
    return static_cast<uint32_t>(Check(OpenFile().Seek(0, Platform::SeekOrigin::End)));
}

uint32_t TFile::GetPosition()
{
    return static_cast<uint32_t>(Check(OpenFile().Seek(0, Platform::SeekOrigin::Current)));
}

void TFile::SetLength(uint32_t length)
{
    Check(OpenFile().SetLength(length));
}

uint32_t TFile::GetLength()
{
    return static_cast<uint32_t>(Check(OpenFile().GetLength()));
}

// --- CopyFrom and ResizeAt ----------------------------------------------------

uint32_t TFile::CopyFrom(TFile& source)
{
    // Appends the source from its current position to its end. Source 3000 bytes long at position
    // 1000: reads of 1024 and 976 bytes, then position reaches 3000 and the loop stops.
    const uint32_t sourcePosition = source.GetPosition();
    SeekToEnd();
    const uint32_t sourceLength = source.GetLength();
    uint8_t buffer[1024];
    uint32_t position = sourcePosition;
    while (position < sourceLength) {
        const uint32_t got = source.Read(buffer, sizeof buffer);
        if (got == 0)
            break;
        Write(buffer, got);
        position += got;
    }
    // Appended bytes are flushed to the file before the source's position is put back.
    Check(OpenFile().Flush());
    source.Seek(sourcePosition);
    // Result is the destination's new length, not the number of bytes copied.
    return GetLength();
}

void TFile::ResizeAt(uint32_t position, int32_t mode, uint32_t count)
{
    constexpr uint32_t kBlock = 8192;
    const uint32_t length = GetLength();
    std::vector<uint8_t> buffer(kBlock);
    // Mode 0 removes count bytes at position. Length 10, position 4, count 3: bytes 7 to 9 move to
    // 4 to 6 and the length becomes 7.
    if (mode == 0) {
        if (position >= length || count == 0)
            return;
        // Only what lies after position can be removed: a larger count would
        // otherwise cut the bytes before it as well.
        count = std::min(count, length - position);
        // Front to back is safe here because every byte moves toward the start, onto bytes already
        // moved or removed.
        for (uint32_t from = position + count; from < length;) {
            const uint32_t block = std::min(kBlock, length - from);
            Seek(from);
            const uint32_t got = Read(buffer.data(), block);
            if (got == 0)
                break;
            Seek(from - count);
            Write(buffer.data(), got);
            from += got;
        }
        SetLength(length - count);
        return;
    }
    // Mode 1 makes room for count bytes at position; position equal to the length appends, a
    // position past it or any other mode does nothing.
    if (mode != 1 || position > length || count == 0)
        return;
    if (count > UINT32_MAX - length)
        throw TXCeptFile(TXCeptFile::kOther); // past 4 GiB - 1: outside the model
    // Nothing follows the insertion point, so lengthening the file is all that is needed.
    if (position == length) {
        SetLength(length + count);
        return;
    }
    // File is lengthened first so that the moved bytes can be written past the old end.
    SetLength(length + count);
    // Back to front, so no byte is overwritten before it has moved.
    for (uint32_t end = length; end > position;) {
        // Length 10, position 4, count 3: the file becomes 13 bytes, bytes 4 to 9 are read in one
        // block and written at 7 to 12, and end falls to 4.
        const uint32_t block = std::min(kBlock, end - position);
        const uint32_t from = end - block;
        Seek(from);
        const uint32_t got = Read(buffer.data(), block);
        Seek(from + count);
        Write(buffer.data(), got);
        end = from;
    }
}

// --- Whole-file checksums -----------------------------------------------------

template <typename Step>
void TFile::ReadWhole(uint32_t blockSize, Step step)
{
    // Checksums read the file from its start whatever the position, and put the position back
    // afterwards.
    const uint32_t position = GetPosition();
    const uint32_t length = GetLength();
    SeekToBegin();
    std::vector<uint8_t> buffer(blockSize);
    for (uint32_t done = 0; done < length;) {
        const uint32_t got = Read(buffer.data(), std::min(blockSize, length - done));
        if (got == 0)
            break; // the file shrank meanwhile
        step(buffer.data(), got);
        done += got;
    }
    Seek(position);
}

uint16_t TFile::Crc16()
{
    // Each block continues the running value; ::Crc16 is given the value so far.
    uint16_t crc = 0xFFFF;
    bool any = false;
    ReadWhole(1024, [&](const uint8_t* bytes, uint32_t count) {
        crc = ::Crc16(bytes, count, crc, 1);
        any = true;
    });
    // The complement comes with the last block: an empty file keeps 0xFFFF.
    return any ? static_cast<uint16_t>(~crc) : crc;
}

uint16_t TFile::ChecksumXor()
{
    uint8_t sum = 0;
    ReadWhole(1024, [&](const uint8_t* bytes, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i)
            sum ^= bytes[i];
    });
    // XOR is sign-extended: 0x80 gives 0xFF80, while 0x7F gives 0x007F.
    return static_cast<uint16_t>(static_cast<int16_t>(static_cast<int8_t>(sum)));
}

void TFile::Sha1(uint8_t out[20])
{
    TSha1 digest;
    // Digest goes through the file in blocks of 640 bytes and writes 20 bytes to out.
    ReadWhole(640, [&](const uint8_t* bytes, uint32_t count) { digest.Update(bytes, count); });
    digest.Final(out);
}

uint32_t TFile::Crc32()
{
    uint32_t crc = 0xFFFFFFFF;
    bool any = false;
    ReadWhole(1024, [&](const uint8_t* bytes, uint32_t count) {
        crc = ::Crc32(bytes, count, crc, 1);
        any = true;
    });
    return any ? ~crc : crc;
}

// --- File times ---------------------------------------------------------------

void TFile::GetDateFields(int32_t& year, int32_t& month, int32_t& day, int32_t& hour,
    int32_t& minute, int32_t& second)
{
    Platform::FileStatus status = Check(OpenFile().GetStatus());
    Platform::LocalTime local;
    // A time that cannot be converted to the terminal's local time gives 0 for the date fields and
    // -1 for the time fields.
    if (!Platform::FileTimeToTerminalLocal(status.LastWriteTime, local)) {
        year = month = day = 0;
        hour = minute = second = -1;
        return;
    }
    year = local.Year;
    month = local.Month;
    day = local.Day;
    hour = local.Hour;
    minute = local.Minute;
    second = local.Second;
}

CVekTime TFile::GetStatusTimes()
{
    // A closed file gives NoFileTime; an unconvertible time gives year 0 and hour -1, kept as they
    // are by FromFields.
    if (!IsOpen())
        return NoFileTime();
    int32_t year = 0;
    int32_t month = 0;
    int32_t day = 0;
    int32_t hour = 0;
    int32_t minute = 0;
    int32_t second = 0;
    GetDateFields(year, month, day, hour, minute, second);
    return FromFields({year, month, day, hour, minute, second, 0, 0});
}

bool TFile::SetModifiedTime(const CVekTime& time)
{
    // False only when the file is closed; true is returned whether or not the times could be set.
    if (!IsOpen())
        return false;
    Platform::Result<Platform::FileStatus> current = OpenFile().GetStatus();
    Platform::FileTime value;
    // If the status query or the conversion fails, the file is left untouched.
    if (!current || !Platform::UtcToFileTime(time.ToLocalTime(), value))
        return true; // nothing is changed
    (void)OpenFile().SetTimes(&value, &value, &value);
    return true;
}

// --- Operations on names ------------------------------------------------------

bool CollapseBackslashes(std::wstring& path)
{
    // An empty path is left as it is and gives false; any other path gives true.
    if (path.empty())
        return false;
    // A leading double backslash marks a network name and keeps both its backslashes; every other
    // run shrinks to one. "C:\a\\\b" becomes "C:\a\b", and "\\srv\\a" becomes "\\srv\a".
    const bool network = path.size() >= 2 && path[0] == L'\\' && path[1] == L'\\';
    std::wstring collapsed;
    collapsed.reserve(path.size());
    for (size_t i = network ? 1 : 0; i < path.size(); ++i) {
        if (path[i] == L'\\' && !collapsed.empty() && collapsed.back() == L'\\')
            continue;
        collapsed += path[i];
    }
    path = network ? L"\\" + collapsed : collapsed;
    return true;
}

std::wstring TFile::MakeAbsolutePath(std::wstring_view name)
{
    std::wstring absolute;
    // A name starting with a backslash or holding a colon is kept as it is; "DATA\A.DAT" becomes
    // the project folder, a backslash, then the name, and the collapse removes a doubled backslash
    // at the join.
    if ((!name.empty() && name.front() == L'\\') || name.find(L':') != std::wstring_view::npos)
        absolute = name;
    else
        absolute = GetProjectFolder() + L"\\" + std::wstring(name);
    CollapseBackslashes(absolute);
    return absolute;
}

void TFile::Rename(std::wstring_view oldName, std::wstring_view newName)
{
    // An existing file of the new name is replaced in the same step, so a
    // rename that fails (a missing old file, a full disk) leaves it whole.
    Check(Platform::MoveFile(MakeAbsolutePath(oldName), MakeAbsolutePath(newName), Platform::MoveMode::ReplaceFile));
}

void TFile::Remove(std::wstring_view name)
{
    Check(Platform::DeleteFile(MakeAbsolutePath(name)));
}

void TFile::Copy(std::wstring_view source, std::wstring_view target)
{
    Check(Platform::CopyFile(MakeAbsolutePath(source), MakeAbsolutePath(target),
        Platform::CopyMode::Overwrite));
}

bool TFile::Exists(std::wstring_view name)
{
    Platform::Result<Platform::FileStatus> status =
        Platform::GetFileStatus(MakeAbsolutePath(name));
    // A missing file, any failed status query and a directory all give false.
    return status && !status->IsDirectory();
}

uint32_t TFile::GetFileSize(std::wstring_view name)
{
    Platform::Result<Platform::FileStatus> status =
        Platform::GetFileStatus(MakeAbsolutePath(name));
    // A failed query also gives 0, the same as an empty file.
    return status ? static_cast<uint32_t>(status->Size) : 0;
}

CVekTime TFile::GetModifiedTime(std::wstring_view name)
{
    // Name goes to the search as given, without MakeAbsolutePath, and the last write time is
    // converted with FileTimeToUtc rather than to terminal local time.
    Platform::Result<Platform::FileFind> find = Platform::FileFind::First(name);
    Platform::LocalTime utc;
    if (!find || !Platform::FileTimeToUtc(find->GetData().LastWriteTime, utc))
        return NoFileTime();
    return FromFields(utc);
}

void TFile::CleanDirectory(std::wstring_view mask)
{
    const std::wstring absolute = MakeAbsolutePath(mask);
    Platform::Result<Platform::FileFind> find = Platform::FileFind::First(absolute);
    if (!find)
        return;
    const size_t lastBackslash = absolute.rfind(L'\\');
    // Found names carry no folder, so the mask's folder is put in front of each before removal.
    const std::wstring prefix =
        lastBackslash == std::wstring::npos ? std::wstring() : absolute.substr(0, lastBackslash + 1);
    do {
        const Platform::FindData& data = find->GetData();
        // In a do-while, continue jumps to the loop condition, so the search still moves on to the
        // next entry.
        if (data.IsDirectory())
            continue;
        const std::wstring full = prefix + data.Name;
        const std::wstring upper = Platform::ToUpper(full);
        // These names are looked for anywhere in the upper-case full path, so any path containing
        // them is skipped.
        if (upper.find(L"SYSTEM.SYS") != std::wstring::npos ||
            upper.find(L"VEK.CFG") != std::wstring::npos)
            continue; // the start program and the settings stay
        try {
            Remove(full);
        } catch (const TXCeptFile& error) {
            // A file that is in use or protected is skipped; any other failure ends the cleaning
            // and is thrown to the caller.
            if (error.GetCode() != TXCeptFile::kAccessDenied)
                throw;
        }
    } while (find->Next().Ok());
}
