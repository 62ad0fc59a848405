/*
 * Replaces a file by writing its new content to a temporary beside it and renaming that over the
 * target. `Begin` first removes temporaries of processes that no longer exist, then creates
 * ".<name>.vekrep<pid>-<n>" exclusively. The caller writes through `GetFile` and calls `Commit`,
 * which flushes when `Durable` is set, renames under the chosen guard and then syncs the folder. A
 * `FileReplacement` not committed unlinks its temporary in `Discard`, including from its
 * destructor. `ReplaceFile` runs the whole sequence for one string.
 */
#include "platform/ReplaceFile.h"

#include "platform/FileCalls.h"
#include "platform/TerminalPath.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <string>
#include <utility>

namespace Platform {
namespace {

namespace fs = std::filesystem;

// Caps the target's name so a long name still leaves room in the temporary's name for the pid and
// counter.
constexpr size_t kMaxNameInTemporary = 200;
constexpr int kMaxNameTries = 64;

// ".<name>.vekrep": the part of a temporary's name before "<pid>-<n>".
std::string TemporaryPrefix(const fs::path& target)
{
    // For "/d/registry.dat" the prefix is ".registry.dat.vekrep", and a temporary becomes
    // ".registry.dat.vekrep1234-0".
    std::string name = target.filename().string();
    if (name.size() > kMaxNameInTemporary)
        name.resize(kMaxNameInTemporary);
    std::string prefix(1, '.');
    prefix.append(name);
    prefix.append(".vekrep");
    return prefix;
}

bool ProcessIsGone(pid_t pid)
{
    // Signal 0 only checks for the process. `EPERM` means it exists under another user, so only
    // `ESRCH` counts as gone. A pid of 0 or less is never gone.
    return pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH;
}

// Fsync of an entry by its path (a folder, or a file another writer wrote).
Status SyncPath(const fs::path& path, int flags)
{
    // `O_DIRECTORY` is passed for a folder; a plain file gets 0.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | flags);
    if (fd < 0)
        return ErrorFromErrno(errno);
    Status status;
    if (GetFileCalls().Fsync(fd) != 0)
        status = ErrorFromErrno(errno);
    ::close(fd);
    return status;
}

} // namespace

void RemoveLeftovers(const fs::path& folder, std::string_view prefix)
{
    DIR* listing = ::opendir(folder.c_str());
    if (listing == nullptr)
        return;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        // Only "<prefix><digits>-<digits>" matches. For "…vekrep1234-7" the pid is 1234, and the
        // file is removed only if that process is gone.
        if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix)
            continue;
        const std::string_view rest = name.substr(prefix.size());
        const size_t dash = rest.find('-');
        if (dash == std::string_view::npos || dash == 0 || dash + 1 == rest.size()
            || rest.find_first_not_of("0123456789-") != std::string_view::npos
            || rest.find('-', dash + 1) != std::string_view::npos)
            continue;
        pid_t pid = 0;
        // A pid too large for `pid_t` fails here and the file is kept.
        const auto [end, error] = std::from_chars(rest.data(), rest.data() + dash, pid);
        if (error != std::errc() || end != rest.data() + dash || !ProcessIsGone(pid))
            continue;
        (void)GetFileCalls().Unlink((folder / std::string(name)).c_str());
    }
    ::closedir(listing);
}

Result<FileReplacement> FileReplacement::Begin(const fs::path& target)
{
    // Shared by all threads; with the pid it makes each name unique within this machine's running
    // processes.
    static std::atomic<uint64_t> counter{0};
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    const std::string prefix = TemporaryPrefix(target);
    RemoveLeftovers(folder, prefix);
    const std::string pid = std::to_string(::getpid());
    for (int attempt = 0; attempt < kMaxNameTries; ++attempt) {
        // `CreateNew` never opens an existing file. A taken name costs one try, and after 64 the
        // call answers `FileExists`.
        fs::path temporary = folder / (prefix + pid + "-" + std::to_string(counter.fetch_add(1)));
        Result<File> file = File::OpenHost(temporary, FileAccess::ReadWrite, FileShare::None,
            FileDisposition::CreateNew);
        if (!file) {
            if (file.GetError() == Error::FileExists)
                continue; // a sibling has that name: never touch it
            return file.GetError();
        }
        FileReplacement replacement;
        replacement.m_file = std::move(file.Value());
        replacement.m_target = target;
        replacement.m_temporary = std::move(temporary);
        return replacement;
    }
    return Error::FileExists;
}

Result<FileReplacement> FileReplacement::BeginTerminal(std::wstring_view terminalPath)
{
    Result<fs::path> host = ToHostPath(terminalPath);
    if (!host)
        return host.GetError();
    return Begin(host.Value());
}

FileReplacement::FileReplacement(FileReplacement&& other) noexcept
    : m_file(std::move(other.m_file))
    , m_target(std::move(other.m_target))
    , m_temporary(std::exchange(other.m_temporary, fs::path()))
{
}

FileReplacement& FileReplacement::operator=(FileReplacement&& other) noexcept
{
    if (this != &other) {
        // This replacement's own temporary is unlinked before the other's is taken over.
        Discard();
        m_file = std::move(other.m_file);
        m_target = std::move(other.m_target);
        m_temporary = std::exchange(other.m_temporary, fs::path());
    }
    return *this;
}

FileReplacement::~FileReplacement()
{
    Discard();
}

void FileReplacement::Discard() noexcept
{
    m_file.Abort();
    // After a successful `Commit` the path is empty, so the destructor unlinks nothing.
    if (!m_temporary.empty())
        (void)GetFileCalls().Unlink(m_temporary.c_str());
    m_temporary.clear();
}

Status FileReplacement::Commit(const ReplaceOptions& options)
{
    if (m_temporary.empty())
        return Error::InvalidHandle;
    Status status;
    // If the caller already closed the file, durability is reached by syncing the temporary
    // through its path.
    if (m_file.IsOpen()) {
        if (options.Durable)
            status = m_file.Flush();
        if (status)
            status = m_file.Close();
    } else if (options.Durable) {
        status = SyncPath(m_temporary, 0);
    }
    auto rename = [&]() -> Status {
        const unsigned flags = options.KeepExisting ? kRenameNoReplace : 0u;
        const int renamed = GetFileCalls().Rename(m_temporary.c_str(), m_target.c_str(), flags);
        // `errno` is saved before `NoteFileChange` can alter it. With `KeepExisting`, an existing
        // target gives `FileExists`.
        const int error = errno;
        NoteFileChange();
        if (renamed != 0)
            return error == EEXIST ? Error::FileExists : ErrorFromErrno(error);
        return {};
    };
    if (status) {
        switch (options.Guard) {
        case ReplaceGuard::None: status = rename(); break;
        case ReplaceGuard::DeleteAccess: status = File::WithDeleteAccess(m_target, rename); break;
        case ReplaceGuard::ExclusiveAccess: status = File::WithExclusiveAccess(m_target, rename); break;
        }
    }
    if (!status) {
        // Any failure, before or during the rename, unlinks the temporary.
        Discard();
        return status;
    }
    m_temporary.clear();
    if (!options.Durable)
        return {};
    // The rename is in the folder: without this a power cut could bring back
    // the old file after the caller was told it was replaced. The target is
    // replaced already, so a folder that cannot be flushed fails nothing.
    const fs::path folder = m_target.parent_path().empty() ? fs::path(".") : m_target.parent_path();
    (void)SyncPath(folder, O_DIRECTORY);
    return {};
}

Status ReplaceFile(const fs::path& target, std::string_view content, const ReplaceOptions& options)
{
    Result<FileReplacement> replacement = FileReplacement::Begin(target);
    if (!replacement)
        return replacement.GetError();
    // `Write` takes a 32-bit size, so content is sent in 1 GiB pieces: 3 GiB takes three writes.
    // An early return destroys `replacement`, which discards its temporary.
    constexpr size_t kChunk = 1u << 30;
    for (size_t at = 0; at < content.size(); at += kChunk) {
        const size_t size = std::min(kChunk, content.size() - at);
        if (Status status = replacement->GetFile().Write(content.data() + at, static_cast<uint32_t>(size));
            !status)
            return status;
    }
    return replacement->Commit(options);
}

Status ReplaceTerminalFile(std::wstring_view terminalPath, std::string_view content,
    const ReplaceOptions& options)
{
    // Maps the terminal path to a host path before replacing.
    Result<fs::path> host = ToHostPath(terminalPath);
    if (!host)
        return host.GetError();
    return ReplaceFile(host.Value(), content, options);
}

} // namespace Platform
