// Named events and mutexes shared between processes.
//
// Divisions: object file layout; names to file names; the guard lock, holds,
// the process's mappings and opening an object file; NamedEvent; NamedMutex.
//
// Files in GetRunFolder()/named:
//   ".guard"        flock'ed around every step that decides whether an object
//                   exists: exclusively to create an object file, to remove
//                   one, or to open past a leftover; shared to open an object
//                   that some handle holds. So "does the object exist" and
//                   "take a handle" are one step for all processes, and plain
//                   opens of many threads and processes run side by side.
//   "<name>.obj"    one object. Every open handle holds a read lock (an open
//                   file description lock) on its own descriptor; a probe for
//                   a conflicting write lock that finds none means no handle is
//                   open anywhere (the object does not exist, whatever a
//                   crashed process left in the file). The probe takes no lock
//                   itself, so probes never mistake each other for holders.
//
// Why a plain open may run under the shared guard: object files appear and
// disappear only under the exclusive guard, so an open that finds a held file
// under the shared guard takes its read lock before anyone can remove it.
// Closing takes no guard unless it may be the last handle: it drops its read
// lock first and probes after, so of closers racing each other the last to
// drop always sees no holder, and removes the file under the exclusive guard
// after probing once more (an open may have taken a hold in between).
//
// Object file layout (native byte order, native alignment; only processes of
// this build on this host read it):
//   Magic, Version           "VKNO", 1
//   Kind                     1 event, 2 mutex
//   ResetMode                events: 0 auto, 1 manual
//   Signaled                 events: 0 or 1 (atomic)
//   Sequence                 events: bumped on every Set and wake; the futex word
//   Mutex                    mutexes: a process-shared, robust, recursive mutex
//   NameLength, Name         the full name (file names of long names are hashed)
#include "platform/NamedObjects.h"

#include "platform/TerminalRoot.h"
#include "platform/Waiter.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

namespace Platform {

// ---------------------------------------------------------------------------
// Object file layout

namespace {

constexpr uint32_t kMagic = 0x4F4E4B56; // "VKNO"
constexpr uint32_t kVersion = 1;

enum class ObjectKind : uint32_t { Event = 1, Mutex = 2 };

struct SharedObject {
    uint32_t Magic;
    uint32_t Version;
    ObjectKind Kind;
    uint32_t ManualReset;
    std::atomic<uint32_t> Signaled;
    std::atomic<uint32_t> Sequence;
    pthread_mutex_t Mutex;
    uint32_t NameLength;
    char Name[kMaxObjectNameLength];
};

static_assert(std::atomic<uint32_t>::is_always_lock_free, "futex words must be plain words");
static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t));

} // namespace

struct NamedObjectFile {
    std::filesystem::path Folder;
    std::filesystem::path Path;
    int Descriptor = -1;            // holds the handle's hold while it lives
    SharedObject* Object = nullptr; // a mapping of the process's ObjectMappings

    // Lets go of the mapping and closes without the guard (the caller holds it).
    void Release();
    ~NamedObjectFile();
};

// ---------------------------------------------------------------------------
// Names to file names

namespace {

// Names up to this many bytes are spelled out in hex; longer ones keep a hex
// prefix and a hash, and the full name in the file tells them apart.
constexpr size_t kSpelledNameLength = 100;

std::string HexOf(std::string_view bytes)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char byte : bytes) {
        out.push_back(kDigits[byte >> 4]);
        out.push_back(kDigits[byte & 0x0F]);
    }
    return out;
}

std::string FileNameOf(std::string_view name)
{
    if (name.size() <= kSpelledNameLength)
        return "n" + HexOf(name) + ".obj";
    uint64_t hash = 14695981039346656037ull; // FNV-1a
    for (unsigned char byte : name) {
        hash ^= byte;
        hash *= 1099511628211ull;
    }
    std::string hashBytes(reinterpret_cast<const char*>(&hash), sizeof(hash));
    return "h" + HexOf(name.substr(0, 60)) + "-" + HexOf(hashBytes) + ".obj";
}

Status CheckName(std::string_view name)
{
    if (name.empty())
        return Error::InvalidName;
    if (name.size() > kMaxObjectNameLength)
        return Error::FilenameTooLong;
    return {};
}

// ---------------------------------------------------------------------------
// The guard lock and opening an object file

enum class GuardMode { Shared, Exclusive };

// The guard between the threads of this process, taken before the folder's
// guard file: it orders what one thread wrote into a mapped object before
// another thread reads it in a way the thread checkers see (they do not know
// the file lock), and costs nothing more in shared mode.
std::shared_mutex g_threadGuard;

// Holds the folder's guard lock for one create, open or removal.
class GuardLock {
public:
    GuardLock(const std::filesystem::path& folder, GuardMode mode) : m_mode(mode)
    {
        if (m_mode == GuardMode::Shared)
            g_threadGuard.lock_shared();
        else
            g_threadGuard.lock();
        m_descriptor = ::open((folder / ".guard").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_descriptor < 0)
            return;
        const int operation = m_mode == GuardMode::Shared ? LOCK_SH : LOCK_EX;
        while (::flock(m_descriptor, operation) != 0 && errno == EINTR) {
        }
    }
    ~GuardLock()
    {
        if (m_descriptor >= 0)
            ::close(m_descriptor); // releases the flock
        if (m_mode == GuardMode::Shared)
            g_threadGuard.unlock_shared();
        else
            g_threadGuard.unlock();
    }
    GuardLock(const GuardLock&) = delete;
    GuardLock& operator=(const GuardLock&) = delete;
    [[nodiscard]] bool Held() const { return m_descriptor >= 0; }

private:
    GuardMode m_mode;
    int m_descriptor = -1;
};

// A handle's hold on an object file: a read lock on the whole file, owned by
// the open file description, so it ends with the descriptor or the process.
bool TakeHold(int descriptor)
{
    struct flock hold {};
    hold.l_type = F_RDLCK;
    hold.l_whence = SEEK_SET;
    return ::fcntl(descriptor, F_OFD_SETLK, &hold) == 0;
}

void DropHold(int descriptor)
{
    struct flock hold {};
    hold.l_type = F_UNLCK;
    hold.l_whence = SEEK_SET;
    (void)::fcntl(descriptor, F_OFD_SETLK, &hold);
}

// True when a descriptor other than this one holds the file. A failed probe
// counts as held: nothing is then removed or started afresh on a guess.
bool OthersHold(int descriptor)
{
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    if (::fcntl(descriptor, F_OFD_GETLK, &probe) != 0)
        return true;
    return probe.l_type != F_UNLCK;
}

// True when no handle anywhere holds the object file (the guard is held).
bool NobodyHolds(const std::filesystem::path& path)
{
    const int probe = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (probe < 0)
        return true;
    const bool free = !OthersHold(probe);
    ::close(probe);
    return free;
}

// Processes that once held a mutex through a handle closed while still owning
// it keep the mapping: the kernel's robust-mutex list of the owner thread
// points into it until that thread ends.
std::mutex g_lingerLock;
std::vector<std::shared_ptr<NamedObjectFile>> g_lingering; // guarded by g_lingerLock

enum class OpenMode { CreateOrOpen, OpenExisting };

struct Opened {
    std::shared_ptr<NamedObjectFile> File;
    bool AlreadyExisted = false;
};

void InitMutex(pthread_mutex_t& mutex)
{
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
}

// The mappings of object files in this process, one per file, shared by the
// process's handles of it and kept a while after the last of them closes:
// unmapping makes the kernel flush the address translations of every thread
// of the process, which made each open-wait-close of an event cost about
// 0.1 ms and serialised the threads that did it. A kept mapping pins its
// file, so a file with the same device and inode numbers is the same file
// (a removed one is only dropped from the cache, never found again).
class ObjectMappings {
public:
    // A mapping of the open object file; a file shorter than an object is not one.
    Result<SharedObject*> Acquire(int descriptor)
    {
        struct stat info {};
        if (::fstat(descriptor, &info) != 0)
            return ErrorFromErrno(errno);
        if (info.st_size < static_cast<off_t>(sizeof(SharedObject)))
            return Error::InvalidData;
        std::lock_guard guard(m_lock);
        for (Entry& entry : m_entries) {
            if (entry.Device == info.st_dev && entry.Inode == info.st_ino) {
                ++entry.Users;
                entry.LastUse = ++m_uses;
                return entry.Object;
            }
        }
        void* mapped =
            ::mmap(nullptr, sizeof(SharedObject), PROT_READ | PROT_WRITE, MAP_SHARED, descriptor, 0);
        if (mapped == MAP_FAILED)
            return ErrorFromErrno(errno);
        auto* object = static_cast<SharedObject*>(mapped);
        m_entries.push_back(Entry{info.st_dev, info.st_ino, object, 1, ++m_uses});
        DropUnused();
        return object;
    }

    void Release(SharedObject* object)
    {
        std::lock_guard guard(m_lock);
        for (Entry& entry : m_entries) {
            if (entry.Object == object && entry.Users > 0) {
                --entry.Users;
                break;
            }
        }
        DropUnused();
    }

    // Never destroyed: handles kept for mutexes held at exit release late.
    static ObjectMappings& Get()
    {
        static auto* mappings = new ObjectMappings;
        return *mappings;
    }

private:
    // Mappings kept with no handle; past that the least recently used goes.
    static constexpr size_t kKeptUnused = 16;

    struct Entry {
        dev_t Device;
        ino_t Inode;
        SharedObject* Object;
        uint32_t Users;   // handles of this process using the mapping
        uint64_t LastUse; // m_uses when last acquired
    };

    void DropUnused()
    {
        for (;;) {
            size_t unused = 0;
            auto oldest = m_entries.end();
            for (auto entry = m_entries.begin(); entry != m_entries.end(); ++entry) {
                if (entry->Users > 0)
                    continue;
                ++unused;
                if (oldest == m_entries.end() || entry->LastUse < oldest->LastUse)
                    oldest = entry;
            }
            if (unused <= kKeptUnused)
                return;
            ::munmap(oldest->Object, sizeof(SharedObject));
            m_entries.erase(oldest);
        }
    }

    std::mutex m_lock;
    std::vector<Entry> m_entries; // guarded by m_lock
    uint64_t m_uses = 0;          // guarded by m_lock
};

// Maps an open object file.
Status MapObject(NamedObjectFile& file)
{
    Result<SharedObject*> mapped = ObjectMappings::Get().Acquire(file.Descriptor);
    if (!mapped)
        return mapped.GetError();
    file.Object = *mapped;
    return {};
}

// An existing object answers to this name and kind.
Status CheckObject(const SharedObject& object, std::string_view name, ObjectKind kind)
{
    if (object.Magic != kMagic || object.Version != kVersion)
        return Error::InvalidData;
    const bool sameName = object.NameLength == name.size() &&
                          std::memcmp(object.Name, name.data(), name.size()) == 0;
    if (object.Kind != kind || !sameName)
        return Error::InvalidHandle; // the name belongs to another object
    return {};
}

std::shared_ptr<NamedObjectFile> NewObjectFile(std::filesystem::path folder,
                                               std::string_view name)
{
    auto file = std::make_shared<NamedObjectFile>();
    file->Path = folder / FileNameOf(name);
    file->Folder = std::move(folder);
    return file;
}

// Opens the object file of a name that some handle holds, under the shared
// guard. Answers Error::FileNotFound when there is no object file (none can
// appear meanwhile), and std::nullopt when the file is there but nobody holds
// it: what a crashed process left, which only the exclusive guard may clear.
std::optional<Result<Opened>> OpenHeldObject(std::string_view name, ObjectKind kind)
{
    const std::filesystem::path folder = GetRunFolder() / "named";
    GuardLock guard(folder, GuardMode::Shared);
    if (!guard.Held())
        return Result<Opened>(errno == ENOENT ? Error::FileNotFound : ErrorFromErrno(errno));

    std::shared_ptr<NamedObjectFile> file = NewObjectFile(folder, name);
    file->Descriptor = ::open(file->Path.c_str(), O_RDWR | O_CLOEXEC);
    if (file->Descriptor < 0)
        return Result<Opened>(errno == ENOENT ? Error::FileNotFound : ErrorFromErrno(errno));
    if (!OthersHold(file->Descriptor)) {
        file->Release();
        return std::nullopt;
    }
    // Held elsewhere, so nothing here removes the file: a failure just lets go.
    Status mapped = MapObject(*file);
    if (mapped)
        mapped = CheckObject(*file->Object, name, kind);
    if (mapped && !TakeHold(file->Descriptor))
        mapped = ErrorFromErrno(errno);
    if (!mapped) {
        file->Release();
        return Result<Opened>(mapped.GetError());
    }
    return Result<Opened>(Opened{std::move(file), true});
}

// Opens (and when fresh, initialises through initFresh) the object file of a
// name. Runs under the exclusive guard; the caller may finish a fresh object
// in onOpened while the guard is still held.
template <typename InitFresh, typename OnOpened>
Result<Opened> OpenObject(std::string_view name, ObjectKind kind, OpenMode mode,
                          InitFresh initFresh, OnOpened onOpened)
{
    std::error_code error;
    const std::filesystem::path folder = GetRunFolder() / "named";
    std::filesystem::create_directories(folder, error);
    GuardLock guard(folder, GuardMode::Exclusive);
    if (!guard.Held())
        return ErrorFromErrno(errno);

    std::shared_ptr<NamedObjectFile> file = NewObjectFile(folder, name);
    auto removeIfUnheld = [&] {
        if (NobodyHolds(file->Path)) {
            std::error_code ignored;
            std::filesystem::remove(file->Path, ignored);
        }
    };
    const bool exists = !NobodyHolds(file->Path);
    if (!exists && mode == OpenMode::OpenExisting) {
        removeIfUnheld(); // what a crashed holder left
        return Error::FileNotFound;
    }

    // Failures undo the open here, under the guard this call already holds.
    auto fail = [&](Error failure) -> Result<Opened> {
        file->Release();
        removeIfUnheld();
        return failure;
    };
    file->Descriptor = ::open(file->Path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (file->Descriptor < 0)
        return fail(ErrorFromErrno(errno));
    if (!exists) {
        // Whatever a crashed process left in the file is dropped.
        if (::ftruncate(file->Descriptor, 0) != 0 ||
            ::ftruncate(file->Descriptor, sizeof(SharedObject)) != 0)
            return fail(ErrorFromErrno(errno));
    }
    if (Status mapped = MapObject(*file); !mapped)
        return fail(mapped.GetError());
    SharedObject& object = *file->Object;

    if (!exists) {
        object.Magic = kMagic;
        object.Version = kVersion;
        object.Kind = kind;
        object.ManualReset = 0;
        new (&object.Signaled) std::atomic<uint32_t>(0);
        new (&object.Sequence) std::atomic<uint32_t>(0);
        InitMutex(object.Mutex);
        object.NameLength = static_cast<uint32_t>(name.size());
        std::memcpy(object.Name, name.data(), name.size());
        initFresh(object);
    } else if (Status found = CheckObject(object, name, kind); !found) {
        return fail(found.GetError());
    }
    if (!TakeHold(file->Descriptor))
        return fail(ErrorFromErrno(errno));
    onOpened(object, exists);
    return Opened{std::move(file), exists};
}

// Opens an existing object: under the shared guard when some handle holds it,
// else under the exclusive one (which also clears a crashed holder's file).
Result<Opened> OpenExistingObject(std::string_view name, ObjectKind kind)
{
    if (Status valid = CheckName(name); !valid)
        return valid.GetError();
    std::optional<Result<Opened>> held = OpenHeldObject(name, kind);
    Result<Opened> opened = held ? std::move(*held)
                                 : OpenObject(
                                       name, kind, OpenMode::OpenExisting,
                                       [](SharedObject&) {}, [](SharedObject&, bool) {});
    if (opened)
        SetLastError(0);
    return opened;
}

// Creates the object of a name, or opens it when some handle holds it.
template <typename InitFresh, typename OnOpened>
Result<Opened> CreateObject(std::string_view name, ObjectKind kind, InitFresh initFresh,
                            OnOpened onOpened)
{
    if (Status valid = CheckName(name); !valid)
        return valid.GetError();
    Result<Opened> opened = OpenObject(name, kind, OpenMode::CreateOrOpen, initFresh, onOpened);
    if (opened)
        SetLastError(opened->AlreadyExisted ? static_cast<uint32_t>(Error::AlreadyExists) : 0);
    return opened;
}

long Futex(std::atomic<uint32_t>& word, int operation, uint32_t value, const timespec* timeout)
{
    return ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), operation, value, timeout,
                     nullptr, 0);
}

void WakeEveryWaiter(SharedObject& object)
{
    object.Sequence.fetch_add(1);
    Futex(object.Sequence, FUTEX_WAKE, INT_MAX, nullptr);
}

timespec RelativeTimespec(uint32_t ms)
{
    timespec out{};
    out.tv_sec = static_cast<time_t>(ms / 1000);
    out.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
    return out;
}

} // namespace

void NamedObjectFile::Release()
{
    if (Object)
        ObjectMappings::Get().Release(Object);
    Object = nullptr;
    if (Descriptor >= 0)
        ::close(Descriptor); // drops this handle's hold
    Descriptor = -1;
}

NamedObjectFile::~NamedObjectFile()
{
    if (Descriptor < 0 || !Object) {
        Release();
        return;
    }
    ObjectMappings::Get().Release(Object);
    Object = nullptr;
    // Drop the hold first, then look: of handles closing side by side, the
    // last to drop finds no holder.
    DropHold(Descriptor);
    const bool othersHold = OthersHold(Descriptor);
    Release();
    if (othersHold)
        return;
    // Perhaps the last handle anywhere: it removes the file, unless an open
    // took a hold meanwhile. A later Create starts afresh.
    GuardLock guard(Folder, GuardMode::Exclusive);
    if (guard.Held() && NobodyHolds(Path)) {
        std::error_code error;
        std::filesystem::remove(Path, error);
    }
}

// ---------------------------------------------------------------------------
// NamedEvent

NamedEvent::NamedEvent(std::shared_ptr<NamedObjectFile> file, bool alreadyExisted)
    : m_file(std::move(file)), m_alreadyExisted(alreadyExisted)
{
}

NamedEvent::~NamedEvent() = default;

Result<std::unique_ptr<NamedEvent>> NamedEvent::Create(std::string_view name, ResetMode mode,
                                                       bool initiallySet)
{
    Result<Opened> opened = CreateObject(
        name, ObjectKind::Event,
        [&](SharedObject& object) {
            object.ManualReset = mode == ResetMode::Manual ? 1 : 0;
            object.Signaled = initiallySet ? 1 : 0;
        },
        [](SharedObject&, bool) {});
    if (!opened)
        return opened.GetError();
    return std::unique_ptr<NamedEvent>(new NamedEvent(opened->File, opened->AlreadyExisted));
}

Result<std::unique_ptr<NamedEvent>> NamedEvent::Open(std::string_view name)
{
    Result<Opened> opened = OpenExistingObject(name, ObjectKind::Event);
    if (!opened)
        return opened.GetError();
    return std::unique_ptr<NamedEvent>(new NamedEvent(opened->File, true));
}

void NamedEvent::Set()
{
    SharedObject& object = *m_file->Object;
    object.Signaled = 1;
    WakeEveryWaiter(object);
}

void NamedEvent::Reset()
{
    m_file->Object->Signaled = 0;
}

WaitResult NamedEvent::Wait(uint32_t timeoutMs, const CancelToken* cancel)
{
    SharedObject& object = *m_file->Object;
    // A cancel or a manual-clock advance wakes this process's waiters through
    // the shared futex word; waiters elsewhere wake too, look, and sleep again.
    std::shared_ptr<NamedObjectFile> file = m_file;
    Waiter waiter(timeoutMs, cancel, [file] { WakeEveryWaiter(*file->Object); });
    for (;;) {
        const uint32_t sequence = object.Sequence.load();
        if (waiter.IsCancelled())
            return WaitResult::Cancelled;
        if (object.ManualReset) {
            if (object.Signaled.load() == 1)
                return WaitResult::Signaled;
        } else {
            uint32_t expected = 1;
            if (object.Signaled.compare_exchange_strong(expected, 0))
                return WaitResult::Signaled;
        }
        if (waiter.IsExpired())
            return WaitResult::Timeout;
        const uint32_t sliceMs = waiter.BlockSliceMs();
        if (sliceMs == kInfinite) {
            Futex(object.Sequence, FUTEX_WAIT, sequence, nullptr);
        } else {
            const timespec slice = RelativeTimespec(sliceMs);
            Futex(object.Sequence, FUTEX_WAIT, sequence, &slice);
        }
    }
}

// ---------------------------------------------------------------------------
// NamedMutex

namespace {

// Longest real-time step of a mutex wait between looks at the cancel token and
// the one clock (a pthread mutex cannot be woken by either).
constexpr uint32_t kMutexSliceMs = 20;

} // namespace

NamedMutex::NamedMutex(std::shared_ptr<NamedObjectFile> file, bool alreadyExisted)
    : m_file(std::move(file)), m_alreadyExisted(alreadyExisted)
{
}

NamedMutex::~NamedMutex()
{
    if (m_heldLevels.load() > 0) {
        std::lock_guard guard(g_lingerLock);
        g_lingering.push_back(std::move(m_file));
    }
}

Result<std::unique_ptr<NamedMutex>> NamedMutex::Create(std::string_view name, bool initiallyOwned)
{
    bool owned = false;
    Result<Opened> opened = CreateObject(
        name, ObjectKind::Mutex, [](SharedObject&) {},
        [&](SharedObject& object, bool existed) {
            // Taken under the guard, so no other process gets it first.
            if (!existed && initiallyOwned)
                owned = pthread_mutex_lock(&object.Mutex) == 0;
        });
    if (!opened)
        return opened.GetError();
    std::unique_ptr<NamedMutex> mutex(new NamedMutex(opened->File, opened->AlreadyExisted));
    if (owned)
        mutex->m_heldLevels = 1;
    return mutex;
}

WaitResult NamedMutex::Lock(uint32_t timeoutMs, const CancelToken* cancel)
{
    pthread_mutex_t& mutex = m_file->Object->Mutex;
    Waiter waiter(timeoutMs, cancel);
    for (;;) {
        if (waiter.IsCancelled())
            return WaitResult::Cancelled;
        int status = pthread_mutex_trylock(&mutex);
        if (status == EBUSY && !waiter.IsExpired()) {
            uint32_t sliceMs = waiter.BlockSliceMs();
            if (sliceMs > kMutexSliceMs)
                sliceMs = kMutexSliceMs;
            // One slice on the wall clock: a jump of it only stretches or
            // shortens this slice, the time-out itself is on the one clock.
            timespec deadline{};
            clock_gettime(CLOCK_REALTIME, &deadline);
            deadline.tv_sec += sliceMs / 1000;
            deadline.tv_nsec += static_cast<long>(sliceMs % 1000) * 1000000L;
            if (deadline.tv_nsec >= 1000000000L) {
                deadline.tv_nsec -= 1000000000L;
                ++deadline.tv_sec;
            }
            status = pthread_mutex_timedlock(&mutex, &deadline);
        }
        if (status == 0) {
            ++m_heldLevels;
            return WaitResult::Signaled;
        }
        if (status == EOWNERDEAD) {
            pthread_mutex_consistent(&mutex);
            ++m_heldLevels;
            return WaitResult::Abandoned;
        }
        if (status == EBUSY || status == ETIMEDOUT) {
            if (waiter.IsExpired())
                return WaitResult::Timeout;
            continue;
        }
        return WaitResult::Timeout; // EAGAIN (recursion limit) or ENOTRECOVERABLE: not had
    }
}

void NamedMutex::Unlock()
{
    if (pthread_mutex_unlock(&m_file->Object->Mutex) == 0 && m_heldLevels.load() > 0)
        --m_heldLevels;
}

bool NamedObjectExists(std::string_view name)
{
    if (!CheckName(name))
        return false;
    // Under the shared guard a creation cannot be half done, and nothing is
    // created or held here: a process that starts meanwhile finds its object
    // as fresh as it would without this look.
    const std::filesystem::path folder = GetRunFolder() / "named";
    GuardLock guard(folder, GuardMode::Shared);
    if (!guard.Held())
        return false; // no folder: no object has ever been made
    return !NobodyHolds(folder / FileNameOf(name));
}

} // namespace Platform
