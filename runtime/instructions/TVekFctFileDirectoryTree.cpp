// FDI, FDK, FDC, FDM and FDD.
#include "instructions/TVekFctFileDirectoryTree.h"

#include "interpreter/TVekInterpreter.h"

#include "foundation/CVekTime.h"
#include "foundation/FileUtilities.h"
#include "foundation/TException.h"
#include "foundation/TLogicalFiles.h"
#include "foundation/TPathAliases.h"
#include "foundation/TVekVariable.h"
#include "platform/FileSystem.h"
#include "platform/FileTime.h"
#include "platform/SystemInfo.h"
#include "platform/TerminalPath.h"
#include "platform/TerminalRoot.h"

#include <optional>

namespace {

bool IsFolder(const std::wstring& path)
{
    const Platform::Result<Platform::FileStatus> status = Platform::GetFileStatus(path);
    // A path whose status cannot be read counts as no folder, the same as a file.
    return status.Ok() && status.Value().IsDirectory();
}

// The folder's last-write time as "%Y%M%D%H%N%S" in the terminal's local
// time; none when it cannot be had.
std::optional<std::string> FolderTimeText(const std::wstring& path)
{
    const Platform::Result<Platform::FileStatus> status = Platform::GetFileStatus(path);
    Platform::LocalTime local;
    // There is no text when the status cannot be read or the write time cannot be turned into
    // terminal local time.
    if (!status.Ok() || !Platform::FileTimeToTerminalLocal(status.Value().LastWriteTime, local))
        return std::nullopt;
    const CVekTime time(local.Year, local.Month, local.Day, local.Hour, local.Minute, local.Second);
    return time.Format("%Y%M%D%H%N%S");
}

// The bytes free to the caller on the volume of a folder.
std::optional<uint64_t> FreeBytes(const std::wstring& path)
{
    // A terminal path must first map to a host path; one that does not map has no volume to ask
    // about.
    const Platform::Result<std::filesystem::path> host = Platform::ToHostPath(path);
    if (!host.Ok())
        return std::nullopt;
    const Platform::Result<uint64_t> free = Platform::GetFreeDiskBytes(host.Value());
    if (!free.Ok())
        return std::nullopt;
    return free.Value();
}

// True for the terminal's root folder, and for a path the platform will not
// map under the root at all: neither may be deleted as a tree.
bool IsRootOrOutside(const std::wstring& path)
{
    const Platform::Result<std::filesystem::path> host = Platform::ToHostPath(path);
    if (!host.Ok())
        return true;
    std::error_code error;
    // An error from the comparison also counts as root or outside, so a path that cannot be
    // compared is refused instead of deleted.
    return std::filesystem::equivalent(host.Value(), Platform::GetTerminalRoot(), error) || error;
}

} // namespace

std::wstring TVekFctFileDirectoryTree::GetFolderArg(uint32_t i) const
{
    // An empty or missing argument stays empty, so callers can treat it as no folder without
    // resolving it.
    const std::wstring name = GetArgWideString(i, L"");
    if (name.empty())
        return name;
    const TVekInterpreter* interpreter = TVekInterpreter::GetRunning();
    if (interpreter == nullptr)
        return name;
    // true asks the aliases for the path without a default extension, as ResolvePath does for
    // Extension::None.
    return const_cast<TVekInterpreter*>(interpreter)->GetPathAliases().GetFullPath(name, true);
}

// --- FDI -----------------------------------------------------------------------------

int32_t TVekFctFileDirectoryInitiate::Execute()
{
    // An empty argument resolves to an empty path and fails without touching the file system.
    const std::wstring folder = GetFolderArg(1);
    // A folder that is there already counts as created.
    if (!folder.empty() && CreateDirectoryPath(folder))
        SetSuccess();
    else
        SetError("CreateDirectory failed");
    return 0;
}

// --- FDK -----------------------------------------------------------------------------

int32_t TVekFctFileDirectoryCheck::Execute()
{
    const std::wstring folder = GetFolderArg(1);
    const bool exists = !folder.empty() && IsFolder(folder);
    if (exists)
        SetSuccess();
    else
        SetError("Directory does not exists");

    // Argument 4 receives the free bytes of the folder's volume. The query also runs for a missing
    // folder, and its failure writes "?" and sets the error after the existence result was set.
    if (std::unique_ptr<TVekVariable> free = GetArgVariable(4, true)) {
        if (const std::optional<uint64_t> bytes = FreeBytes(folder)) {
            free->SetUnsigned(static_cast<uint32_t>(*bytes), 6);
        } else {
            SetError("Failed to retrieve available space");
            free->SetBytes("?");
        }
    }

    std::unique_ptr<TVekVariable> count = GetArgVariable(5, true);
    std::unique_ptr<TVekVariable> size = GetArgVariable(6, true);
    // For a missing folder, count and size get 0 without a walk. The walk runs only when one of
    // them is asked for.
    if (!exists) {
        for (TVekVariable* variable : {count.get(), size.get()}) {
            if (variable != nullptr)
                variable->SetSigned(0);
        }
    } else if (count || size) {
        uint32_t files = 0;
        uint32_t total = 0;
        // One recursive walk gives both the file count and the total size. When it fails, each
        // requested variable gets "?".
        const bool walked = FindFilesRecursive(folder, files, total);
        if (!walked)
            SetError("Unable to retrieve total file size and/or number of files");
        if (count)
            walked ? count->SetUnsigned(files, 6) : count->SetBytes("?");
        if (size)
            walked ? size->SetUnsigned(total, 6) : size->SetBytes("?");
    }

    if (std::unique_ptr<TVekVariable> time = GetArgVariable(7, true)) {
        const std::optional<std::string> text = exists ? FolderTimeText(folder) : std::nullopt;
        // A missing folder or an unreadable time gives fourteen zeros.
        time->SetBytes(text.value_or("00000000000000"));
    }

    // Argument 2 is the jump for an existing folder and argument 3 for a missing one.
    JumpTo(exists ? 2 : 3);
    return 0;
}

// --- FDC and FDM ---------------------------------------------------------------------

void TVekFctFileDirectoryTree::TransferTree(TreeTransfer transfer)
{
    SetSuccess();
    // Variable 96 starts at 0, so every early return leaves a count of zero.
    SetVarInt(96, 0);
    const std::wstring source = GetFolderArg(1);
    if (source.empty() || !IsFolder(source)) {
        SetError("Directory does not exists");
        return;
    }
    const std::wstring target = GetFolderArg(2);
    // A tree copied or moved onto itself does nothing and stays a success with count 0.
    if (source == target)
        return;
    uint32_t count = 0;
    const int32_t result
        = transfer == TreeTransfer::Move ? MoveTree(source, target, count) : CopyTree(source, target, count);
    // An empty target is an error even when the transfer returned 0. Only a nonempty target with
    // result 0 gets the reported count in 96.
    if (result == 0 && !target.empty())
        SetVarLong(96, static_cast<int32_t>(count));
    else
        SetError("RecursiveCopyDirectory failed");
}

int32_t TVekFctFileDirectoryCopy::Execute()
{
    TransferTree(TreeTransfer::Copy);
    return 0;
}

int32_t TVekFctFileDirectoryMove::Execute()
{
    TransferTree(TreeTransfer::Move);
    return 0;
}

// --- FDD -----------------------------------------------------------------------------

int32_t TVekFctFileDirectoryDelete::Execute()
{
    SetSuccess();
    SetVarInt(96, 0);
    const std::wstring folder = GetFolderArg(1);
    const Platform::Result<Platform::FileStatus> status = Platform::GetFileStatus(folder);
    // An existing path that is not a folder is refused before the root check.
    if (status.Ok() && !status.Value().IsDirectory()) {
        SetError("Not a directory");
        return 0;
    }
    // The root holds the whole terminal: it is never deleted as a tree.
    if (!folder.empty() && IsRootOrOutside(folder)) {
        SetError("RemoveDirectory failed");
        return 0;
    }
    if (!status.Ok())
        return 0; // nothing to delete
    // Unless argument 2 begins with Y, the folder must hold no files by the recursive walk's
    // count, and a failed walk also stops the delete.
    if (!ArgIsLetter(2, 'Y', false)) {
        uint32_t files = 0;
        uint32_t total = 0;
        if (!FindFilesRecursive(folder, files, total)) {
            SetError("Unable to retrieve total file size and/or number of files");
            return 0;
        }
        if (files != 0) {
            SetError("Directory is not empty");
            return 0;
        }
    }
    // Every logical file is closed, not only those inside the folder, before the tree is removed,
    // so no file the table holds open stays in it.
    m_logicalFiles.CloseAll();
    uint32_t count = 0;
    // Variable 96 receives DeleteTree's count only when the delete succeeds.
    if (DeleteTree(folder, count))
        SetVarLong(96, static_cast<int32_t>(count));
    else
        SetError("RemoveDirectory failed");
    return 0;
}
