// The data-file instructions on a kept-open file through its page cache,
// against the plain way (the cache switched off: every read and write a
// system call of its own): a table of scripts whose reads follow changes a
// stale cache would miss must leave the same variables and the same bytes;
// and a count of the system calls of 1000 FRD on an open file.
#include "FileScriptFixture.h"

#include "foundation/TDataFileCache.h"
#include "platform/FileCalls.h"
#include "platform/TerminalRoot.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>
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
    Outcome Run(const CacheScriptCase& c, bool cached)
    {
        TDataFileCache::SetEnabled(cached);
        (void)Platform::GetRunFolder(); // as the runtime makes it: the terminal's change count lives there
        // Every case starts from an empty project folder (its other files too).
        std::error_code error;
        std::filesystem::remove_all(Root() / kProject, error);
        std::filesystem::create_directories(Root() / kProject, error);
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

} // namespace
