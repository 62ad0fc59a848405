#include "platform/UserNotifications.h"

#include "platform/FileCalls.h"
#include "platform/NamedObjects.h"
#include "platform/Registry.h"
#include "platform/ReplaceFile.h"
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
constexpr char kStoreLockName[] = "notifications.lock";
constexpr char kStoreVersionLine[] = "VEK notifications 1";
constexpr size_t kMaxStoreBytes = 1u << 20;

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

// The store's text: the version line, then "<handle>=<value>" a line, the
// value as the registry file writes it, each line ended by LF. False for
// anything else.
bool ParseStore(std::string_view text, Notifications& notifications)
{
    size_t position = 0;
    bool first = true;
    while (position < text.size()) {
        const size_t end = text.find('\n', position);
        if (end == std::string_view::npos)
            return false; // cut off: every line ends
        const std::string_view line = text.substr(position, end - position);
        position = end + 1;
        if (first) {
            if (line != kStoreVersionLine)
                return false;
            first = false;
            continue;
        }
        const size_t equals = line.find('=');
        uint32_t handle = 0;
        RegistryValue value;
        if (equals == std::string_view::npos || !ParseHandle(Utf8ToWide(line.substr(0, equals)), handle)
            || !ParseRegistryValue(line.substr(equals + 1), value))
            return false;
        notifications[handle] = std::move(value);
    }
    return !first;
}

std::string FormatStore(const Notifications& notifications)
{
    std::string text = std::string(kStoreVersionLine) + "\n";
    for (const auto& [handle, value] : notifications)
        text += WideToUtf8(HandleName(handle)) + "=" + FormatRegistryValue(value) + "\n";
    return text;
}

// One call's hold on the store: its lock taken (shared to read, exclusive to
// change) and its notifications read. The first call on a terminal root
// finds no store and makes it, with what the registry held.
class Store {
public:
    enum class Use { Read, Change };

    explicit Store(Use use)
    {
        const fs::path folder = GetRunFolder();
        m_file = folder / kStoreName;
        m_lock = ::open((folder / kStoreLockName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (m_lock < 0) {
            m_error = ErrorFromErrno(errno);
            return;
        }
        if (Status status = Lock(use == Use::Read ? LOCK_SH : LOCK_EX); !status) {
            m_error = status.GetError();
            return;
        }
        Result<bool> found = Read();
        if (found && !found.Value() && use == Use::Read) {
            // Made under the exclusive lock, so that it is made once. The
            // lock is let go while it changes: the store is read again.
            if (Status status = Lock(LOCK_EX); !status) {
                m_error = status.GetError();
                return;
            }
            found = Read();
        }
        if (!found)
            m_error = found.GetError();
        else if (!found.Value())
            BringOverFromRegistry();
    }
    ~Store()
    {
        if (m_lock >= 0)
            ::close(m_lock); // releases the flock
    }
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    [[nodiscard]] Error GetError() const { return m_error; }
    [[nodiscard]] Notifications& Get() { return m_notifications; }

    // Replaced in one step, without a flush to the disk: see the header.
    [[nodiscard]] Status Save()
    {
        ReplaceOptions options;
        options.Durable = false;
        return ReplaceFile(m_file, FormatStore(m_notifications), options);
    }

private:
    Status Lock(int operation)
    {
        while (::flock(m_lock, operation) != 0) {
            if (errno != EINTR)
                return ErrorFromErrno(errno);
        }
        return {};
    }

    // False when there is no store yet. A store that does not read back is
    // taken as empty: only a power cut leaves one so, and after it no
    // notification means anything (no program holds its event).
    Result<bool> Read()
    {
        m_notifications.clear();
        const int fd = ::open(m_file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return errno == ENOENT ? Result<bool>(false) : Result<bool>(ErrorFromErrno(errno));
        std::string text;
        char buffer[4096];
        bool readable = true;
        for (;;) {
            const int64_t got = GetFileCalls().Read(fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                const Error error = ErrorFromErrno(errno);
                ::close(fd);
                return error;
            }
            if (got == 0)
                break;
            text.append(buffer, static_cast<size_t>(got));
            if (text.size() > kMaxStoreBytes) {
                readable = false;
                break;
            }
        }
        ::close(fd);
        if (!readable || !ParseStore(text, m_notifications))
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

    fs::path m_file;
    int m_lock = -1;
    Error m_error = Error::Success;
    Notifications m_notifications;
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
