/*
 * Tests the user notification store through the platform calls: a set takes the lowest free handle
 * starting at 1, a clear frees it, and a listing reads the store back in handle order. Inside a
 * block, ScopedFileCalls swaps in file calls that count fsyncs and renames, fail every write, or
 * write only half, so a test can watch or break the store's writes. The counters g_fsyncs and
 * g_renames are shared globals that the first test resets before it uses them. The tests cover
 * writers running at the same time, failed or cut writes, a size limit, a one-time move of
 * notifications out of the registry, and store files that do not read back.
 */
#include "platform/UserNotifications.h"

#include "platform/FileCalls.h"
#include "platform/Registry.h"
#include "platform/Text.h"
#include "platform/tests/TemporaryTerminalRoot.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using Platform::Error;
using Platform::Registry;
using Platform::RegistryRoot;
using Platform::RegistryType;
using Platform::RegistryValue;

// Registry key under LocalMachine that held notifications before the store; the registry test
// plants values here and checks that they are taken away.
constexpr wchar_t kLegacyKey[] = L"System\\Notifications";
// Path of the store file relative to the temporary root; the last test overwrites it directly with
// broken contents.
constexpr char kStore[] = ".vekrun/notifications.state";

// Builds a multi-text registry value from the given strings; the registry test writes its
// notifications in this form.
RegistryValue Texts(std::vector<std::wstring> texts)
{
    RegistryValue value;
    value.Type = RegistryType::MultiText;
    value.Texts = std::move(texts);
    return value;
}

// "handle event application" of every event notification, in handle order.
std::vector<std::string> Listed()
{
    std::vector<std::string> listed;
    auto notifications = Platform::GetUserNotifications();
    // EXPECT rather than ASSERT because the function returns a value; on failure it returns an
    // empty list, so the caller's comparison fails too.
    EXPECT_TRUE(notifications.Ok());
    if (!notifications)
        return listed;
    for (const Platform::UserNotification& notification : notifications.Value())
        listed.push_back(std::to_string(notification.Handle) + " " + std::to_string(notification.Event) + " "
            + Platform::WideToUtf8(notification.Application));
    return listed;
}

int g_fsyncs = 0;
int g_renames = 0;

// Counts the call, then forwards it to the system call so the store still behaves normally.
int CountFsync(int fd)
{
    ++g_fsyncs;
    return Platform::GetSystemFileCalls().Fsync(fd);
}

// Counts the call, then forwards it to the system rename unchanged.
int CountRename(const char* from, const char* to, unsigned flags)
{
    ++g_renames;
    return Platform::GetSystemFileCalls().Rename(from, to, flags);
}

// A write that stops half-way, as a writer killed in the middle leaves it.
int64_t HalfWriteAt(int fd, const void* buffer, size_t count, int64_t offset)
{
    // Writes only the first half, e.g. 10 of 20 bytes, and then reports EIO whatever happened,
    // leaving a truncated file; with a count of 0 or 1 nothing is written at all.
    if (count > 1 && Platform::GetSystemFileCalls().WriteAt(fd, buffer, count / 2, offset) < 0)
        return -1;
    errno = EIO;
    return -1;
}

// Fails every write with ENOSPC before touching the file.
int64_t FailingWriteAt(int, const void*, size_t, int64_t)
{
    errno = ENOSPC;
    return -1;
}

class UserNotificationsTest : public VekTest::TemporaryTerminalRoot {};

TEST_F(UserNotificationsTest, SettingAndClearingFlushAndRenameNothingAndLeaveTheRegistryAlone)
{
    // Only Fsync and Rename are replaced, so the test can count them while sets and clears go
    // through.
    Platform::FileCalls calls;
    calls.Fsync = &CountFsync;
    calls.Rename = &CountRename;
    g_fsyncs = 0;
    g_renames = 0;
    {
        Platform::ScopedFileCalls inject(calls);
        // Handles count up from 1, so these three sets get 1, 2 and 3.
        EXPECT_EQ(Platform::SetUserNotification(11, L"\\\\.\\Notifications\\NamedEvents\\A").Value(), 1u);
        EXPECT_EQ(Platform::SetUserNotification(9, L"b, with [the] = %signs%").Value(), 2u);
        EXPECT_EQ(Platform::SetUserNotification(11, L"c").Value(), 3u);
        EXPECT_TRUE(Platform::ClearUserNotification(1).Ok());
        // A second clear of handle 1 fails with FileNotFound, the same error as for a handle never
        // given out (99).
        EXPECT_EQ(Platform::ClearUserNotification(1).GetError(), Error::FileNotFound);
        EXPECT_EQ(Platform::ClearUserNotification(99).GetError(), Error::FileNotFound);
        EXPECT_EQ(Platform::SetUserNotification(11, L"d").Value(), 1u); // the first free handle
    }
    // No set or clear reached fsync or rename, and no registry file was created under the host
    // root.
    EXPECT_EQ(g_fsyncs, 0);
    EXPECT_EQ(g_renames, 0);
    EXPECT_FALSE(HostExists("Windows/registry.dat"));
    // The listing is in handle order, so the reused handle 1 ("d") comes first although it was set
    // last; the text with commas, brackets, equals and percent signs reads back unchanged.
    EXPECT_EQ(Listed(), (std::vector<std::string>{"1 11 d", "2 9 b, with [the] = %signs%", "3 11 c"}));
}

// Each change reads and replaces the store under its lock: writers at the
// same time lose none of each other's notifications and share no handle.
TEST_F(UserNotificationsTest, ConcurrentWritersKeepEveryNotification)
{
    // 4 threads of 10 sets each, 40 notifications in all.
    constexpr int kThreads = 4;
    constexpr int kEach = 10;
    std::vector<std::vector<uint32_t>> handles(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &handles] {
            for (int i = 0; i < kEach; ++i) {
                auto handle = Platform::SetUserNotification(11, L"w" + std::to_wstring(t));
                if (handle)
                    handles[t].push_back(handle.Value());
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    std::set<uint32_t> distinct;
    for (const std::vector<uint32_t>& some : handles) {
        // Every set in each thread returned a handle.
        EXPECT_EQ(some.size(), static_cast<size_t>(kEach));
        distinct.insert(some.begin(), some.end());
    }
    // 40 distinct handles means no two writers were given the same one; the listing of 40 means
    // none was lost.
    EXPECT_EQ(distinct.size(), static_cast<size_t>(kThreads * kEach));
    EXPECT_EQ(Listed().size(), static_cast<size_t>(kThreads * kEach));
}

// A change that fails, or stops half-way as a killed writer's does, leaves
// the notifications as the change before left them.
TEST_F(UserNotificationsTest, AFailedOrCutChangeLeavesTheOneBefore)
{
    // Runs the same steps twice: once with writes that fail outright and once with writes cut in
    // half.
    for (auto writeAt : {&FailingWriteAt, &HalfWriteAt}) {
        ASSERT_TRUE(Platform::SetUserNotification(11, L"kept").Ok());
        ASSERT_TRUE(Platform::SetUserNotification(9, L"also kept").Ok());
        Platform::FileCalls calls;
        calls.WriteAt = writeAt;
        {
            Platform::ScopedFileCalls inject(calls);
            EXPECT_FALSE(Platform::SetUserNotification(11, L"new").Ok());
            EXPECT_FALSE(Platform::ClearUserNotification(1).Ok());
        }
        EXPECT_EQ(Listed(), (std::vector<std::string>{"1 11 kept", "2 9 also kept"}));
        // Handles 1 and 2 are still taken, so the next set after the broken ones gets 3.
        EXPECT_EQ(Platform::SetUserNotification(11, L"after").Value(), 3u);
        EXPECT_EQ(Listed(), (std::vector<std::string>{"1 11 kept", "2 9 also kept", "3 11 after"}));
        // Clearing all three leaves the store empty, so the second pass again gets handles 1, 2
        // and 3.
        for (uint32_t handle : {1u, 2u, 3u})
            ASSERT_TRUE(Platform::ClearUserNotification(handle).Ok());
    }
}

TEST_F(UserNotificationsTest, AChangeTooBigForTheStoreIsRefusedAndChangesNothing)
{
    ASSERT_TRUE(Platform::SetUserNotification(11, L"kept").Ok());
    // 300 * 1024 wide characters are refused with DiskFull, and the store keeps only "kept".
    EXPECT_EQ(Platform::SetUserNotification(11, std::wstring(300 * 1024, L'x')).GetError(), Error::DiskFull);
    EXPECT_EQ(Listed(), (std::vector<std::string>{"1 11 kept"}));
    // 100 * 1024 characters are accepted and take handle 2.
    EXPECT_EQ(Platform::SetUserNotification(11, std::wstring(100 * 1024, L'y')).Value(), 2u);
    EXPECT_EQ(Listed().size(), 2u); // a copy longer than one read
}

TEST_F(UserNotificationsTest, NotificationsTheRegistryHeldAreMovedToTheStoreOnce)
{
    {
        // The registry writes happen in their own scope, before any notification call touches the
        // store.
        Registry registry;
        // Value names are 8-digit handles; an event notification's texts are the event number and
        // the application.
        ASSERT_TRUE(registry.SetValue(RegistryRoot::LocalMachine, kLegacyKey, L"00000001",
            Texts({L"11", L"\\\\.\\Notifications\\NamedEvents\\VEK WakeUpEvent"})).Ok());
        // A time notification: the word "time", a start in epoch milliseconds, and one more text.
        ASSERT_TRUE(registry.SetValue(RegistryRoot::LocalMachine, kLegacyKey, L"00000003",
            Texts({L"time", L"1700000000000", L"later"})).Ok());
        // "other" is not a handle name and "Software\\Vek" is another key, so neither should be
        // moved.
        ASSERT_TRUE(registry.SetValue(RegistryRoot::LocalMachine, kLegacyKey, L"other", Texts({L"x"})).Ok());
        ASSERT_TRUE(registry.SetValue(RegistryRoot::LocalMachine, L"Software\\Vek", L"kept", Texts({L"y"})).Ok());
    }
    // This first listing triggers the move; only the event notification is listed, and the time
    // notification shows up through GetTimeNotifications.
    EXPECT_EQ(Listed(), (std::vector<std::string>{"1 11 \\\\.\\Notifications\\NamedEvents\\VEK WakeUpEvent"}));
    auto times = Platform::GetTimeNotifications();
    ASSERT_TRUE(times.Ok());
    ASSERT_EQ(times.Value().size(), 1u);
    EXPECT_EQ(times.Value()[0].Handle, 3u);
    EXPECT_EQ(times.Value()[0].StartEpochMs, 1700000000000);
    EXPECT_EQ(Platform::SetUserNotification(9, L"new").Value(), 2u); // 1 and 3 are taken

    Registry registry;
    // Moved values are deleted from the registry.
    EXPECT_EQ(registry.GetValue(RegistryRoot::LocalMachine, kLegacyKey, L"00000001").GetError(), Error::FileNotFound);
    EXPECT_EQ(registry.GetValue(RegistryRoot::LocalMachine, kLegacyKey, L"00000003").GetError(), Error::FileNotFound);
    EXPECT_TRUE(registry.GetValue(RegistryRoot::LocalMachine, kLegacyKey, L"other").Ok()); // no notification
    EXPECT_TRUE(registry.GetValue(RegistryRoot::LocalMachine, L"Software\\Vek", L"kept").Ok());

    // Once moved, the registry is not looked at again.
    ASSERT_TRUE(registry.SetValue(RegistryRoot::LocalMachine, kLegacyKey, L"00000005", Texts({L"11", L"late"})).Ok());
    // Handle 5 written after the move is never picked up: clearing 1 leaves only the notification
    // set in this test.
    EXPECT_TRUE(Platform::ClearUserNotification(1).Ok());
    EXPECT_EQ(Listed(), (std::vector<std::string>{"2 9 new"}));
}

TEST_F(UserNotificationsTest, AStoreThatDoesNotReadBackCountsAsEmpty)
{
    // Header and body from which the last two cases are built; every case breaks one part, so the
    // whole store must be treated as empty.
    const std::string header = "VEK notifications 2 00000000000000000001 0000000021 ";
    const std::string body = "00000001=multi:11,ab\n";
    const std::string cases[] = {
        "garbage\n",
        std::string("\0\0\0\0", 4),
        "VEK notifications 1\n00000001=multi:11,ab\n", // another version
        header + "0000000000000000\n" + body,           // a check that does not match
        header + "0000000000000000\n" + body.substr(0, 10),
    };
    for (const std::string& content : cases) {
        // MakeFile overwrites the store directly, outside the platform calls.
        MakeFile(kStore, content);
        EXPECT_EQ(Listed(), std::vector<std::string>()) << content.substr(0, 40);
        // After an unreadable store, the next set starts over at handle 1.
        EXPECT_EQ(Platform::SetUserNotification(11, L"a").Value(), 1u);
        EXPECT_EQ(Listed(), (std::vector<std::string>{"1 11 a"}));
    }
}

} // namespace
