#include "platform/UserNotifications.h"

#include "platform/FileCalls.h"
#include "platform/NamedObjects.h"
#include "platform/Registry.h"
#include "platform/TerminalPath.h"
#include "platform/TerminalRoot.h"
#include "platform/Text.h"
#include "platform/Timer.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cwchar>
#include <filesystem>
#include <string_view>
#include <map>
#include <memory>
#include <mutex>

namespace Platform {

namespace {

namespace fs = std::filesystem;

// Where the notifications were kept before they had a store of their own.
constexpr wchar_t kLegacyKey[] = L"System\\Notifications";
constexpr RegistryRoot kLegacyRoot = RegistryRoot::LocalMachine;

constexpr char kStoreName[] = "notifications.state";
// The store holds two copies, each in a slot of its own: a change writes the
// copy that is not the latest, in place, with a sequence number one higher
// and a check of its bytes; a read takes the latest copy that checks out. A
// writer killed in the middle of its write leaves a copy that does not check
// out, and the one before it stands. No temporary, no rename (on ext4 a
// rename over a file starts the new file's write-out: a quarter of a
// millisecond), no flush.
constexpr uint64_t kSlotBytes = 256u * 1024;
// "VEK notifications 2 <sequence> <body bytes> <check>\n", fixed widths.
constexpr char kHeaderFormat[] = "VEK notifications 2 %020llu %010llu %016llx\n";
constexpr size_t kHeaderBytes = 20 + 20 + 1 + 10 + 1 + 16 + 1;

std::wstring HandleName(uint32_t handle)
{
    wchar_t name[16];
    std::swprintf(name, std::size(name), L"%08X", handle);
    return name;
}

bool ParseHandle(const std::wstring& name, uint32_t& handle)
{
    if (name.size() != 8)
        return false;
    handle = 0;
    for (wchar_t c : name) {
        const int digit = c >= L'0' && c <= L'9' ? c - L'0' : c >= L'A' && c <= L'F' ? c - L'A' + 10 : -1;
        if (digit < 0)
            return false;
        handle = handle * 16 + static_cast<uint32_t>(digit);
    }
    return handle != 0;
}

bool ParseEvent(const std::wstring& text, uint32_t& event)
{
    if (text.empty() || text.size() > 9)
        return false;
    event = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9')
            return false;
        event = event * 10 + static_cast<uint32_t>(c - L'0');
    }
    return true;
}

constexpr wchar_t kTimeKind[] = L"time";

// The notifications by handle, each the multi-text value it was set with.
using Notifications = std::map<uint32_t, RegistryValue>;

// A copy's body: "<handle>=<value>" a line, the value as the registry file
// writes it, each line ended by LF. False for anything else.
bool ParseBody(std::string_view text, Notifications& notifications)
{
    size_t position = 0;
    while (position < text.size()) {
        const size_t end = text.find('\n', position);
        if (end == std::string_view::npos)
            return false;
        const std::string_view line = text.substr(position, end - position);
        position = end + 1;
        const size_t equals = line.find('=');
        uint32_t handle = 0;
        RegistryValue value;
        if (equals == std::string_view::npos || !ParseHandle(Utf8ToWide(line.substr(0, equals)), handle)
            || !ParseRegistryValue(line.substr(equals + 1), value))
            return false;
        notifications[handle] = std::move(value);
    }
    return true;
}

std::string FormatBody(const Notifications& notifications)
{
    std::string text;
    for (const auto& [handle, value] : notifications)
        text += WideToUtf8(HandleName(handle)) + "=" + FormatRegistryValue(value) + "\n";
    return text;
}

// FNV-1a of a copy's sequence, length and body: a copy cut short or mixed
// with the one it overwrote does not check out.
uint64_t CheckOf(uint64_t sequence, std::string_view body)
{
    uint64_t hash = 14695981039346656037ull;
    auto mix = [&hash](unsigned char byte) {
        hash ^= byte;
        hash *= 1099511628211ull;
    };
    for (uint64_t number : {sequence, static_cast<uint64_t>(body.size())}) {
        for (int shift = 0; shift < 64; shift += 8)
            mix(static_cast<unsigned char>(number >> shift));
    }
    for (char c : body)
        mix(static_cast<unsigned char>(c));
    return hash;
}

// A slot's header and body as they are written.
std::string FormatCopy(uint64_t sequence, const std::string& body)
{
    char header[kHeaderBytes + 1];
    std::snprintf(header, sizeof header, kHeaderFormat, static_cast<unsigned long long>(sequence),
        static_cast<unsigned long long>(body.size()), static_cast<unsigned long long>(CheckOf(sequence, body)));
    return std::string(header, kHeaderBytes) + body;
}

// A header's sequence, body length and check; false for a header that is
// none.
bool ParseHeader(std::string_view bytes, uint64_t& sequence, uint64_t& length, uint64_t& check)
{
    if (bytes.size() < kHeaderBytes)
        return false;
    const std::string header(bytes.substr(0, kHeaderBytes));
    unsigned long long fields[3] = {};
    char end = 0;
    if (std::sscanf(header.c_str(), "VEK notifications 2 %20llu %10llu %16llx%c", &fields[0], &fields[1],
            &fields[2], &end) != 4 || end != '\n')
        return false;
    sequence = fields[0];
    length = fields[1];
    check = fields[2];
    return length <= kSlotBytes - kHeaderBytes;
}

// One call's hold on the store: the file locked (flock: shared to read,
// exclusive to change) and its latest copy read. The first call on a
// terminal root finds the file new (empty) and fills it with what the
// registry held.
class Store {
public:
    enum class Use { Read, Change };

    explicit Store(Use use)
    {
        const fs::path file = GetRunFolder() / kStoreName;
        m_fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (m_fd < 0) {
            m_error = ErrorFromErrno(errno);
            return;
        }
        if (Status status = Lock(use == Use::Read ? LOCK_SH : LOCK_EX); !status) {
            m_error = status.GetError();
            return;
        }
        Result<bool> made = Read();
        if (made && !made.Value() && use == Use::Read) {
            // Filled under the exclusive lock, so that it is filled once. The
            // lock is let go while it changes: the file is read again.
            if (Status status = Lock(LOCK_EX); !status) {
                m_error = status.GetError();
                return;
            }
            made = Read();
        }
        if (!made)
            m_error = made.GetError();
        else if (!made.Value())
            BringOverFromRegistry();
    }
    ~Store()
    {
        if (m_fd >= 0)
            ::close(m_fd); // releases the flock
    }
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    [[nodiscard]] Error GetError() const { return m_error; }
    [[nodiscard]] Notifications& Get() { return m_notifications; }

    // Writes the notifications as the next copy, over the older one.
    [[nodiscard]] Status Save()
    {
        const std::string copy = FormatCopy(m_sequence + 1, FormatBody(m_notifications));
        if (copy.size() > kSlotBytes)
            return Error::DiskFull;
        const int slot = m_slot == 0 ? 1 : 0;
        int64_t offset = static_cast<int64_t>(static_cast<uint64_t>(slot) * kSlotBytes);
        for (size_t done = 0; done < copy.size();) {
            const int64_t wrote = GetFileCalls().WriteAt(m_fd, copy.data() + done, copy.size() - done, offset);
            if (wrote < 0 && errno == EINTR)
                continue;
            if (wrote <= 0)
                return wrote < 0 ? ErrorFromErrno(errno) : Status(Error::DiskFull);
            done += static_cast<size_t>(wrote);
            offset += wrote;
        }
        m_slot = slot;
        ++m_sequence;
        return {};
    }

private:
    Status Lock(int operation)
    {
        while (::flock(m_fd, operation) != 0) {
            if (errno != EINTR)
                return ErrorFromErrno(errno);
        }
        return {};
    }

    // The bytes of a slot up to the end of its copy (as its header says) or
    // of the file (fileSize); empty when it was never written.
    Result<std::string> ReadSlot(int slot, uint64_t fileSize)
    {
        const uint64_t start = static_cast<uint64_t>(slot) * kSlotBytes;
        if (fileSize <= start)
            return std::string();
        // A copy is small: one read brings the whole of it mostly.
        std::string bytes(static_cast<size_t>(std::min<uint64_t>(4096, fileSize - start)), '\0');
        size_t done = 0;
        size_t want = bytes.size();
        while (done < want) {
            const int64_t got = GetFileCalls().ReadAt(m_fd, bytes.data() + done, want - done,
                static_cast<int64_t>(start + done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return ErrorFromErrno(errno);
            if (got == 0)
                break;
            done += static_cast<size_t>(got);
            uint64_t sequence = 0, length = 0, check = 0;
            if (done == want && ParseHeader(std::string_view(bytes).substr(0, done), sequence, length, check)
                && kHeaderBytes + length > want && start + kHeaderBytes + length <= fileSize) {
                want = static_cast<size_t>(kHeaderBytes + length); // the rest of a long copy
                bytes.resize(want);
            }
        }
        bytes.resize(done);
        return bytes;
    }

    // False when the file is new (empty). A copy that does not check out is
    // passed over; when neither does, the store counts as empty: only a
    // power cut leaves it so, and after one no notification means anything
    // (no program holds its event).
    Result<bool> Read()
    {
        m_notifications.clear();
        m_slot = -1;
        m_sequence = 0;
        struct stat info {};
        if (::fstat(m_fd, &info) != 0)
            return ErrorFromErrno(errno);
        if (info.st_size == 0)
            return false;
        std::string latest;
        for (int slot = 0; slot < 2; ++slot) {
            Result<std::string> bytes = ReadSlot(slot, static_cast<uint64_t>(info.st_size));
            if (!bytes)
                return bytes.GetError();
            uint64_t sequence = 0, length = 0, check = 0;
            if (!ParseHeader(bytes.Value(), sequence, length, check) || bytes->size() < kHeaderBytes + length)
                continue;
            const std::string_view body = std::string_view(bytes.Value()).substr(kHeaderBytes, length);
            if (CheckOf(sequence, body) != check || (m_slot >= 0 && sequence <= m_sequence))
                continue;
            m_slot = slot;
            m_sequence = sequence;
            latest = std::string(body);
        }
        if (!ParseBody(latest, m_notifications))
            m_notifications.clear();
        return true;
    }

    // Terminal roots of earlier versions kept the notifications in the
    // registry: they move to the store when it is made, so they are seen and
    // cleared as before, and the registry is not read for them again. A root
    // without a registry file has none to move, and gets no registry file.
    void BringOverFromRegistry()
    {
        std::vector<std::wstring> moved;
        Result<fs::path> registryFile = ToHostPath(kRegistryFile);
        struct stat info {};
        if (registryFile && ::stat(registryFile->c_str(), &info) == 0) {
            Registry registry;
            if (auto names = registry.EnumerateValues(kLegacyRoot, kLegacyKey)) {
                for (const std::wstring& name : names.Value()) {
                    uint32_t handle = 0;
                    if (!ParseHandle(name, handle))
                        continue;
                    if (auto value = registry.GetValue(kLegacyRoot, kLegacyKey, name)) {
                        m_notifications[handle] = std::move(value.Value());
                        moved.push_back(name);
                    }
                }
            }
            // The store first: a crash between the two leaves them in both,
            // never in neither.
            if (!Save())
                return;
            for (const std::wstring& name : moved)
                (void)registry.DeleteValue(kLegacyRoot, kLegacyKey, name);
            return;
        }
        (void)Save();
    }

    int m_fd = -1;
    Error m_error = Error::Success;
    Notifications m_notifications;
    int m_slot = -1;         // of the copy read; -1: none
    uint64_t m_sequence = 0; // of the copy read
};

// The first handle no notification of either kind has.
uint32_t FreeHandle(const Notifications& notifications)
{
    uint32_t handle = 1;
    for (const auto& [taken, value] : notifications) {
        if (taken != handle)
            break;
        ++handle;
    }
    return handle;
}

Result<uint32_t> AddNotification(std::vector<std::wstring> texts)
{
    Store store(Store::Use::Change);
    if (store.GetError() != Error::Success)
        return store.GetError();
    const uint32_t handle = FreeHandle(store.Get());
    RegistryValue& value = store.Get()[handle];
    value.Type = RegistryType::MultiText;
    value.Texts = std::move(texts);
    if (Status status = store.Save(); !status)
        return status.GetError();
    return handle;
}

bool ParseTimeNotification(const RegistryValue& value, TimeNotification& notification)
{
    if (value.Type != RegistryType::MultiText || value.Texts.size() != 3 || value.Texts[0] != kTimeKind
        || value.Texts[1].empty() || value.Texts[1].size() > 20)
        return false;
    const std::string digits = WideToUtf8(value.Texts[1]);
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), notification.StartEpochMs);
    if (error != std::errc() || end != digits.data() + digits.size())
        return false;
    notification.Application = value.Texts[2];
    return true;
}

// Sets the named event an application text names; false when it names none
// or nobody holds the event open.
bool SetNamedEventOf(std::wstring_view application)
{
    const std::wstring_view prefix = kNamedEventsApplication;
    if (application.size() <= prefix.size() || CompareNoCase(application.substr(0, prefix.size()), prefix) != 0)
        return false;
    auto named = NamedEvent::Open(WideToUtf8(application.substr(prefix.size())));
    if (!named)
        return false;
    named.Value()->Set();
    return true;
}

// The timers of the time notifications this process set, by handle.
struct TimeWatch {
    std::mutex Lock;
    std::map<uint32_t, std::unique_ptr<Timer>> Timers; // guarded by Lock
};

TimeWatch& Watch()
{
    static TimeWatch* watch = new TimeWatch; // outlives every timer thread at exit
    return *watch;
}

// On the timer thread: the notification, when it is still registered, sets
// its event.
void FireTimeNotification(uint32_t handle)
{
    TimeNotification notification;
    {
        Store store(Store::Use::Read);
        const auto found = store.Get().find(handle);
        if (found == store.Get().end() || !ParseTimeNotification(found->second, notification))
            return;
    }
    (void)SetNamedEventOf(notification.Application);
}

} // namespace

Result<uint32_t> SetUserNotification(uint32_t event, std::wstring_view application)
{
    return AddNotification({ std::to_wstring(event), std::wstring(application) });
}

Result<uint32_t> SetTimeNotification(const LocalTime& start, std::wstring_view application)
{
    int64_t startEpochMs = 0;
    if (!LocalTimeToEpochMs(start, startEpochMs))
        return Error::InvalidParameter;
    auto handle = AddNotification({ kTimeKind, std::to_wstring(startEpochMs), std::wstring(application) });
    if (!handle)
        return handle;
    TimeWatch& watch = Watch();
    std::lock_guard lock(watch.Lock);
    // The delay is taken from the clock as it is now, after the store's
    // write: an advance of a manual clock before it is counted.
    const int64_t delayMs = std::clamp<int64_t>(startEpochMs - TerminalEpochMs(), 0, 0x7FFFFFFF);
    const uint32_t id = *handle;
    auto timer = Timer::Start(static_cast<uint32_t>(delayMs), Timer::Kind::OneShot, [id] { FireTimeNotification(id); });
    if (!timer) {
        (void)ClearUserNotification(id);
        return timer.GetError();
    }
    watch.Timers[id] = std::move(timer.Value());
    return handle;
}

Result<std::vector<TimeNotification>> GetTimeNotifications()
{
    Store store(Store::Use::Read);
    if (store.GetError() != Error::Success)
        return store.GetError();
    std::vector<TimeNotification> notifications;
    for (const auto& [handle, value] : store.Get()) {
        TimeNotification notification;
        notification.Handle = handle;
        if (ParseTimeNotification(value, notification))
            notifications.push_back(std::move(notification));
    }
    return notifications;
}

Result<std::vector<UserNotification>> GetUserNotifications()
{
    Store store(Store::Use::Read);
    if (store.GetError() != Error::Success)
        return store.GetError();
    std::vector<UserNotification> notifications;
    for (const auto& [handle, value] : store.Get()) {
        UserNotification notification;
        notification.Handle = handle;
        if (value.Type != RegistryType::MultiText || value.Texts.size() != 2
            || !ParseEvent(value.Texts[0], notification.Event))
            continue;
        notification.Application = value.Texts[1];
        notifications.push_back(std::move(notification));
    }
    return notifications;
}

Status ClearUserNotification(uint32_t handle)
{
    std::unique_ptr<Timer> timer;
    {
        TimeWatch& watch = Watch();
        std::lock_guard lock(watch.Lock);
        if (auto found = watch.Timers.find(handle); found != watch.Timers.end()) {
            timer = std::move(found->second);
            watch.Timers.erase(found);
        }
    }
    // Cancelled outside the lock: a firing callback is waited for.
    if (timer)
        timer->Cancel();
    Store store(Store::Use::Change);
    if (store.GetError() != Error::Success)
        return store.GetError();
    if (store.Get().erase(handle) == 0)
        return Error::FileNotFound;
    return store.Save();
}

size_t SignalNotificationEvent(uint32_t event)
{
    auto notifications = GetUserNotifications();
    if (!notifications)
        return 0;
    size_t count = 0;
    for (const UserNotification& notification : notifications.Value()) {
        if (notification.Event == event && SetNamedEventOf(notification.Application))
            ++count;
    }
    return count;
}

} // namespace Platform
