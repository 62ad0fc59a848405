/*
 * Tests named events and mutexes, whose objects show up as .obj files in .vekrun/named under a
 * terminal root that each test makes fresh in /tmp. Cases that need a second process start this
 * same executable again through /proc/self/exe with role variables set. The g_childRan initializer
 * sees those variables and runs RunChildRole before main, so a child never reaches the tests.
 * Child wraps that spawn with two pipes: one into the child's standard input, which a hold-mutex
 * child reads until it closes, and one from its standard output, which carries the "ready" lines
 * that order the two processes. Thread tests count faults in atomics and assert them once on the
 * main thread.
 */
#include "platform/Clock.h"
#include "platform/NamedObjects.h"
#include "platform/TerminalRoot.h"
#include "platform/Thread.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <barrier>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

// The process environment; Child copies it into the spawned child's environment after dropping
// every VEK_ variable.
extern char** environ;

namespace {

using Platform::NamedEvent;
using Platform::NamedMutex;
using Platform::ResetMode;
using Platform::WaitResult;

// ---------------------------------------------------------------------------
// The second process: this test program started again with VEK_NAMED_CHILD
// set runs one role before main and exits with its result.
//   hold-mutex NAME   creates NAME owned, reports "ready", holds it until
//                     its standard input closes (or it is killed)
//   set-event NAME    opens NAME and sets it
//   wait-event NAME   opens NAME, reports "ready", waits up to 20 s for it
int RunChildRole(const std::string& role, const std::string& name)
{
    if (role == "hold-mutex") {
        // The mutex is created owned, so the parent can see it held. The printed flag is 1 when
        // the create found an existing object, which lets the parent check that this child made
        // it.
        auto mutex = NamedMutex::Create(name, true);
        if (!mutex)
            return 2;
        std::printf("ready %d\n", (*mutex)->AlreadyExisted() ? 1 : 0);
        std::fflush(stdout);
        // What is read is thrown away: the loop only blocks until the parent closes the pipe (read
        // returns 0) or read fails, and then the mutex is released before a normal exit.
        char buffer[16];
        while (::read(0, buffer, sizeof(buffer)) > 0) {
        }
        (*mutex)->Unlock();
        return 0;
    }
    if (role == "set-event") {
        auto event = NamedEvent::Open(name);
        if (!event)
            return 2;
        (*event)->Set();
        return 0;
    }
    if (role == "wait-event") {
        auto event = NamedEvent::Open(name);
        if (!event)
            return 2;
        std::printf("ready\n");
        std::fflush(stdout);
        // The exit code is 0 only when the wait returns Signaled within 20000 ms. A timeout or any
        // other result gives 1, a failed open 2 and an unknown role 3.
        return (*event)->Wait(20000) == WaitResult::Signaled ? 0 : 1;
    }
    return 3;
}

// Runs during static initialization, before the test runner's main. With both variables present
// the process runs the role and leaves through _Exit, which skips static destructors and atexit
// handlers. Otherwise the flag is false and the tests run as usual.
const bool g_childRan = [] {
    const char* role = std::getenv("VEK_NAMED_CHILD");
    const char* name = std::getenv("VEK_NAMED_CHILD_OBJECT");
    if (role && name)
        std::_Exit(RunChildRole(role, name));
    return false;
}();

// A running second process with a pipe to its standard input and output.
class Child {
public:
    // If either pipe cannot be made, the constructor returns early with m_pid -1 and no stream, so
    // Started() is false.
    Child(const std::string& role, const std::string& name)
    {
        int toChild[2];
        int fromChild[2];
        if (::pipe(toChild) != 0 || ::pipe(fromChild) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child reads the parent's toChild pipe as its standard input and writes fromChild as
        // its standard output. Its copies of the parent's ends are closed; if toChild[1] stayed
        // open in the child, its own read loop would never see end of file.
        posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
        posix_spawn_file_actions_addclose(&actions, toChild[1]);
        posix_spawn_file_actions_addclose(&actions, fromChild[0]);
        std::string roleVar = "VEK_NAMED_CHILD=" + role;
        std::string nameVar = "VEK_NAMED_CHILD_OBJECT=" + name;
        // The test's terminal root is passed on as VEK_ROOT. Inherited VEK_ variables are skipped
        // below, so these three are the only VEK_ settings the child sees.
        std::string rootVar = "VEK_ROOT=" + Platform::GetTerminalRoot().string();
        std::vector<char*> environment{roleVar.data(), nameVar.data(), rootVar.data()};
        for (char** variable = environ; *variable; ++variable) {
            if (std::strncmp(*variable, "VEK_", 4) != 0)
                environment.push_back(*variable);
        }
        // posix_spawn needs the environment array to end with a null pointer.
        environment.push_back(nullptr);
        // A writable array, because argv takes char* rather than const char*.
        char program[] = "/proc/self/exe";
        char* argv[] = {program, nullptr};
        // On a spawn failure, m_pid -1 marks the child as not started. The parent closes its
        // copies of the child's pipe ends either way, so once the child exits, fgets on m_output
        // sees end of file instead of blocking.
        if (posix_spawn(&m_pid, "/proc/self/exe", &actions, nullptr, argv, environment.data()) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(toChild[0]);
        ::close(fromChild[1]);
        m_input = toChild[1];
        m_output = ::fdopen(fromChild[0], "r");
    }
    // Closes the input first, which ends a hold-mutex child's read loop. It still kills and reaps
    // any child not yet waited for, so none is left running or as a zombie. Wait and Kill set
    // m_pid to -1, so an already reaped pid is not signalled again.
    ~Child()
    {
        CloseInput();
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_output)
            std::fclose(m_output);
    }

    [[nodiscard]] bool Started() const { return m_pid > 0 && m_output; }
    // The child's next line (blocks until it writes one or ends).
    std::string ReadLine()
    {
        // Reads at most 63 characters, so a longer line comes back in pieces. End of file or an
        // error gives an empty string, which never equals an expected "ready" line.
        char line[64] = {};
        if (!m_output || !std::fgets(line, sizeof(line), m_output))
            return {};
        std::string text(line);
        while (!text.empty() && text.back() == '\n')
            text.pop_back();
        return text;
    }
    void CloseInput()
    {
        if (m_input >= 0)
            ::close(m_input);
        m_input = -1;
    }
    // Exit status, or -1 when killed by a signal.
    int Wait()
    {
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // SIGKILL gives the child no chance to unlock or close its handles, so the tests use it to
    // stand for a crashed holder.
    void Kill()
    {
        ::kill(m_pid, SIGKILL);
        Wait();
    }

private:
    pid_t m_pid = -1;
    int m_input = -1;
    FILE* m_output = nullptr;
};

// Each test gets a terminal root of its own, so named objects of tests that
// ctest runs side by side never meet.
class NamedObjects : public ::testing::Test {
protected:
    // mkdtemp creates the directory and writes its unique name back into pattern, so m_root gets
    // the final path. SetTerminalRoot then points every named object of this test there.
    void SetUp() override
    {
        char pattern[] = "/tmp/vek-named-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_root = pattern;
        Platform::SetTerminalRoot(m_root);
    }
    void TearDown() override
    {
        // Restores the real clock, since one test switches to a manual one. Errors from removing
        // the folder are collected in error and ignored.
        Platform::UseRealClock();
        std::error_code error;
        std::filesystem::remove_all(m_root, error);
    }

    // If the named folder does not exist, the iterator reports that through error and the count
    // stays 0.
    [[nodiscard]] size_t ObjectFileCount() const
    {
        size_t count = 0;
        std::error_code error;
        for (const auto& entry :
             std::filesystem::directory_iterator(m_root / ".vekrun" / "named", error)) {
            if (entry.path().extension() == ".obj")
                ++count;
        }
        return count;
    }

    std::filesystem::path m_root;
};

// A failed create is recorded as a nonfatal failure that shows the error code, and null is
// returned.
std::unique_ptr<NamedEvent> MustCreateEvent(std::string_view name, ResetMode mode, bool set)
{
    auto created = NamedEvent::Create(name, mode, set);
    EXPECT_TRUE(created.Ok()) << static_cast<int>(created.GetError());
    return created.Ok() ? std::move(created.Value()) : nullptr;
}

TEST_F(NamedObjects, ASecondCreateFindsTheObjectAndSaysSo)
{
    auto first = MustCreateEvent("VekAgent", ResetMode::Manual, false);
    EXPECT_FALSE(first->AlreadyExisted());
    EXPECT_EQ(Platform::GetLastError(), 0u);

    // The create finds the existing manual, unset event and returns it as it is, so Wait(0) times
    // out even though this call asked for a set event.
    auto second = MustCreateEvent("VekAgent", ResetMode::Auto, true); // mode and state ignored
    EXPECT_TRUE(second->AlreadyExisted());
    // GetLastError is expected to be 0 after a create that made the object and 183 after one that
    // found it, for mutexes as well as events.
    EXPECT_EQ(Platform::GetLastError(), 183u);
    EXPECT_EQ(second->Wait(0), WaitResult::Timeout);

    auto mutex = NamedMutex::Create("VEK_RUNTIME_UNIQUE_MTX", false);
    ASSERT_TRUE(mutex.Ok());
    EXPECT_FALSE((*mutex)->AlreadyExisted());
    auto again = NamedMutex::Create("VEK_RUNTIME_UNIQUE_MTX", true);
    ASSERT_TRUE(again.Ok());
    EXPECT_TRUE((*again)->AlreadyExisted());
    EXPECT_EQ(Platform::GetLastError(), 183u);
}

// Looking for an object neither makes it nor keeps it: the next Create is
// the first.
TEST_F(NamedObjects, LookingForAnObjectNeitherMakesNorHoldsIt)
{
    EXPECT_FALSE(Platform::NamedObjectExists("VEK_RUNTIME_UNIQUE_MTX"));
    // An empty name is simply reported as absent.
    EXPECT_FALSE(Platform::NamedObjectExists(""));
    {
        auto held = NamedMutex::Create("VEK_RUNTIME_UNIQUE_MTX", false);
        ASSERT_TRUE(held.Ok());
        EXPECT_TRUE(Platform::NamedObjectExists("VEK_RUNTIME_UNIQUE_MTX"));
        EXPECT_FALSE(Platform::NamedObjectExists("vek_runtime_unique_mtx")) << "names are case-sensitive";
    }
    // The only handle closed at the end of the block, so the object is gone.
    EXPECT_FALSE(Platform::NamedObjectExists("VEK_RUNTIME_UNIQUE_MTX"));
    auto fresh = NamedMutex::Create("VEK_RUNTIME_UNIQUE_MTX", false);
    ASSERT_TRUE(fresh.Ok());
    EXPECT_FALSE((*fresh)->AlreadyExisted());
}

TEST_F(NamedObjects, AnObjectLivesWhileAHandleIsOpen)
{
    // Open never creates: an absent name fails with FileNotFound.
    auto missing = NamedEvent::Open("RcmOnEvent");
    EXPECT_EQ(missing.GetError(), Platform::Error::FileNotFound);

    auto created = MustCreateEvent("RcmOnEvent", ResetMode::Manual, true);
    auto opened = NamedEvent::Open("RcmOnEvent");
    ASSERT_TRUE(opened.Ok());
    EXPECT_EQ(Platform::GetLastError(), 0u); // only a create reports "already exists"
    EXPECT_EQ((*opened)->Wait(0), WaitResult::Signaled); // the same object
    created.reset();
    // The temporary handle from this Open closes at the end of the statement. The object stays
    // alive through opened.
    EXPECT_TRUE(NamedEvent::Open("RcmOnEvent").Ok()); // one handle still open
    // That was the last handle, so the object and its file are removed; the checks below confirm
    // both.
    opened.Value().reset();

    EXPECT_EQ(NamedEvent::Open("RcmOnEvent").GetError(), Platform::Error::FileNotFound);
    EXPECT_EQ(ObjectFileCount(), 0u);
    auto fresh = MustCreateEvent("RcmOnEvent", ResetMode::Manual, false);
    EXPECT_FALSE(fresh->AlreadyExisted());
    EXPECT_EQ(fresh->Wait(0), WaitResult::Timeout); // no state left from before
}

TEST_F(NamedObjects, NamesAreCaseSensitiveBytesThatNeverLeaveTheRunFolder)
{
    // Ten names: path separators, dot-dot parts, an embedded NUL, non-UTF-8 bytes, and two names
    // of the full allowed length that differ only in their last byte. Each must get its own new
    // object and its own file.
    const std::string tricky[] = {"a", "A", "../../escape", "/etc/passwd", "x\\..\\y",
                                  std::string("nul\0byte", 8), "\xFF\xFE", "PowerManager/ActivityTimer/SystemActivity",
                                  std::string(Platform::kMaxObjectNameLength, 'n'),
                                  std::string(Platform::kMaxObjectNameLength - 1, 'n') + "m"};
    std::vector<std::unique_ptr<NamedEvent>> events;
    for (const std::string& name : tricky) {
        events.push_back(MustCreateEvent(name, ResetMode::Manual, false));
        EXPECT_FALSE(events.back()->AlreadyExisted()) << "name " << name;
    }
    EXPECT_EQ(ObjectFileCount(), std::size(tricky));
    // rfind at position 0 is a starts-with test. Every path under the root must lie inside
    // .vekrun, whatever the name held.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_root)) {
        const std::string relative = std::filesystem::relative(entry.path(), m_root).string();
        EXPECT_TRUE(relative.rfind(".vekrun", 0) == 0) << relative;
    }
    events[0]->Set();
    EXPECT_EQ(events[1]->Wait(0), WaitResult::Timeout); // "A" is not "a"

    struct Bad {
        std::string Name;
        Platform::Error Expected;
    };
    // Both kinds reject an empty name with InvalidName and a name one byte over
    // kMaxObjectNameLength with FilenameTooLong.
    for (const Bad& bad : {Bad{"", Platform::Error::InvalidName},
                           Bad{std::string(Platform::kMaxObjectNameLength + 1, 'n'),
                               Platform::Error::FilenameTooLong}}) {
        EXPECT_EQ(NamedEvent::Create(bad.Name, ResetMode::Auto, false).GetError(), bad.Expected);
        EXPECT_EQ(NamedMutex::Create(bad.Name, false).GetError(), bad.Expected);
    }
}

TEST_F(NamedObjects, EventsAndMutexesShareOneNameSpace)
{
    auto event = MustCreateEvent("VekBTExpPair", ResetMode::Auto, false);
    // A name held by the other kind is refused with InvalidHandle rather than opened or replaced,
    // whether by Create or by Open.
    EXPECT_EQ(NamedMutex::Create("VekBTExpPair", false).GetError(), Platform::Error::InvalidHandle);
    auto mutex = NamedMutex::Create("VEK WakeUp", false);
    ASSERT_TRUE(mutex.Ok());
    EXPECT_EQ(NamedEvent::Open("VEK WakeUp").GetError(), Platform::Error::InvalidHandle);
}

// Plain opens run side by side with creates and with last closes: an open
// that succeeds always has the one live object of the name (never a file the
// last close is removing), and racing closes leave no file behind.
TEST_F(NamedObjects, OpensAndLastClosesOfManyThreadsKeepOneObjectPerName)
{
    // Even threads create a set event and open it again. In even rounds the create's handle is
    // dropped first, so the open's handle closes last. Odd threads open and, on success, create
    // again. That create must find the same object, which is set, because every incarnation starts
    // set. A stale handle would let it make a new, unset object with AlreadyExisted false.
    constexpr int kThreads = 8;
    constexpr int kRounds = 300;
    std::atomic<int> faults{0};
    std::atomic<int> opened{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                if (t % 2 == 0) {
                    // Every incarnation starts set and nobody resets it.
                    auto created = NamedEvent::Create("VekAgent", ResetMode::Manual, true);
                    auto again = NamedEvent::Open("VekAgent");
                    if (!created || !again || (*again)->Wait(0) != WaitResult::Signaled)
                        ++faults;
                    if (round % 2 == 0)
                        created.Value().reset(); // the plain open's handle closes last
                    continue;
                }
                auto event = NamedEvent::Open("VekAgent");
                if (!event) {
                    // An open that fails is only correct when no object lives, which is
                    // FileNotFound.
                    if (event.GetError() != Platform::Error::FileNotFound)
                        ++faults;
                    continue;
                }
                ++opened;
                // A handle that the last close took away would let this
                // create start a second object of the same name.
                auto created = NamedEvent::Create("VekAgent", ResetMode::Manual, false);
                if ((*event)->Wait(0) != WaitResult::Signaled || !created ||
                    !(*created)->AlreadyExisted() || (*created)->Wait(0) != WaitResult::Signaled)
                    ++faults;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(faults.load(), 0);
    // At least one successful open shows that the odd threads' checks actually ran.
    EXPECT_GT(opened.load(), 0);
    EXPECT_EQ(ObjectFileCount(), 0u);
    EXPECT_EQ(NamedEvent::Open("VekAgent").GetError(), Platform::Error::FileNotFound);
}

// The last handles of an object closing at the same moment in several
// threads: whichever is last removes the file, every round.
TEST_F(NamedObjects, LastHandlesClosingTogetherLeaveNoFile)
{
    constexpr int kThreads = 8;
    constexpr int kRounds = 200;
    // roundStart makes sure all eight threads hold a handle to the same object before any closes.
    // closed waits until all have closed. checked keeps the next round's creates from starting
    // before thread 0 has counted files.
    std::barrier roundStart(kThreads);
    std::barrier closed(kThreads);
    std::barrier checked(kThreads);
    std::atomic<int> faults{0};
    std::atomic<int> leftovers{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                {
                    auto event = NamedEvent::Create("VekAgent", ResetMode::Manual, false);
                    if (!event)
                        ++faults;
                    roundStart.arrive_and_wait(); // every thread holds a handle
                }
                closed.arrive_and_wait();
                if (t == 0 && ObjectFileCount() != 0)
                    ++leftovers;
                checked.arrive_and_wait();
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(faults.load(), 0);
    EXPECT_EQ(leftovers.load(), 0);
}

// A file left by a crashed holder is no object: a plain open says so (not
// "another kind") and clears the file.
TEST_F(NamedObjects, APlainOpenOfWhatACrashedHolderLeftFindsNothingAndClearsIt)
{
    // The child creates the mutex owned ("ready 0" shows it made it) and is killed holding it, so
    // its file stays behind (count 1). The open must report FileNotFound rather than the other
    // kind's InvalidHandle, and remove the file.
    Child child("hold-mutex", "VEK WakeUp");
    ASSERT_TRUE(child.Started());
    ASSERT_EQ(child.ReadLine(), "ready 0");
    child.Kill();
    ASSERT_EQ(ObjectFileCount(), 1u);
    EXPECT_EQ(NamedEvent::Open("VEK WakeUp").GetError(), Platform::Error::FileNotFound);
    EXPECT_EQ(ObjectFileCount(), 0u);
}

TEST_F(NamedObjects, AnAutoResetEventWakesOneWaitPerSetAcrossHandles)
{
    auto setter = MustCreateEvent("BackLightChangeEvent", ResetMode::Auto, false);
    auto waiterHandle = NamedEvent::Open("BackLightChangeEvent");
    ASSERT_TRUE(waiterHandle.Ok());
    NamedEvent& waiter = *waiterHandle.Value();

    std::atomic<int> result{-1};
    // Set may land before this thread starts waiting. The auto-reset event then stays set until
    // this one wait takes it, so the outcome is the same.
    std::thread waiting([&] { result = static_cast<int>(waiter.Wait(Platform::kInfinite)); });
    setter->Set();
    waiting.join();
    EXPECT_EQ(result.load(), static_cast<int>(WaitResult::Signaled));
    EXPECT_EQ(waiter.Wait(0), WaitResult::Timeout); // consumed

    setter->Set();
    setter->Reset();
    EXPECT_EQ(waiter.Wait(0), WaitResult::Timeout);
}

TEST_F(NamedObjects, EventWaitsFollowTheManualClockAndCancel)
{
    // The manual clock starts at 100 and moves only when the advancer adds 7 ms. The 300 ms
    // timeout must therefore end by that clock, which the difference of at least 300 confirms.
    Platform::UseManualClock(100);
    auto event = MustCreateEvent("BrightnessChangeNotify", ResetMode::Manual, false);
    std::atomic<bool> done{false};
    std::thread advancer([&] {
        while (!done) {
            Platform::AdvanceClock(7);
            std::this_thread::yield();
        }
    });
    const uint64_t start = Platform::ClockNowMs();
    EXPECT_EQ(event->Wait(300), WaitResult::Timeout);
    EXPECT_GE(Platform::ClockNowMs() - start, 300u);
    done = true;
    advancer.join();

    Platform::CancelToken cancel;
    // The cancel may come before the wait starts, and the infinite wait is still expected to
    // return Cancelled.
    std::thread canceller([&] { cancel.Cancel(); });
    EXPECT_EQ(event->Wait(Platform::kInfinite, &cancel), WaitResult::Cancelled);
    canceller.join();
}

TEST_F(NamedObjects, AMutexIsReEnterableAndOwnedByOneThread)
{
    // Created owned, this is the first level of ownership; the Lock(0) below adds a second.
    auto created = NamedMutex::Create("VEK_STOP_RECORDING_MTX", true);
    ASSERT_TRUE(created.Ok());
    NamedMutex& mutex = *created.Value();
    EXPECT_EQ(mutex.Lock(0), WaitResult::Signaled); // second level

    // Runs in a fresh thread that opens the same name and tries Lock(0). If it got the lock, it
    // unlocks again, so the main thread's view is unchanged. The returned result is Timeout while
    // the main thread holds any level.
    auto tryOther = [&] {
        std::atomic<int> result{-1};
        std::thread other([&] {
            auto handle = NamedMutex::Create("VEK_STOP_RECORDING_MTX", false);
            const WaitResult got = (*handle)->Lock(0);
            if (got == WaitResult::Signaled)
                (*handle)->Unlock();
            result = static_cast<int>(got);
        });
        other.join();
        return static_cast<WaitResult>(result.load());
    };
    EXPECT_EQ(tryOther(), WaitResult::Timeout);
    mutex.Unlock();
    EXPECT_EQ(tryOther(), WaitResult::Timeout); // one level still held
    mutex.Unlock();
    EXPECT_EQ(tryOther(), WaitResult::Signaled);
}

TEST_F(NamedObjects, AMutexWhoseOwnerThreadEndedIsAbandoned)
{
    // created tells the main thread that the holder owns the mutex. finish keeps the holder alive
    // until the main thread has its own handle. Exit code 0 means the holder's create made a new
    // object.
    Platform::Event created(ResetMode::Manual);
    Platform::Event finish(ResetMode::Manual);
    auto holder = Platform::Thread::Create(
        [&] {
            auto mutex = NamedMutex::Create("abandoned", true);
            created.Set();
            finish.Wait(Platform::kInfinite);
            return mutex.Ok() && !(*mutex)->AlreadyExisted() ? 0u : 1u;
        },
        Platform::Thread::StartMode::Running);
    ASSERT_TRUE(holder.Ok());
    created.Wait(Platform::kInfinite);
    // Without this handle, the holder's handle would be the last one and the object would
    // disappear with the thread.
    auto keep = NamedMutex::Create("abandoned", false); // keeps the object while the thread runs
    ASSERT_TRUE(keep.Ok());
    EXPECT_EQ((*keep)->Lock(0), WaitResult::Timeout);
    finish.Set();
    (*holder)->Join(Platform::kInfinite);
    ASSERT_EQ((*holder)->GetExitCode(), std::optional<uint32_t>(0u));
    holder.Value().reset(); // waits for the system thread itself to be gone
    // The thread ended without unlocking, so this lock gets ownership but reports Abandoned. The
    // next lock after Unlock is a plain Signaled, so the abandoned state is reported only once.
    EXPECT_EQ((*keep)->Lock(Platform::kInfinite), WaitResult::Abandoned);
    (*keep)->Unlock();
    EXPECT_EQ((*keep)->Lock(0), WaitResult::Signaled);
    (*keep)->Unlock();
}

TEST_F(NamedObjects, AMutexHeldByAnotherProcessIsSeenAndAbandonedWhenItDies)
{
    Child child("hold-mutex", "VEK_RUNTIME_UNIQUE_MTX");
    ASSERT_TRUE(child.Started());
    ASSERT_EQ(child.ReadLine(), "ready 0");

    EXPECT_TRUE(Platform::NamedObjectExists("VEK_RUNTIME_UNIQUE_MTX"));
    // The parent's create finds the child's object, and the child still owns it, so Lock(0) times
    // out.
    auto mutex = NamedMutex::Create("VEK_RUNTIME_UNIQUE_MTX", false);
    ASSERT_TRUE(mutex.Ok());
    EXPECT_TRUE((*mutex)->AlreadyExisted());
    EXPECT_EQ((*mutex)->Lock(0), WaitResult::Timeout);

    child.Kill();
    // The kill releases the child's ownership, so this lock gets the mutex but reports Abandoned.
    EXPECT_EQ((*mutex)->Lock(Platform::kInfinite), WaitResult::Abandoned);
    (*mutex)->Unlock();
    mutex.Value().reset();

    // The crashed process's handle went with it: the name is free again.
    EXPECT_FALSE(Platform::NamedObjectExists("VEK_RUNTIME_UNIQUE_MTX"));
    auto fresh = NamedMutex::Create("VEK_RUNTIME_UNIQUE_MTX", false);
    ASSERT_TRUE(fresh.Ok());
    EXPECT_FALSE((*fresh)->AlreadyExisted());
}

TEST_F(NamedObjects, ACrashedCreatorLeavesNoObjectBehind)
{
    // The killed child held the only handle, so nothing keeps the object. The next create makes a
    // fresh, unowned mutex, unlike the previous test, where the parent's handle kept the abandoned
    // one alive.
    Child child("hold-mutex", "VEK WakeUp");
    ASSERT_TRUE(child.Started());
    ASSERT_EQ(child.ReadLine(), "ready 0");
    child.Kill();
    auto mutex = NamedMutex::Create("VEK WakeUp", false);
    ASSERT_TRUE(mutex.Ok());
    EXPECT_FALSE((*mutex)->AlreadyExisted());
    EXPECT_EQ((*mutex)->Lock(0), WaitResult::Signaled); // not abandoned: a new object
    (*mutex)->Unlock();
}

TEST_F(NamedObjects, AnEventSetInOneProcessWakesAWaitInAnother)
{
    auto event = MustCreateEvent("VekAgent", ResetMode::Manual, false);
    {
        // The child opens the event and sets it, which wakes this wait. Its exit code 0 confirms
        // the open succeeded. The Child destructor runs at the end of the block.
        Child setter("set-event", "VekAgent");
        ASSERT_TRUE(setter.Started());
        EXPECT_EQ(event->Wait(20000), WaitResult::Signaled);
        EXPECT_EQ(setter.Wait(), 0);
    }
    // Clears the manual event, so the second part starts unset.
    event->Reset();
    {
        Child waiter("wait-event", "VekAgent");
        ASSERT_TRUE(waiter.Started());
        // "ready" comes after the child's open succeeded, so it already holds a handle. Being
        // manual-reset, the event stays set even if the child has not begun waiting, and exit code
        // 0 means its wait returned Signaled.
        ASSERT_EQ(waiter.ReadLine(), "ready");
        event->Set();
        EXPECT_EQ(waiter.Wait(), 0);
    }
}

} // namespace
