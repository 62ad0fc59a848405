/*
 * Walks folder trees with the platform's find-first/find-next search, recursing into subfolders
 * with a depth counter, and builds the count, copy, move and delete operations on top. Each
 * recursive public function calls an unnamed-namespace overload that starts at depth 0. Folders
 * that the platform reports as not walkable are never entered: the count and copy walks skip them,
 * and the delete walks skip them but report failure. CreateDirectoryPath runs before CopyTree,
 * MoveTree and CopyFilesByMask write anything. MoveTree is built from DeleteTree and CopyTree.
 */
#include "foundation/FileUtilities.h"

#include "platform/FileFind.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "platform/Text.h"

#include <string>

namespace {

using Platform::Error;

// Depth 0 is the starting folder, so levels 0 through 64 are walked and a call at level 65 fails
// at once.
constexpr int kMaxDepth = 64;

// An "already exists" answer counts as made, even when a file holds the name. CreateDirectoryPath
// checks afterwards that the name is a folder.
bool IsCreated(Platform::Status status)
{
    return status.Ok() || status.GetError() == Error::AlreadyExists ||
        status.GetError() == Error::FileExists;
}

// For example, "C:\A" becomes "C:\A\" and an empty view becomes "\".
std::wstring WithBackslash(std::wstring_view folder)
{
    std::wstring text(folder);
    if (text.empty() || text.back() != L'\\')
        text += L'\\';
    return text;
}

// For example, "\F\*.tmp" gives "\F\". A mask without a backslash gives an empty folder, so found
// names stay relative.
std::wstring FolderOf(std::wstring_view mask)
{
    const size_t last = mask.rfind(L'\\');
    return last == std::wstring_view::npos ? std::wstring() : std::wstring(mask.substr(0, last + 1));
}

bool FindFilesRecursive(std::wstring_view folder, uint32_t& count, uint32_t& total, int depth)
{
    if (depth > kMaxDepth)
        return false;
    const std::wstring base = WithBackslash(folder);
    Platform::Result<Platform::FileFind> find = Platform::FileFind::First(base + L"*.*");
    // A search that finds nothing, or finds no such file, is an empty walk and succeeds. Any other
    // error fails the walk.
    if (!find)
        return find.GetError() == Error::NoMoreFiles || find.GetError() == Error::FileNotFound;
    Platform::Status next;
    do {
        const Platform::FindData& data = find->GetData();
        // In a do-while loop, continue jumps to the condition, so Next still runs for a skipped
        // entry.
        if (data.IsDirectory() && !data.IsWalkableFolder())
            continue; // a linked folder is not walked: it may lead back up
        if (data.IsDirectory()) {
            if (!FindFilesRecursive(base + data.Name, count, total, depth + 1))
                return false;
        } else {
            count += 1;
            // Only the low 32 bits of each size are added, and total wraps modulo 2^32.
            total += static_cast<uint32_t>(data.Size);
        }
    } while ((next = find->Next()).Ok());
    // Next ends the loop on any failure; only "no more files" is a clean end.
    return next.GetError() == Error::NoMoreFiles;
}

bool DeleteTree(std::wstring_view folder, uint32_t& count, int depth)
{
    if (depth > kMaxDepth)
        return false;
    const std::wstring base = WithBackslash(folder);
    Platform::Result<Platform::FileFind> find = Platform::FileFind::First(base + L"*.*");
    // Any failure to search, an empty folder included, falls to removing the folder itself, and
    // that removal's result is the answer.
    if (!find)
        return Platform::RemoveDirectory(base).Ok();
    bool failed = false;
    Platform::Status next;
    do {
        const Platform::FindData& data = find->GetData();
        if (data.IsDirectory() && !data.IsWalkableFolder()) {
            failed = true; // never delete through a link; the folder stays
            continue;
        }
        if (data.IsDirectory()) {
            if (!DeleteTree(base + data.Name, count, depth + 1))
                failed = true;
        } else {
            count += 1;
            // After the first failure at this level, remaining files are still counted but no
            // longer deleted.
            if (!failed && !Platform::DeleteFile(base + data.Name).Ok())
                failed = true;
        }
    } while ((next = find->Next()).Ok());
    find->Close();
    // Removal is tried even after a failure. Success still needs no failure, a clean end of the
    // search and the removal.
    const bool removed = Platform::RemoveDirectory(base).Ok();
    return !failed && next.GetError() == Error::NoMoreFiles && removed;
}

int32_t CopyTree(std::wstring_view source, std::wstring_view target, uint32_t& count, int depth)
{
    if (depth > kMaxDepth)
        return -3;
    const std::wstring from = WithBackslash(source);
    const std::wstring to = WithBackslash(target);
    // The target is made before the source is searched, so an empty source still leaves an empty
    // target folder.
    if (!CreateDirectoryPath(to))
        return -1;
    Platform::Result<Platform::FileFind> find = Platform::FileFind::First(from + L"*.*");
    if (!find)
        return find.GetError() == Error::NoMoreFiles ? 0 : -2;
    bool failed = false;
    Platform::Status next;
    do {
        const Platform::FindData& data = find->GetData();
        if (data.IsDirectory() && !data.IsWalkableFolder())
            continue;
        // A subfolder's result is dropped, so only this level's files and search decide the code
        // returned.
        if (data.IsDirectory()) {
            (void)CopyTree(from + data.Name, to + data.Name, count, depth + 1);
        } else {
            count += 1;
            // A read-only copy from an earlier run must not block this one.
            (void)Platform::SetFileAttributes(to + data.Name, Platform::FileAttribute::Normal);
            if (!Platform::CopyFile(from + data.Name, to + data.Name, Platform::CopyMode::Overwrite))
                failed = true;
        }
    } while ((next = find->Next()).Ok());
    find->Close();
    // The condition reads as (failed || unclean end) ? -3 : 0.
    return failed || next.GetError() != Error::NoMoreFiles ? -3 : 0;
}

bool DeleteFilesByMask(std::wstring_view mask, uint32_t& count, int depth)
{
    // count is reset at each level, and the caller adds a subfolder's inner count to its own.
    count = 0;
    if (depth > kMaxDepth)
        return false;
    const std::wstring folder = FolderOf(mask);
    Platform::Result<Platform::FileFind> find = Platform::FileFind::First(mask);
    // Only "no more files" is success here; any other search error, "file not found" included,
    // gives false.
    if (!find)
        return find.GetError() == Error::NoMoreFiles;
    bool result = true;
    do {
        const Platform::FindData& data = find->GetData();
        const std::wstring path = folder + data.Name;
        if (data.IsDirectory() && !data.IsWalkableFolder()) {
            result = false; // never delete through a link
            continue;
        }
        if (data.IsDirectory()) {
            uint32_t inner = 0;
            // Inside a matched folder, the mask becomes "*.*", so everything in it goes whatever
            // the outer pattern was. The folder itself is removed after its contents.
            if (!DeleteFilesByMask(path + L"\\*.*", inner, depth + 1))
                result = false;
            count += inner;
            if (!Platform::RemoveDirectory(path).Ok())
                result = false;
            continue;
        }
        (void)Platform::SetFileAttributes(path, Platform::FileAttribute::Normal);
        Platform::Status deleted = Platform::DeleteFile(path);
        // A file that vanished between the search and the delete counts as deleted.
        if (deleted.Ok() || deleted.GetError() == Error::FileNotFound)
            count += 1; // gone already counts as deleted
        else
            result = false;
    } while (find->Next().Ok());
    return result;
}

} // namespace

bool CreateDirectoryPath(std::wstring_view path)
{
    // A folder that is there already (the runtime's own folders at every
    // start) is one question rather than a creation of each level, each
    // resolving its path anew; "already there" is what the walk answers too.
    Platform::Result<Platform::FileStatus> existing = Platform::GetFileStatus(path);
    if (existing && existing->IsDirectory())
        return true;
    // Each backslash after the first character ends a folder to make. For example, "\A\B\C" makes
    // "\A" and "\A\B" here and "\A\B\C" below.
    for (size_t i = 0; i < path.size(); ++i) {
        // Skipping position 0 avoids creating the empty prefix of a path that starts with a
        // backslash.
        if (path[i] != L'\\' || i == 0)
            continue;
        if (!IsCreated(Platform::CreateDirectory(path.substr(0, i))))
            return false;
    }
    if (!IsCreated(Platform::CreateDirectory(path)))
        return false;
    // "Already exists" also answers for a file of that name: only a folder
    // counts as made.
    Platform::Result<Platform::FileStatus> status = Platform::GetFileStatus(path);
    return status && status->IsDirectory();
}

uint32_t CreateFileFolders(std::wstring_view filePath)
{
    // Starting at 1 skips the empty prefix, and only prefixes that end before a backslash are
    // made. For example, "\A\B\f.txt" makes "\A" and "\A\B" but not the file name.
    for (size_t i = 1; i < filePath.size(); ++i) {
        if (filePath[i] != L'\\')
            continue;
        Platform::Status status = Platform::CreateDirectory(filePath.substr(0, i));
        // The raw terminal code of the first creation that neither succeeded nor found the name
        // there.
        if (!IsCreated(status))
            return status.GetCode();
    }
    return 0;
}

uint32_t IsProcessRunning(std::wstring_view executableName)
{
    Platform::Result<std::vector<Platform::ProcessEntry>> processes = Platform::ListProcesses();
    if (!processes)
        return 0;
    std::wstring_view bare = executableName;
    // For example, "app.exe" also searches for "app". The name ".exe" alone is longer than nothing
    // but not than 4 characters, so it is kept whole.
    if (bare.size() > 4 && Platform::EqualsNoCase(bare.substr(bare.size() - 4), L".exe"))
        bare.remove_suffix(4);
    for (const Platform::ProcessEntry& process : processes.Value()) {
        if (Platform::EqualsNoCase(process.ExecutableName, executableName) ||
            Platform::EqualsNoCase(process.ExecutableName, bare))
            return process.ProcessId;
    }
    return 0;
}

bool FindFilesRecursive(std::wstring_view folder, uint32_t& count, uint32_t& total)
{
    return FindFilesRecursive(folder, count, total, 0);
}

bool DeleteTree(std::wstring_view folder, uint32_t& count)
{
    return DeleteTree(folder, count, 0);
}

int32_t CopyTree(std::wstring_view source, std::wstring_view target, uint32_t& count)
{
    return CopyTree(source, target, count, 0);
}

int32_t MoveTree(std::wstring_view source, std::wstring_view target, uint32_t& count)
{
    // Paths that differ only in letter case are the same tree: the answer is 0 and count is
    // untouched.
    if (Platform::EqualsNoCase(source, target))
        return 0;
    // Making the target and then deleting it leaves the target's parent folders in place while
    // freeing its last name for the rename. Anything already at the target is deleted before the
    // move.
    if (!CreateDirectoryPath(target))
        return -1;
    uint32_t scratch = 0;
    (void)DeleteTree(target, scratch); // frees the name for the rename
    if (Platform::MoveFile(source, target).Ok())
        return 0;
    // When the rename fails, the tree is copied. On a failed copy, the partial target is deleted
    // and the source kept, while count keeps the files the copy counted.
    if (CopyTree(source, target, count) != 0) {
        (void)DeleteTree(target, scratch);
        return -2;
    }
    (void)DeleteTree(source, scratch);
    // The source's deletion result is ignored, so 0 comes back even if part of the source remains.
    return 0;
}

bool DeleteFilesByMask(std::wstring_view mask, uint32_t& count)
{
    return DeleteFilesByMask(mask, count, 0);
}

bool CopyFilesByMask(std::wstring_view mask, std::wstring_view target, uint32_t& count)
{
    count = 0;
    if (!CreateDirectoryPath(target))
        return false;
    // Found names are joined to the mask's folder for the source and to the target with a
    // backslash.
    const std::wstring folder = FolderOf(mask);
    const std::wstring to = WithBackslash(target);
    Platform::Result<Platform::FileFind> find = Platform::FileFind::First(mask);
    if (!find)
        return find.GetError() == Error::NoMoreFiles;
    bool result = true;
    do {
        const Platform::FindData& data = find->GetData();
        // Folders are skipped: this copy does not descend.
        if (data.IsDirectory())
            continue;
        const std::wstring targetFile = to + data.Name;
        (void)Platform::SetFileAttributes(targetFile, Platform::FileAttribute::Normal);
        // The read-only flag is cleared first, so the delete or overwrite can replace the file.
        // "Same" compares the low 32 bits of the size and the exact last-write time.
        Platform::Result<Platform::FileStatus> existing = Platform::GetFileStatus(targetFile);
        if (existing) {
            if (static_cast<uint32_t>(existing->Size) == static_cast<uint32_t>(data.Size) &&
                existing->LastWriteTime == data.LastWriteTime)
                continue; // up to date
            (void)Platform::DeleteFile(targetFile);
        }
        // A failed copy is not counted, and continue still moves on to the next entry.
        if (!Platform::CopyFile(folder + data.Name, targetFile, Platform::CopyMode::Overwrite)) {
            result = false;
            continue;
        }
        (void)Platform::SetFileTimes(targetFile, &data.CreationTime, &data.LastAccessTime,
            &data.LastWriteTime);
        // The times set from the source entry let the next run find the file up to date. A failure
        // to set them is ignored, and the file still counts.
        count += 1;
    } while (find->Next().Ok());
    return result;
}
