// The data-file instructions on a kept-open file through its page cache,
// against the plain way (the cache switched off: every read and write a
// system call of its own): a table of scripts whose reads follow changes a
// stale cache would miss must leave the same variables and the same bytes;
// a count of the system calls of 1000 FRD on an open file; and the writes
// held in the cache (write-behind) against writes made at once: what a
// statement of another family finds on the disk after each kind of write.
#include "FileScriptFixture.h"

#include "foundation/TDataFileCache.h"
#include "interpreter/TVekFunction.h"
#include "interpreter/TVekInstructionFamily.h"
#include "interpreter/TVekInterpreter.h"
#include "platform/FileCalls.h"
#include "platform/TerminalRoot.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

struct CacheScriptCase {
    const char* Name;
    std::vector<std::string> Lines;
    const char* File; // in the project folder
};

// Every case writes with the file kept open (mode "K") and reads after a
// change: its own write, an update that moves bytes, a delete, a keyed insert,
// a sort's replacement, an erase, an append from another file, a field
// variable.
const std::vector<CacheScriptCase> kCacheCases = {
    {"reads the records it just wrote",
        {"FDF|GI||K|||;|0|0", "FWR|GI|F|a;1", "FWR|GI|F|b;2", "FSK|GI|L|+1|+1", "FRD|GI|F|A1|A2",
            "FWR|GI|F|c;3", "FSK|GI|L|+1|+1", "FRD|GI|F|A3|A4", "FSK|GI|1|+1|+1", "FRD|GI|F|A5|A6"},
        "GI.dat"},
    {"reads after an update that makes a delimited record longer",
        {"FDF|GI||K|||;|0|0", "FWR|GI|F|a;1", "FWR|GI|F|b;2", "FWR|GI|F|c;3", "FSK|GI|2|+1|+1",
            "FRD|GI|F|A1|A2", "FUP|GI|F|bbbbbbbbbb;22", "FSK|GI|3|+1|+1", "FRD|GI|F|A3|A4", "FSK|GI|2|+1|+1",
            "FRD|GI|F|A5|A6"},
        "GI.dat"},
    {"reads after a delete moved the records up",
        {"FDF|ST||K|||;|0|3|2", "FWR|ST|F|aaa|1", "FWR|ST|F|bbb|2", "FWR|ST|F|ccc|3", "FSK|ST|1|+1|+1",
            "FRD|ST|F|A1|A2", "FDL|ST|+1|+1", "FRD|ST|F|A3|A4", "FSK|ST|L|+1|+1", "FRD|ST|F|A5|A6",
            "VMV|A7|&96"},
        "ST.dat"},
    {"finds by key after inserts moved the records of a sorted file",
        {"FDF|CU||K|||;|1|5|4", "FDS|CU|F|R;Z||L;B|", "FWR|CU|F|42|d", "FSK|CU|F|42|+1|+1", "FRD|CU|F|A1|A2",
            "FWR|CU|F|7|a", "FWR|CU|F|19|b", "FSK|CU|F|42|+1|+1", "FRD|CU|F|A3|A4", "VMV|A5|&96",
            "FSK|CU|F|19|+1|+1", "FRD|CU|F|A6|A7", "FSK|CU|F|20|+1|+1", "VMV|A8|&99&96"},
        "CU.dat"},
    {"reads after a sort replaced the file",
        {"FDF|CU||K|||;|0|5|4", "FWR|CU|F|00042|d", "FWR|CU|F|00007|a", "FWR|CU|F|00019|b",
            "FDF|CU||K|||;|1|5|4", "FSK|CU|F|+1|+1", "FRD|CU|F|A1|A2", "FST|CU", "FSK|CU|F|+1|+1",
            "FRD|CU|F|A3|A4", "FSK|CU|L|+1|+1", "FRD|CU|F|A5|A6"},
        "CU.dat"},
    {"reads a file erased and written anew",
        {"FDF|GI||K|||;|0|0", "FWR|GI|F|old;1", "FWR|GI|F|older;2", "FSK|GI|F|+1|+1", "FRD|GI|F|A1|A2",
            "FER|GI.dat", "FWR|GI|F|new;3", "FSK|GI|F|+1|+1", "FRD|GI|F|A3|A4", "FSK|GI|N|+1|+2",
            "VMV|A5|&99"},
        "GI.dat"},
    {"reads records another file appended",
        {"FDF|GI||K|||;|0|0", "FDF|TB||A|||;|0|0", "FWR|TB|F|tb;9", "FWR|GI|F|a;1", "FSK|GI|L|+1|+1",
            "FRD|GI|F|A1|A2", "FAP|TB|GI", "FSK|GI|L|+1|+1", "FRD|GI|F|A3|A4", "VMV|A5|&96"},
        "GI.dat"},
    {"updates fixed fields in place and reads them through field variables",
        {"FDF|ST||K|||;|0|3|4", "FWR|ST|F|aaa|1", "FWR|ST|F|bbb|2", "FSK|ST|1|+1|+1", "VMV|A1|&ST002",
            "FUP|ST|P|2|9999", "VMV|A2|&ST002", "FRD|ST|F|A3|A4", "FSK|ST|N|+1|+1", "FUP|ST|F|ccc|&?",
            "FSK|ST|F|+1|+1", "FSK|ST|N|+1|+1", "FRD|ST|F|A5|A6"},
        "ST.dat"},
};

class FileCache : public VekTest::FileScriptFixture {
protected:
    void TearDown() override
    {
        TDataFileCache::SetEnabled(true);
        FileScriptFixture::TearDown();
    }

    struct Outcome {
        std::vector<std::string> Variables;
        std::string Bytes;
    };
    // Every case starts from an empty project folder (its other files too),
    // with the run folder as the runtime makes it: the terminal's change
    // count lives there.
    void EmptyProject()
    {
        (void)Platform::GetRunFolder();
        std::error_code error;
        std::filesystem::remove_all(Root() / kProject, error);
        std::filesystem::create_directories(Root() / kProject, error);
    }

    Outcome Run(const CacheScriptCase& c, bool cached)
    {
        TDataFileCache::SetEnabled(cached);
        EmptyProject();
        RunScript(c.Lines);
        Outcome outcome;
        for (const char* name : {"A1", "A2", "A3", "A4", "A5", "A6", "A7", "A8"})
            outcome.Variables.push_back(Variable(name));
        outcome.Bytes = ProjectFile(c.File);
        EXPECT_TRUE(Errors().empty()) << c.Name;
        return outcome;
    }
};

TEST_F(FileCache, CachedAndPlainWaysLeaveTheSameVariablesAndBytes)
{
    for (const CacheScriptCase& c : kCacheCases) {
        const Outcome plain = Run(c, false);
        const Outcome cached = Run(c, true);
        EXPECT_EQ(cached.Variables, plain.Variables) << c.Name;
        EXPECT_EQ(cached.Bytes, plain.Bytes) << c.Name;
        EXPECT_FALSE(plain.Bytes.empty()) << c.Name;
    }
}

// The calls that reach the system for an open file: reads, seeks and status
// queries (writes are left out: the logger's may come at any time).
struct FileCallCounter {
    static inline std::atomic<int> Calls{0};
    static int64_t Read(int fd, void* buffer, size_t count)
    {
        ++Calls;
        return ::read(fd, buffer, count);
    }
    static int64_t ReadAt(int fd, void* buffer, size_t count, int64_t offset)
    {
        ++Calls;
        return ::pread(fd, buffer, count, offset);
    }
    static int64_t Seek(int fd, int64_t offset, int whence)
    {
        ++Calls;
        return ::lseek(fd, offset, whence);
    }
    static int Stat(int fd, struct stat* info)
    {
        ++Calls;
        return ::fstat(fd, info);
    }
};

class FileReadCalls : public FileCache {
protected:
    // The calls of a script that reads the open file's second record count
    // times with FRD.
    int CallsOfReads(int count, bool cached)
    {
        TDataFileCache::SetEnabled(cached);
        (void)Platform::GetRunFolder();
        Platform::FileCalls counting;
        counting.Read = &FileCallCounter::Read;
        counting.ReadAt = &FileCallCounter::ReadAt;
        counting.Seek = &FileCallCounter::Seek;
        counting.Stat = &FileCallCounter::Stat;
        Platform::ScopedFileCalls scoped(counting);
        FileCallCounter::Calls = 0;
        RunScript({"FDF|GI||K|||;|0|0", "FWR|GI|F|a;1", "FWR|GI|F|bb;22", "FSK|GI|2|+1|+1", "VMV|A1|0",
            "BLB|read", "FRD|GI|F|A2|A3", "BLP|A1||<|" + std::to_string(count) + "|read"});
        EXPECT_EQ(Variable("A2"), "bb");
        EXPECT_EQ(Variable("A3"), "22");
        return FileCallCounter::Calls.load();
    }
};

TEST_F(FileReadCalls, AThousandReadsOfAnOpenFileMakeFarFewerSystemCallsThanReads)
{
    const int cachedOne = CallsOfReads(1, true);
    const int cachedThousandOne = CallsOfReads(1001, true);
    EXPECT_LT(cachedThousandOne - cachedOne, 10) << "calls of 1000 FRD through the cache";
    // The plain way makes at least one a read: the count tells the two apart.
    const int plainOne = CallsOfReads(1, false);
    const int plainThousandOne = CallsOfReads(1001, false);
    EXPECT_GE(plainThousandOne - plainOne, 1000) << "calls of 1000 FRD the plain way";
}

// --- Write-behind ------------------------------------------------------------------

// What the statements of the test family "Q" found on the disk, in order.
std::mutex g_observedLock;
std::vector<std::string> g_observed;

// QOB|<file>: a statement of another family that reads a file of the project
// folder from the disk, as another program would, and notes its bytes.
class ObserveInstruction : public TVekFunction {
public:
    using TVekFunction::TVekFunction;

protected:
    void CheckParams() override {}
    int32_t Execute() override
    {
        std::ifstream in(Platform::GetTerminalRoot() / "Program Files/VEK/Projects/Default"
                / std::string(m_tokens->GetToken(1).View()),
            std::ios::binary);
        std::ostringstream bytes;
        bytes << (in ? in.rdbuf() : nullptr);
        std::lock_guard lock(g_observedLock);
        g_observed.push_back(in ? bytes.str() : "(none)");
        return 0;
    }
};

TVekFunction* MakeObserve(uint16_t, TVekTokenList& tokens, TVekVariableTable& variables, const TVekFamilyArguments&)
{
    return new ObserveInstruction(tokens, variables);
}

struct WriteBehindCase {
    const char* Name;
    std::vector<std::string> Lines;
    const char* File; // in the project folder, read at the end
};

// Each case writes through a kept-open entry, then lets something other than
// the entry's record instructions look at the disk.
const std::vector<WriteBehindCase> kWriteBehindCases = {
    {"a statement of another family after appends, then after more",
        {"FDF|GI||K|||;|0|0", "FWR|GI|F|a;1", "FWR|GI|F|b;2", "QOB|GI.dat", "VMV|A1|x", "FWR|GI|F|c;3",
            "QOB|GI.dat"},
        "GI.dat"},
    {"updates in place with quick statements between",
        {"FDF|ST||K|||;|0|3|4", "FWR|ST|F|aaa|1", "FWR|ST|F|bbb|2", "FWR|ST|F|ccc|3", "QOB|ST.dat",
            "FSK|ST|2|+1|+1", "FUP|ST|F|BBB|22", "VMV|A1|y", "FSK|ST|1|+1|+1", "FUP|ST|P|2|9", "QOB|ST.dat"},
        "ST.dat"},
    {"a copy, an erase and an append reach the file by its path",
        {"FDF|GI||K|||;|0|0", "FWR|GI|F|a;1", "FWR|GI|F|b;2", "FCP|GI|CP", "QOB|CP.dat", "FWR|GI|F|c;3",
            "FDF|TB||A|||;|0|0", "FAP|GI|TB", "QOB|TB.dat", "FWR|GI|F|d;4", "FER|GI.dat", "QOB|GI.dat",
            "FWR|GI|F|e;5"},
        "GI.dat"},
    {"a delete and a keyed insert under the journal",
        {"FDF|CU||K|||;|1|5|4", "FDS|CU|F|R;Z||L;B|", "FWR|CU|F|42|d", "FWR|CU|F|7|a", "FSK|CU|F|42|+1|+1",
            "FUP|CU|P|2|D", "FWR|CU|F|19|b", "QOB|CU.dat", "FSK|CU|F|42|+1|+1", "FUP|CU|P|2|e", "FDL|CU|+1|+1",
            "QOB|CU.dat", "FSK|CU|F|7|+1|+1", "FUP|CU|P|2|A"},
        "CU.dat"},
    {"a sort replaces the file",
        {"FDF|CU||K|||;|0|5|4", "FWR|CU|F|00042|d", "FWR|CU|F|00007|a", "FWR|CU|F|00019|b",
            "FDF|CU||K|||;|1|5|4", "FST|CU", "QOB|CU.dat", "FSK|CU|F|00019|+1|+1", "FUP|CU|P|2|B"},
        "CU.dat"},
    {"a close, then the end of the script",
        {"FDF|GI||K|||;|0|0", "FWR|GI|F|a;1", "FCL|GI", "QOB|GI.dat", "FWR|GI|F|b;2", "FSK|GI|F|+1|+1",
            "FUP|GI|F|A;1"},
        "GI.dat"},
};

// Counts the writes that reach the system.
struct WriteCallCounter {
    static inline std::atomic<int> Calls{0};
    static int64_t WriteAt(int fd, const void* buffer, size_t count, int64_t offset)
    {
        ++Calls;
        return ::pwrite(fd, buffer, count, offset);
    }
};

class FileWriteBehind : public FileCache {
protected:
    void SetUp() override
    {
        FileCache::SetUp();
        m_beforeStart = [](TVekInterpreter& interpreter) { interpreter.SetFamilyFactory('Q', &MakeObserve); };
    }
    void TearDown() override
    {
        TDataFileCache::SetWriteBehind(true);
        FileCache::TearDown();
    }

    struct Outcome {
        std::vector<std::string> Observed;
        std::string Bytes;
    };
    Outcome Run(const WriteBehindCase& c, bool writeBehind)
    {
        TDataFileCache::SetWriteBehind(writeBehind);
        EmptyProject();
        {
            std::lock_guard lock(g_observedLock);
            g_observed.clear();
        }
        RunScript(c.Lines);
        EXPECT_TRUE(Errors().empty()) << c.Name;
        Outcome outcome;
        {
            std::lock_guard lock(g_observedLock);
            outcome.Observed = g_observed;
        }
        outcome.Bytes = ProjectFile(c.File);
        return outcome;
    }

    // The writes of a script that writes count records, then reads one
    // back, with a quick statement between the writes.
    int WritesOfRecords(int count, bool writeBehind)
    {
        TDataFileCache::SetWriteBehind(writeBehind);
        EmptyProject();
        Platform::FileCalls counting;
        counting.WriteAt = &WriteCallCounter::WriteAt;
        Platform::ScopedFileCalls scoped(counting);
        WriteCallCounter::Calls = 0;
        RunScript({"FDF|GI||K|||;|0|0", "VMV|A1|0", "BLB|write", "FWR|GI|F|&A1;ITEM&A1", "BLP|A1||<|"
                + std::to_string(count) + "|write", "FSK|GI|L|+1|+1", "FRD|GI|F|A2|A3"});
        EXPECT_EQ(Variable("A2"), std::to_string(count - 1));
        const std::string bytes = ProjectFile("GI.dat");
        EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), count) << "records on the disk at the end";
        return WriteCallCounter::Calls.load();
    }
};

TEST_F(FileWriteBehind, HeldWritesAreOnTheDiskWhereverAnythingElseLooks)
{
    for (const WriteBehindCase& c : kWriteBehindCases) {
        const Outcome plain = Run(c, false);
        const Outcome held = Run(c, true);
        EXPECT_EQ(held.Observed, plain.Observed) << c.Name;
        EXPECT_EQ(held.Bytes, plain.Bytes) << c.Name;
        EXPECT_FALSE(plain.Observed.empty()) << c.Name;
        EXPECT_FALSE(plain.Bytes.empty()) << c.Name;
    }
}

TEST_F(FileWriteBehind, AThousandRecordWritesMakeFarFewerWritesThanRecords)
{
    const int heldOne = WritesOfRecords(1, true);
    const int heldThousandOne = WritesOfRecords(1001, true);
    EXPECT_LT(heldThousandOne - heldOne, 10) << "writes of 1000 FWR held in the cache";
    const int plainOne = WritesOfRecords(1, false);
    const int plainThousandOne = WritesOfRecords(1001, false);
    EXPECT_GE(plainThousandOne - plainOne, 900) << "writes of 1000 FWR made at once";
}

// YHD: a quick statement that holds the interpreter thread until released,
// so that another thread can act while a record write is still held.
struct HoldGate {
    std::mutex Lock;
    std::condition_variable Changed;
    bool Entered = false;
    bool Released = false;
};
HoldGate* g_hold = nullptr;

class HoldInstruction : public TVekFunction {
public:
    using TVekFunction::TVekFunction;

protected:
    void CheckParams() override {}
    int32_t Execute() override
    {
        std::unique_lock lock(g_hold->Lock);
        g_hold->Entered = true;
        g_hold->Changed.notify_all();
        g_hold->Changed.wait(lock, [] { return g_hold->Released; });
        return 0;
    }
};

TVekFunction* MakeHold(uint16_t, TVekTokenList& tokens, TVekVariableTable& variables, const TVekFamilyArguments&)
{
    return new HoldInstruction(tokens, variables);
}

TVekInstructionDescriptor DescribeHold(uint16_t)
{
    TVekInstructionDescriptor descriptor;
    descriptor.Traits = kTraitQuick; // no write-out before it
    return descriptor;
}

// The runtime's end stops the interpreter from the main thread (the desktop
// window's close and the controller's STOP from the user-interface thread)
// while the script may be in the middle of a statement. The files are the
// interpreter thread's: the stop leaves them alone, and that thread writes
// out what they hold as it ends.
TEST_F(FileWriteBehind, AStopFromAnotherThreadLeavesTheHeldWritesToTheScriptsThread)
{
    TDataFileCache::SetWriteBehind(true);
    EmptyProject();
    HoldGate gate;
    g_hold = &gate;
    m_beforeStart = [](TVekInterpreter& interpreter) { interpreter.SetFamily('Y', {&MakeHold, &DescribeHold}); };
    std::string onDiskAtTheStop = "(not looked at)";
    std::thread stopper([&] {
        {
            std::unique_lock lock(gate.Lock);
            gate.Changed.wait(lock, [&] { return gate.Entered; });
        }
        m_interpreter->Stop();
        onDiskAtTheStop = ProjectFile("GI.dat");
        std::lock_guard lock(gate.Lock);
        gate.Released = true;
        gate.Changed.notify_all();
    });
    RunScript({"FDF|GI||K|||;|0|0", "FWR|GI|F|a;1", "FWR|GI|F|b;2", "YHD"});
    stopper.join();
    m_interpreter.reset(); // joins the interpreter thread
    g_hold = nullptr;
    EXPECT_EQ(onDiskAtTheStop, "") << "the stopping thread wrote out the script's held records";
    EXPECT_EQ(ProjectFile("GI.dat"), "a;1\r\nb;2\r\n") << "the records on the disk after the end";
}

} // namespace
