#include "platform/File.h"

#include "platform/FileCalls.h"
#include "platform/TerminalPath.h"
#include "platform/TerminalRoot.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <string>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

namespace Platform {

namespace {

std::atomic<uint64_t> g_fileChanges{0};

// The terminal's shared count: 8 bytes of "<run folder>/filechanges", mapped
// once per terminal root (a mapping of an earlier root stays: a thread may
// still read it). The run folder is never made for it: a root without one
// (made by the named objects of the runtime and the agent when they start)
// has no shared count. A later call looks again once kSharedRetryMs have
// passed since the last failed open (not at every call: a root that never
// gets a run folder would pay a failed open for every file operation), so
// that a writer counts its changes soon after a reader can rely on them.
using SharedCount = std::atomic<uint64_t>;
static_assert(SharedCount::is_always_lock_free, "the shared count is a lock-free word in shared memory");

std::mutex g_sharedLock;
std::atomic<uint64_t> g_sharedGeneration{UINT64_MAX}; // the root generation g_sharedCount belongs to
std::atomic<SharedCount*> g_sharedCount{nullptr};     // none: the root has no run folder (yet)
constexpr int64_t kSharedRetryMs = 100;
std::atomic<int64_t> g_sharedRetryAt{0}; // steady milliseconds before which a failed open is not tried again

int64_t SteadyMilliseconds()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch()).count();
}

SharedCount* MapSharedCount()
{
    // The folder as it really is (the root may lie below a link), then the
    // count's file itself never through a link.
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::canonical(GetTerminalRoot() / kRunFolderName, error);
    if (error)
        return nullptr;
    const std::filesystem::path path = folder / "filechanges";
    const int fd = GetFileCalls().OpenWithoutLinks(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return nullptr;
    struct stat info {};
    void* mapped = MAP_FAILED;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)
        && (info.st_size >= static_cast<off_t>(sizeof(SharedCount)) || ::ftruncate(fd, sizeof(SharedCount)) == 0))
        mapped = ::mmap(nullptr, sizeof(SharedCount), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    return mapped == MAP_FAILED ? nullptr : static_cast<SharedCount*>(mapped);
}

SharedCount* GetSharedCount()
{
    const uint64_t generation = GetTerminalRootGeneration();
    if (g_sharedGeneration.load(std::memory_order_acquire) == generation) {
        if (SharedCount* shared = g_sharedCount.load(std::memory_order_acquire))
            return shared;
        if (SteadyMilliseconds() < g_sharedRetryAt.load(std::memory_order_acquire))
            return nullptr; // looked a moment ago: no run folder
    }
    std::lock_guard guard(g_sharedLock);
    if (g_sharedGeneration.load(std::memory_order_acquire) != generation
        || g_sharedCount.load(std::memory_order_acquire) == nullptr) {
        SharedCount* mapped = MapSharedCount();
        g_sharedRetryAt.store(mapped != nullptr ? 0 : SteadyMilliseconds() + kSharedRetryMs, std::memory_order_release);
        g_sharedCount.store(mapped, std::memory_order_release);
        g_sharedGeneration.store(generation, std::memory_order_release);
    }
    return g_sharedCount.load(std::memory_order_acquire);
}

} // namespace

void NoteFileChange()
{
    g_fileChanges.fetch_add(1, std::memory_order_acq_rel);
    if (SharedCount* shared = GetSharedCount())
        shared->fetch_add(1, std::memory_order_acq_rel);
}

namespace {

// Notes a change when the step that makes it ends, failed or not: a reader
// that sees the count move after the change finds the changed bytes.
class ChangeNote {
public:
    ChangeNote() = default;
    ~ChangeNote() { NoteFileChange(); }
    ChangeNote(const ChangeNote&) = delete;
    ChangeNote& operator=(const ChangeNote&) = delete;
};

} // namespace

void NoteRunFolderMade()
{
    g_sharedRetryAt.store(0, std::memory_order_release);
}

FileChangeCounts GetFileChangeCounts()
{
    FileChangeCounts counts;
    counts.Process = g_fileChanges.load(std::memory_order_acquire);
    if (SharedCount* shared = GetSharedCount()) {
        counts.Terminal = shared->load(std::memory_order_acquire);
        counts.TerminalKnown = true;
    }
    return counts;
}

namespace {

using FileKey = std::pair<uint64_t, uint64_t>; // device, inode

struct OpenEntry {
    FileAccess Access;
    FileShare Share;
    int Fd; // open while the entry is in the table
};

// Every open File of the process, by the file it opened: the terminal's
// sharing rules are checked against it.
struct ShareTable {
    std::mutex Lock;
    uint64_t NextId = 1;                                      // guarded by Lock
    std::map<FileKey, std::map<uint64_t, OpenEntry>> Files;   // guarded by Lock
    std::map<uint64_t, FileKey> Keys;                         // guarded by Lock
};

ShareTable& Shares()
{
    static ShareTable table;
    return table;
}

bool Has(FileAccess access, FileAccess bit)
{
    return (static_cast<uint32_t>(access) & static_cast<uint32_t>(bit)) != 0;
}

bool Has(FileShare share, FileShare bit)
{
    return (static_cast<uint32_t>(share) & static_cast<uint32_t>(bit)) != 0;
}

// A second open conflicts when either side wants what the other refuses.
bool Conflicts(FileAccess access, FileShare share, const OpenEntry& open)
{
    if (Has(access, FileAccess::Read) && !Has(open.Share, FileShare::Read))
        return true;
    if (Has(access, FileAccess::Write) && !Has(open.Share, FileShare::Write))
        return true;
    if (Has(open.Access, FileAccess::Read) && !Has(share, FileShare::Read))
        return true;
    return Has(open.Access, FileAccess::Write) && !Has(share, FileShare::Write);
}

bool KeyOf(const std::filesystem::path& hostPath, FileKey& key)
{
    struct stat info {};
    if (::stat(hostPath.c_str(), &info) != 0)
        return false;
    key = {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
    return true;
}

// Where an open file is now, renames since it was opened included.
std::string CurrentPath(int fd)
{
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    std::string target(PATH_MAX, '\0');
    const ssize_t length = ::readlink(link.c_str(), target.data(), target.size());
    target.resize(length > 0 ? static_cast<size_t>(length) : 0);
    return target;
}

// True when a file below the folder is open without delete sharing: the
// terminal did not rename a folder that held such a file.
bool FolderHoldsUnsharedOpen(const ShareTable& table, const std::filesystem::path& folder)
{
    std::error_code error;
    std::string prefix = std::filesystem::weakly_canonical(folder, error).string();
    if (error)
        return false;
    if (prefix.empty() || prefix.back() != '/')
        prefix += '/';
    for (const auto& [key, opens] : table.Files) {
        for (const auto& [id, open] : opens) {
            if (!Has(open.Share, FileShare::Delete) && CurrentPath(open.Fd).starts_with(prefix))
                return true;
        }
    }
    return false;
}

bool HasWriteBits(mode_t mode)
{
    return (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

bool ParentExists(const std::filesystem::path& hostPath)
{
    struct stat info {};
    return ::stat(hostPath.parent_path().c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

File::~File()
{
    Abort();
}

File::File(File&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1))
    , m_access(other.m_access)
    , m_shareId(std::exchange(other.m_shareId, 0))
    , m_hostPath(std::move(other.m_hostPath))
{
}

File& File::operator=(File&& other) noexcept
{
    if (this != &other) {
        Abort();
        m_fd = std::exchange(other.m_fd, -1);
        m_access = other.m_access;
        m_shareId = std::exchange(other.m_shareId, 0);
        m_hostPath = std::move(other.m_hostPath);
    }
    return *this;
}

Result<File> File::Open(std::wstring_view terminalPath, FileAccess access, FileShare share,
    FileDisposition disposition)
{
    Result<ResolvedHostPath> resolved = ResolveHostPath(terminalPath);
    if (!resolved)
        return resolved.GetError();
    return OpenPath(resolved->Target, resolved->Host, access, share, disposition, true);
}

Result<File> File::OpenHost(const std::filesystem::path& hostPath, FileAccess access,
    FileShare share, FileDisposition disposition)
{
    return OpenPath(hostPath, hostPath, access, share, disposition, false);
}

Result<File> File::OpenPath(const std::filesystem::path& openPath, const std::filesystem::path& hostPath,
    FileAccess access, FileShare share, FileDisposition disposition, bool linksRefused)
{
    const bool writing = Has(access, FileAccess::Write);
    if (disposition == FileDisposition::TruncateExisting && !writing)
        return Error::InvalidParameter;

    // A writer's open could create or truncate: a folder and a read-only file
    // are refused before it. A reader's open changes nothing that matters
    // here (a folder fails it, or the check after it), so it asks no stat first.
    if (writing) {
        struct stat before {};
        const bool existed = ::stat(openPath.c_str(), &before) == 0;
        if (existed && S_ISDIR(before.st_mode))
            return Error::AccessDenied;
        if (existed && !HasWriteBits(before.st_mode))
            return Error::AccessDenied; // read-only, whoever asks
    }

    int flags = O_CLOEXEC;
    flags |= access == FileAccess::ReadWrite ? O_RDWR : writing ? O_WRONLY : O_RDONLY;
    switch (disposition) {
    case FileDisposition::CreateNew: flags |= O_CREAT | O_EXCL; break;
    case FileDisposition::CreateAlways:
    case FileDisposition::OpenAlways: flags |= O_CREAT; break;
    case FileDisposition::OpenExisting:
    case FileDisposition::TruncateExisting: break;
    }
    // Truncation waits for the sharing check: emptying a file that another
    // open refuses to share would lose its data.
    const int fd = linksRefused ? GetFileCalls().OpenWithoutLinks(openPath.c_str(), flags, 0666)
                                : ::open(openPath.c_str(), flags, 0666);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT)
            return ParentExists(openPath) ? Error::FileNotFound : Error::PathNotFound;
        if (error == EEXIST)
            return Error::FileExists;
        if (error == EISDIR || error == ELOOP)
            return Error::AccessDenied; // ELOOP: a link where none may be
        return ErrorFromErrno(error);
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        ::close(fd);
        return Error::AccessDenied;
    }

    File file;
    file.m_fd = fd;
    file.m_access = access;
    file.m_hostPath = hostPath;
    {
        ShareTable& table = Shares();
        std::lock_guard guard(table.Lock);
        const FileKey key{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
        std::map<uint64_t, OpenEntry>& opens = table.Files[key];
        for (const auto& [id, open] : opens) {
            if (Conflicts(access, share, open)) {
                if (opens.empty())
                    table.Files.erase(key);
                ::close(std::exchange(file.m_fd, -1));
                return Error::SharingViolation;
            }
        }
        file.m_shareId = table.NextId++;
        opens.emplace(file.m_shareId, OpenEntry{access, share, fd});
        table.Keys.emplace(file.m_shareId, key);
    }
    if (disposition == FileDisposition::CreateAlways ||
        disposition == FileDisposition::TruncateExisting) {
        ChangeNote note;
        if (::ftruncate(fd, 0) != 0) {
            const Error error = ErrorFromErrno(errno);
            file.Abort();
            return error;
        }
    }
    return file;
}

Result<uint32_t> File::Read(void* buffer, uint32_t count)
{
    if (!IsOpen())
        return Error::InvalidHandle;
    if (!Has(m_access, FileAccess::Read))
        return Error::AccessDenied;
    auto* bytes = static_cast<unsigned char*>(buffer);
    uint32_t done = 0;
    // A short read is not the end of the file: ask again until 0 comes back.
    while (done < count) {
        const int64_t got = GetFileCalls().Read(m_fd, bytes + done, count - done);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return errno == EIO ? Error::ReadFault : ErrorFromErrno(errno);
        }
        if (got == 0)
            break;
        done += static_cast<uint32_t>(got);
    }
    return done;
}

Status File::Write(const void* buffer, uint32_t count)
{
    if (!IsOpen())
        return Error::InvalidHandle;
    if (!Has(m_access, FileAccess::Write))
        return Error::AccessDenied;
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    uint32_t done = 0;
    std::optional<ChangeNote> note;
    if (count > 0)
        note.emplace();
    while (done < count) {
        const int64_t put = GetFileCalls().Write(m_fd, bytes + done, count - done);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return errno == EIO ? Error::WriteFault : ErrorFromErrno(errno);
        }
        if (put == 0)
            return Error::DiskFull; // a regular file takes nothing more: no room
        done += static_cast<uint32_t>(put);
    }
    return {};
}

Result<uint32_t> File::ReadAt(uint64_t offset, void* buffer, uint32_t count)
{
    if (!IsOpen())
        return Error::InvalidHandle;
    if (!Has(m_access, FileAccess::Read))
        return Error::AccessDenied;
    if (offset > static_cast<uint64_t>(INT64_MAX) - count)
        return Error::InvalidParameter;
    auto* bytes = static_cast<unsigned char*>(buffer);
    uint32_t done = 0;
    while (done < count) {
        const int64_t got = GetFileCalls().ReadAt(m_fd, bytes + done, count - done, static_cast<int64_t>(offset + done));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return errno == EIO ? Error::ReadFault : ErrorFromErrno(errno);
        }
        if (got == 0)
            break;
        done += static_cast<uint32_t>(got);
    }
    return done;
}

Status File::WriteAt(uint64_t offset, const void* buffer, uint32_t count)
{
    if (!IsOpen())
        return Error::InvalidHandle;
    if (!Has(m_access, FileAccess::Write))
        return Error::AccessDenied;
    if (offset > static_cast<uint64_t>(INT64_MAX) - count)
        return Error::InvalidParameter;
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    uint32_t done = 0;
    std::optional<ChangeNote> note;
    if (count > 0)
        note.emplace();
    while (done < count) {
        const int64_t put = GetFileCalls().WriteAt(m_fd, bytes + done, count - done, static_cast<int64_t>(offset + done));
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return errno == EIO ? Error::WriteFault : ErrorFromErrno(errno);
        }
        if (put == 0)
            return Error::DiskFull;
        done += static_cast<uint32_t>(put);
    }
    return {};
}

Result<uint64_t> File::Seek(int64_t offset, SeekOrigin origin)
{
    if (!IsOpen())
        return Error::InvalidHandle;
    const int whence = origin == SeekOrigin::Begin ? SEEK_SET
        : origin == SeekOrigin::Current            ? SEEK_CUR
                                                   : SEEK_END;
    const int64_t position = GetFileCalls().Seek(m_fd, offset, whence);
    if (position < 0)
        return errno == EINVAL ? Error::InvalidParameter : ErrorFromErrno(errno);
    return static_cast<uint64_t>(position);
}

Result<uint64_t> File::GetLength() const
{
    if (!IsOpen())
        return Error::InvalidHandle;
    struct stat info {};
    if (GetFileCalls().Stat(m_fd, &info) != 0)
        return ErrorFromErrno(errno);
    return static_cast<uint64_t>(info.st_size);
}

Status File::SetLength(uint64_t length)
{
    if (!IsOpen())
        return Error::InvalidHandle;
    if (!Has(m_access, FileAccess::Write))
        return Error::AccessDenied;
    if (length > static_cast<uint64_t>(INT64_MAX))
        return Error::InvalidParameter;
    ChangeNote note;
    if (::ftruncate(m_fd, static_cast<off_t>(length)) != 0)
        return ErrorFromErrno(errno);
    return {};
}

Status File::Flush()
{
    if (!IsOpen())
        return Error::InvalidHandle;
    if (GetFileCalls().Fsync(m_fd) != 0)
        return errno == EIO ? Error::WriteFault : ErrorFromErrno(errno);
    return {};
}

Result<FileStatus> File::GetStatus() const
{
    if (!IsOpen())
        return Error::InvalidHandle;
    return StatDescriptor(m_fd, m_hostPath);
}

Status File::SetTimes(const FileTime* creation, const FileTime* lastAccess,
    const FileTime* lastWrite)
{
    if (!IsOpen())
        return Error::InvalidHandle;
    timespec times[2];
    ToHostTimes(lastAccess, lastWrite, times);
    ChangeNote note;
    if (::futimens(m_fd, times) != 0)
        return ErrorFromErrno(errno);
    return {};
}

Status File::Close()
{
    if (!IsOpen())
        return Error::InvalidHandle;
    const int fd = std::exchange(m_fd, -1);
    Abort(); // leaves the sharing table
    if (::close(fd) != 0 && errno != EINTR)
        return errno == EIO ? Error::WriteFault : ErrorFromErrno(errno);
    return {};
}

void File::Abort() noexcept
{
    if (m_shareId != 0) {
        ShareTable& table = Shares();
        std::lock_guard guard(table.Lock);
        auto key = table.Keys.find(m_shareId);
        if (key != table.Keys.end()) {
            auto file = table.Files.find(key->second);
            if (file != table.Files.end()) {
                file->second.erase(m_shareId);
                if (file->second.empty())
                    table.Files.erase(file);
            }
            table.Keys.erase(key);
        }
        m_shareId = 0;
    }
    if (m_fd >= 0)
        ::close(std::exchange(m_fd, -1));
}

namespace {

// Whether an open of the file (of a file below it, for a folder) does not
// share deletion. The share table's lock held.
bool DeletionRefused(const ShareTable& table, const std::filesystem::path& hostPath)
{
    struct stat info {};
    if (::stat(hostPath.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        return FolderHoldsUnsharedOpen(table, hostPath);
    FileKey key;
    if (KeyOf(hostPath, key)) {
        auto file = table.Files.find(key);
        if (file != table.Files.end()) {
            for (const auto& [id, open] : file->second) {
                if (!Has(open.Share, FileShare::Delete))
                    return true;
            }
        }
    }
    return false;
}

} // namespace

Status File::WithDeleteAccess(const std::filesystem::path& hostPath,
    const std::function<Status()>& action)
{
    ShareTable& table = Shares();
    std::lock_guard guard(table.Lock);
    if (DeletionRefused(table, hostPath))
        return Error::SharingViolation;
    return action();
}

Status File::WithDeleteAccess(const std::filesystem::path& first, const std::filesystem::path& second,
    const std::function<Status()>& action)
{
    ShareTable& table = Shares();
    std::lock_guard guard(table.Lock);
    if (DeletionRefused(table, first) || DeletionRefused(table, second))
        return Error::SharingViolation;
    return action();
}

Status File::WithExclusiveAccess(const std::filesystem::path& hostPath,
    const std::function<Status()>& action)
{
    ShareTable& table = Shares();
    std::lock_guard guard(table.Lock);
    FileKey key;
    if (KeyOf(hostPath, key) && table.Files.count(key) != 0)
        return Error::SharingViolation;
    return action();
}

} // namespace Platform
