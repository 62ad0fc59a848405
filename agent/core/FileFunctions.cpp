/*
 * Wraps platform file calls for the terminal's backslash paths, turning each outcome into a plain
 * true or false. MakeFolderPath creates each missing folder along a path. DeleteMatchingFiles
 * expands a '*' pattern. GetFileTimesAndSize fills calendar fields from a directory entry.
 * CopyFilePath creates the destination's folder first, then copies in blocks, returning true only
 * after the source's end is reached.
 */
#include "core/FileFunctions.h"

#include "core/TFile.h"

#include "platform/File.h"
#include "platform/FileFind.h"
#include "platform/FileSystem.h"
#include "platform/TerminalPath.h"

#include <array>
#include <string>

namespace {

void ToCalendar(Platform::FileTime time, std::tm& fields)
{
    // Cleared first, so when the conversion fails every field stays zero.
    fields = std::tm{};
    Platform::LocalTime local;
    if (!Platform::FileTimeToTerminalLocal(time, local))
        return;
    fields.tm_year = local.Year - 1900;
    fields.tm_mon = local.Month - 1;
    fields.tm_mday = local.Day;
    fields.tm_hour = local.Hour;
    fields.tm_min = local.Minute;
    fields.tm_sec = local.Second;
}

bool CreateFolder(std::wstring_view path)
{
    const Platform::Status created = Platform::CreateDirectory(path);
    // A folder that already exists counts as created.
    return created || created.GetError() == Platform::Error::AlreadyExists;
}

} // namespace

bool PathExists(std::wstring_view path)
{
    return !path.empty() && Platform::GetFileStatus(path).Ok();
}

bool MakeFolderPath(std::wstring_view path)
{
    // An empty path asks for nothing and succeeds.
    if (path.empty())
        return true;
    auto status = Platform::GetFileStatus(path);
    if (status && status->IsDirectory())
        return true;
    // Each folder along the way, from the first backslash that has a
    // component before it (a leading one names the root, which exists); a
    // backslash after a colon belongs to a device name and is passed over.
    for (size_t at = path.find(L'\\', 1); at != std::wstring_view::npos;
         at = path.find(L'\\', at + 1)) {
        // For "C:\a\b", the backslash after "C:" is skipped, "C:\a" is created, and the full path
        // is created last. A doubled backslash such as the start of "\\server" is skipped too.
        if (path[at - 1] == L':' || path[at - 1] == L'\\')
            continue;
        if (!CreateFolder(path.substr(0, at)))
            return false;
    }
    return CreateFolder(path);
}

bool DeleteMatchingFiles(std::wstring_view pattern)
{
    if (pattern.empty())
        return false;
    if (pattern.find(L'*') == std::wstring_view::npos)
        return Platform::DeleteFile(pattern).Ok();
    const std::wstring folder = Platform::SplitTerminalPath(pattern).Folder;
    auto find = Platform::FileFind::First(pattern);
    // A pattern that matches nothing succeeds.
    if (!find)
        return true;
    do {
        const Platform::FindData& entry = find->GetData();
        if (!entry.IsDirectory())
            (void)Platform::DeleteFile(folder + entry.Name);
    } while (find->Next());
    return true;
}

bool GetFileTimesAndSize(std::wstring_view path, uint64_t* size, std::tm* lastAccess,
                         std::tm* lastWrite, std::tm* creation)
{
    if (path.empty())
        return false;
    // Only the first entry found is reported, so a path with a wildcard describes its first match.
    auto find = Platform::FileFind::First(path);
    if (!find)
        return false;
    const Platform::FindData& entry = find->GetData();
    if (size)
        *size = entry.Size;
    if (lastAccess)
        ToCalendar(entry.LastAccessTime, *lastAccess);
    if (lastWrite)
        ToCalendar(entry.LastWriteTime, *lastWrite);
    if (creation)
        ToCalendar(entry.CreationTime, *creation);
    return true;
}

bool MoveFilePath(std::wstring_view from, std::wstring_view to)
{
    return Platform::MoveFile(from, to).Ok();
}

bool CopyFilePath(std::wstring_view source, std::wstring_view destination)
{
    if (!PathExists(source))
        return false;
    const size_t lastSeparator = destination.rfind(L'\\');
    if (lastSeparator != std::wstring_view::npos)
        (void)MakeFolderPath(destination.substr(0, lastSeparator)); // the open below tells
    // The source is read through the platform file so that a failed read is
    // told apart from its end: only a whole copy answers true.
    auto input = Platform::File::Open(source, Platform::FileAccess::Read,
                                      Platform::FileShare::Read | Platform::FileShare::Write,
                                      Platform::FileDisposition::OpenExisting);
    VekAgent::TFile output;
    if (!input || !output.Open(destination, VekAgent::TFile::kModeReadWrite))
        return false;
    // Writing starts at the current end of the destination.
    if (output.SeekToEnd() < 0)
        return false;
    std::array<char, 1024> block{};
    for (;;) {
        auto read = input->Read(block.data(), static_cast<uint32_t>(block.size()));
        if (!read)
            return false;
        if (*read == 0)
            return true;
        // A short or failed write ends the copy with false, and the bytes already written stay in
        // the destination.
        if (output.Write(block.data(), *read) != *read)
            return false;
    }
}
