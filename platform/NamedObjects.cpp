// Named events and mutexes shared between processes.
//
// Divisions: object file layout; names to file names; the guard lock and
// opening an object file; NamedEvent; NamedMutex.
//
// Files in GetRunFolder()/named:
//   ".guard"        flock'ed exclusively around every create, open and close,
//                   so that "does the object exist" and "take a handle" are one
//                   step for all processes.
//   "<name>.obj"    one object. Every open handle holds a shared flock on its
//                   own descriptor; an exclusive try-lock that succeeds means no
//                   handle is open anywhere (the object does not exist, whatever
//                   a crashed process left in the file).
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
    int Descriptor = -1;         // holds the shared flock while the handle lives
    SharedObject* Object = nullptr;

    // Unmaps and closes without the guard (the caller holds it).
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

// Holds the folder's guard lock for one create, open or close.
class GuardLock {
public:
    explicit GuardLock(const std::filesystem::path& folder)
    {
        m_descriptor = ::open((folder / ".guard").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_descriptor < 0)
            return;
        while (::flock(m_descriptor, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~GuardLock()
    {
        if (m_descriptor >= 0)
            ::close(m_descriptor); // releases the flock
    }
    GuardLock(const GuardLock&) = delete;
    GuardLock& operator=(const GuardLock&) = delete;
    [[nodiscard]] bool Held() const { return m_descriptor >= 0; }

private:
    int m_descriptor = -1;
};

// True when no handle anywhere holds the object file (the guard is held).
bool NobodyHolds(const std::filesystem::path& path)
{
    const int probe = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (probe < 0)
        return true;
    const bool free = ::flock(probe, LOCK_EX | LOCK_NB) == 0;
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

// Opens (and when fresh, initialises through initFresh) the object file of a
// name. Runs under the guard lock; the caller may finish a fresh object in
// onOpened while the guard is still held.
template <typename InitFresh, typename OnOpened>
Result<Opened> OpenObject(std::string_view name, ObjectKind kind, OpenMode mode,
                          InitFresh initFresh, OnOpened onOpened)
{
    if (Status valid = CheckName(name); !valid)
        return valid.GetError();
    std::error_code error;
    const std::filesystem::path folder = GetRunFolder() / "named";
    std::filesystem::create_directories(folder, error);
    GuardLock guard(folder);
    if (!guard.Held())
        return ErrorFromErrno(errno);

    auto file = std::make_shared<NamedObjectFile>();
    file->Folder = folder;
    file->Path = folder / FileNameOf(name);
    const bool exists = !NobodyHolds(file->Path);
    if (!exists && mode == OpenMode::OpenExisting)
        return Error::FileNotFound;

    // Failures undo the open here, under the guard this call already holds.
    auto fail = [&](Error failure) -> Result<Opened> {
        file->Release();
        if (NobodyHolds(file->Path)) {
            std::error_code ignored;
            std::filesystem::remove(file->Path, ignored);
        }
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
    } else {
        struct stat info {};
        if (::fstat(file->Descriptor, &info) != 0 ||
            info.st_size < static_cast<off_t>(sizeof(SharedObject)))
            return fail(Error::InvalidData);
    }
    void* mapped = ::mmap(nullptr, sizeof(SharedObject), PROT_READ | PROT_WRITE, MAP_SHARED,
                          file->Descriptor, 0);
    if (mapped == MAP_FAILED)
        return fail(ErrorFromErrno(errno));
    file->Object = static_cast<SharedObject*>(mapped);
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
    } else {
        if (object.Magic != kMagic || object.Version != kVersion)
            return fail(Error::InvalidData);
        const bool sameName = object.NameLength == name.size() &&
                              std::memcmp(object.Name, name.data(), name.size()) == 0;
        if (object.Kind != kind || !sameName)
            return fail(Error::InvalidHandle); // the name belongs to another object
    }
    if (::flock(file->Descriptor, LOCK_SH) != 0)
        return fail(ErrorFromErrno(errno));
    onOpened(object, exists);
    const bool foundByCreate = exists && mode == OpenMode::CreateOrOpen;
    SetLastError(foundByCreate ? static_cast<uint32_t>(Error::AlreadyExists) : 0);
    return Opened{std::move(file), exists};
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
        ::munmap(Object, sizeof(SharedObject));
    Object = nullptr;
    if (Descriptor >= 0)
        ::close(Descriptor); // drops this handle's shared flock
    Descriptor = -1;
}

NamedObjectFile::~NamedObjectFile()
{
    if (Descriptor < 0) {
        Release();
        return;
    }
    GuardLock guard(Folder);
    Release();
    // The last handle anywhere removes the file; a later Create starts afresh.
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
    Result<Opened> opened = OpenObject(
        name, ObjectKind::Event, OpenMode::CreateOrOpen,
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
    Result<Opened> opened = OpenObject(
        name, ObjectKind::Event, OpenMode::OpenExisting, [](SharedObject&) {},
        [](SharedObject&, bool) {});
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
    Result<Opened> opened = OpenObject(
        name, ObjectKind::Mutex, OpenMode::CreateOrOpen, [](SharedObject&) {},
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

} // namespace Platform
