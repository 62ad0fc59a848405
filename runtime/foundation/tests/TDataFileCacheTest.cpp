// The page cache of a kept-open data file against the plain way (each read a
// system call of its own): a table of steps, each a read through the cache
// after a change that a stale cache would miss, must give the bytes a plain
// read of the file gives at that moment.
#include "foundation/TDataFileCache.h"
#include "platform/File.h"
#include "platform/FileCalls.h"
#include "platform/TerminalRoot.h"
#include "platform/tests/TemporaryTerminalRoot.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using Platform::File;

constexpr uint32_t kPage = TDataFileCache::kPageBytes;

// Bytes that tell every offset from its neighbours.
std::string CachePattern(uint32_t size, char salt = 'a')
{
    std::string bytes(size, '\0');
    for (uint32_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(salt + (i * 7 + i / 251) % 26);
    return bytes;
}

class DataFileCache : public VekTest::TemporaryTerminalRoot {
protected:
    void SetUp() override
    {
        TemporaryTerminalRoot::SetUp();
        (void)Platform::GetRunFolder(); // as the runtime makes it: the terminal's change count lives there
        MakeFile("c.dat", CachePattern(5 * kPage + 100));
    }
    void TearDown() override
    {
        m_other.Abort();
        m_file.Abort();
        TemporaryTerminalRoot::TearDown();
    }

    // The file as the data files open it, shared so that a second open of
    // this process (another entry's) can change it.
    File& Opened()
    {
        const Platform::FileShare share = Platform::FileShare::Read | Platform::FileShare::Write;
        auto opened = File::Open(L"\\c.dat", Platform::FileAccess::ReadWrite, share,
            Platform::FileDisposition::OpenAlways);
        EXPECT_TRUE(opened.Ok());
        m_file = std::move(opened.Value());
        auto other = File::Open(L"\\c.dat", Platform::FileAccess::ReadWrite, share,
            Platform::FileDisposition::OpenExisting);
        EXPECT_TRUE(other.Ok());
        m_other = std::move(other.Value());
        return m_file;
    }

    // What a plain read of the file gives now.
    std::string Plain(uint64_t offset, uint32_t count)
    {
        std::string bytes(count, '\0');
        auto got = m_file.ReadAt(offset, bytes.data(), count);
        EXPECT_TRUE(got.Ok());
        bytes.resize(got.Ok() ? *got : 0);
        return bytes;
    }
    std::string Cached(uint64_t offset, uint32_t count)
    {
        std::string bytes(count, '\0');
        auto got = m_cache.Read(m_file, offset, bytes.data(), count);
        EXPECT_TRUE(got.Ok());
        bytes.resize(got.Ok() ? *got : 0);
        return bytes;
    }

    File m_file;
    File m_other; // another open of the same file, as another entry's
    TDataFileCache m_cache;
};

struct CacheStep {
    const char* Name;
    std::function<void(File& other, TDataFileCache& cache, File& file)> Change; // before the read
    uint64_t Offset;
    uint32_t Count;
};

void PutOther(File& file, uint64_t offset, std::string_view bytes)
{
    ASSERT_TRUE(file.WriteAt(offset, bytes.data(), static_cast<uint32_t>(bytes.size())).Ok());
}

void PutThroughCache(TDataFileCache& cache, File& file, uint64_t offset, std::string_view bytes)
{
    ASSERT_TRUE(cache.Write(file, offset, bytes.data(), static_cast<uint32_t>(bytes.size())).Ok());
}

TEST_F(DataFileCache, ReadsWhatAPlainReadReadsAfterEveryKindOfChange)
{
    File& file = Opened();
    auto none = [](File&, TDataFileCache&, File&) {};
    const std::vector<CacheStep> steps = {
        {"first read fills a page", none, 10, 20},
        {"the same bytes again", none, 10, 20},
        {"a read across a page boundary", none, kPage - 5, 10},
        {"a read that runs past the end", none, 5 * kPage + 90, 50},
        {"a read at the end", none, 5 * kPage + 100, 10},
        {"a read past the end", none, 9 * kPage, 10},
        {"our write inside a cached page",
            [](File&, TDataFileCache& c, File& f) { PutThroughCache(c, f, 12, "WRITTEN"); }, 0, 40},
        {"our append after the end",
            [](File&, TDataFileCache& c, File& f) { PutThroughCache(c, f, 5 * kPage + 100, "APPENDED\r\n"); },
            5 * kPage + 90, 40},
        {"our write past the end leaves zeros before it",
            [](File&, TDataFileCache& c, File& f) { PutThroughCache(c, f, 6 * kPage + 10, "FAR"); }, 5 * kPage + 100,
            kPage},
        {"another open's write of the same length",
            [](File& o, TDataFileCache&, File&) { PutOther(o, 14, "other"); }, 0, 40},
        {"another open's truncation",
            [](File& o, TDataFileCache&, File&) { ASSERT_TRUE(o.SetLength(2 * kPage + 3).Ok()); }, 2 * kPage - 10, 40},
        {"another open's growth",
            [](File& o, TDataFileCache&, File&) { PutOther(o, 2 * kPage + 3, "grown"); }, 2 * kPage, 40},
        {"a write to another file of this process",
            [](File&, TDataFileCache&, File&) {
                auto stray = File::Open(L"\\stray.txt", Platform::FileAccess::ReadWrite, Platform::FileShare::None,
                    Platform::FileDisposition::CreateAlways);
                ASSERT_TRUE(stray.Ok());
                PutOther(stray.Value(), 0, "x");
            },
            0, 100},
        {"a large read bypasses the pages", none, 0, TDataFileCache::kMaxReadAheadPages * kPage},
    };
    for (const CacheStep& step : steps) {
        step.Change(m_other, m_cache, file);
        ASSERT_TRUE(m_cache.Validate(file)) << step.Name;
        EXPECT_EQ(Cached(step.Offset, step.Count), Plain(step.Offset, step.Count)) << step.Name;
        auto length = m_cache.GetLength(file);
        ASSERT_TRUE(length.Ok());
        EXPECT_EQ(*length, *file.GetLength()) << step.Name;
    }
}

TEST_F(DataFileCache, ReadsBackAndForthMatchThePlainWayAcrossTheWholeFile)
{
    (void)Opened();
    const uint32_t size = 5 * kPage + 100;
    // A binary search's probes, then a scan forward in small steps.
    for (uint32_t low = 0, high = size; low + 26 < high;) {
        const uint32_t middle = (low + high) / 2;
        ASSERT_EQ(Cached(middle, 26), Plain(middle, 26)) << middle;
        (middle % 3 == 0 ? high : low) = middle;
    }
    for (uint32_t at = 0; at < size + 30; at += 37)
        ASSERT_EQ(Cached(at, 37), Plain(at, 37)) << at;
}

// Counts the reads and status queries that reach the system.
struct CacheCallCounts {
    static inline int Reads = 0;
    static inline int Stats = 0;
    static int64_t ReadAt(int fd, void* buffer, size_t count, int64_t offset)
    {
        ++Reads;
        return ::pread(fd, buffer, count, offset);
    }
    static int Stat(int fd, struct stat* info)
    {
        ++Stats;
        return ::fstat(fd, info);
    }
};

TEST_F(DataFileCache, RepeatedAndForwardReadsReachTheSystemOnlyForNewPages)
{
    File& file = Opened();
    Platform::FileCalls counting;
    counting.ReadAt = &CacheCallCounts::ReadAt;
    counting.Stat = &CacheCallCounts::Stat;
    Platform::ScopedFileCalls scoped(counting);
    CacheCallCounts::Reads = CacheCallCounts::Stats = 0;
    for (int i = 0; i < 1000; ++i) {
        ASSERT_TRUE(m_cache.Validate(file));
        ASSERT_EQ(Cached(100, 30).size(), 30u);
    }
    EXPECT_EQ(CacheCallCounts::Reads, 1);
    // The run folder holds the terminal's change count: no status query either.
    EXPECT_EQ(CacheCallCounts::Stats, 0);
    // A forward scan reads runs that double: far fewer reads than pages.
    CacheCallCounts::Reads = 0;
    for (uint32_t at = 0; at < 5 * kPage + 100; at += 100)
        (void)Cached(at, 100);
    EXPECT_LE(CacheCallCounts::Reads, 3);
}

TEST_F(DataFileCache, AnotherProcessOfTheSystemIsSeenThroughTheTerminalsCount)
{
    File& file = Opened();
    ASSERT_EQ(Cached(0, 8), Plain(0, 8));
    ASSERT_TRUE(Platform::GetFileChangeCounts().TerminalKnown);
    // The child writes the same number of bytes as a process of the system
    // does: the write, then the note of it (lock-free, safe after fork).
    const std::string path = (Root() / "c.dat").string();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int fd = ::open(path.c_str(), O_WRONLY);
        const bool written = fd >= 0 && ::pwrite(fd, "CHILD!!!", 8, 0) == 8;
        Platform::NoteFileChange();
        ::_exit(written ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(m_cache.Validate(file));
    EXPECT_EQ(Cached(0, 8), "CHILD!!!");
}

TEST_F(DataFileCache, WithoutTheTerminalsCountNothingIsKeptFromOneRunToTheNext)
{
    // A root without a run folder.
    std::filesystem::remove_all(Root() / ".vekrun");
    Platform::SetTerminalRoot(Root()); // the shared count is looked for again
    ASSERT_FALSE(Platform::GetFileChangeCounts().TerminalKnown);
    File& file = Opened();
    EXPECT_FALSE(m_cache.Validate(file));
    ASSERT_EQ(Cached(0, 8), Plain(0, 8));
    // A writer outside the platform layer, the same length and maybe the
    // same modification time.
    const int fd = ::open((Root() / "c.dat").c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, "OUTSIDE!", 8, 0), 8);
    ::close(fd);
    EXPECT_FALSE(m_cache.Validate(file));
    EXPECT_EQ(Cached(0, 8), "OUTSIDE!");
    EXPECT_FALSE(std::filesystem::exists(Root() / ".vekrun")) << "the count makes no run folder";
}

TEST_F(DataFileCache, AShareCountThatCannotBeHadIsLookedForOnceInAWhileAndAtOnceWhenTheFolderIsMade)
{
    // A run folder whose count cannot be opened: every look is an open that fails.
    std::filesystem::create_directories(Root() / ".vekrun" / "filechanges");
    Platform::SetTerminalRoot(Root()); // the shared count is looked for again
    static std::atomic<int> opens{0};
    opens = 0;
    Platform::FileCalls counting;
    counting.OpenWithoutLinks = [](const char* path, int flags, unsigned mode) {
        ++opens;
        return Platform::GetSystemFileCalls().OpenWithoutLinks(path, flags, mode);
    };
    {
        Platform::ScopedFileCalls scoped(counting);
        const auto started = std::chrono::steady_clock::now();
        for (int i = 0; i < 1000; ++i)
            ASSERT_FALSE(Platform::GetFileChangeCounts().TerminalKnown);
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
        // One look, and one more for every pause that passed (a slow machine).
        EXPECT_GE(opens.load(), 1);
        EXPECT_LE(opens.load(), 2 + elapsed / 100) << "a count that cannot be had is not looked for at every call";
    }
    // A root without a run folder, which this process then makes: the count
    // is there at once, not after the pause.
    std::filesystem::remove_all(Root() / ".vekrun");
    Platform::SetTerminalRoot(Root());
    ASSERT_FALSE(Platform::GetFileChangeCounts().TerminalKnown);
    (void)Platform::GetRunFolder();
    EXPECT_TRUE(Platform::GetFileChangeCounts().TerminalKnown) << "the folder made here is seen at once";
}

} // namespace

// --- Held writes (write-behind) --------------------------------------------------

struct HeldWriteStep {
    const char* Name;
    uint64_t Offset;
    std::string Bytes;
};

// Counts the writes that reach the system.
struct CacheWriteCounts {
    static inline int Writes = 0;
    static int64_t WriteAt(int fd, const void* buffer, size_t count, int64_t offset)
    {
        ++Writes;
        return ::pwrite(fd, buffer, count, offset);
    }
};

TEST_F(DataFileCache, HeldWritesReadAndLandAsWritesMadeAtOnce)
{
    // Each step is written through a holding cache into c.dat and at once
    // into a copy (p.dat, written beside the platform layer so that its
    // writes move no change count); reads and lengths through the cache
    // while held must be the copy's, and after a flush the two files the
    // same.
    MakeFile("p.dat", CachePattern(5 * kPage + 100));
    File& file = Opened();
    const int plain = ::open((Root() / "p.dat").c_str(), O_RDWR);
    ASSERT_GE(plain, 0);
    auto plainLength = [plain] {
        struct stat info {};
        return ::fstat(plain, &info) == 0 ? uint64_t(info.st_size) : 0;
    };
    auto plainRead = [plain](uint64_t at, uint32_t count) {
        std::string bytes(count, '\0');
        const ssize_t got = ::pread(plain, bytes.data(), count, static_cast<off_t>(at));
        bytes.resize(got > 0 ? size_t(got) : 0);
        return bytes;
    };
    m_cache.AllowHolding(true);
    const std::vector<HeldWriteStep> steps = {
        {"inside a page not read yet", 3 * kPage + 7, "inside"},
        {"across a page edge", kPage - 3, "across!"},
        {"over the same bytes again", kPage - 1, "AGAIN"},
        {"at the end", 5 * kPage + 100, "appended\r\n"},
        {"at the new end, across the next page", 5 * kPage + 110, std::string(2 * kPage, 'n')},
        {"past the end: a hole the file makes", 9 * kPage, "far"},
        {"a large write", 100, std::string(TDataFileCache::kMaxReadAheadPages * kPage, 'L')},
        {"after the large one", 50, "small"},
        {"a second run apart from the first", 7 * kPage, "apart"},
    };
    Platform::FileCalls counting;
    counting.WriteAt = &CacheWriteCounts::WriteAt;
    Platform::ScopedFileCalls scoped(counting);
    for (const HeldWriteStep& step : steps) {
        const auto size = static_cast<uint32_t>(step.Bytes.size());
        CacheWriteCounts::Writes = 0;
        ASSERT_TRUE(m_cache.Write(file, step.Offset, step.Bytes.data(), size, true).Ok()) << step.Name;
        if (m_cache.IsHolding()) {
            EXPECT_EQ(CacheWriteCounts::Writes, 0) << step.Name;
        }
        ASSERT_EQ(::pwrite(plain, step.Bytes.data(), size, static_cast<off_t>(step.Offset)), ssize_t(size));
        EXPECT_EQ(*m_cache.GetLength(file), plainLength()) << step.Name;
        for (uint64_t at : {uint64_t(0), step.Offset > 10 ? step.Offset - 10 : 0, plainLength() - 20}) {
            EXPECT_EQ(Cached(at, 40), plainRead(at, 40)) << step.Name << " at " << at;
        }
    }
    ASSERT_TRUE(m_cache.IsHolding());
    // Adjoining held bytes go in one write a run: two runs here.
    CacheWriteCounts::Writes = 0;
    ASSERT_TRUE(m_cache.Flush().Ok());
    EXPECT_EQ(CacheWriteCounts::Writes, 2);
    EXPECT_FALSE(m_cache.IsHolding());
    EXPECT_EQ(Plain(0, static_cast<uint32_t>(plainLength())), plainRead(0, static_cast<uint32_t>(plainLength())));
    // Held again, then the cache dropped (as a close does): written first.
    ASSERT_TRUE(m_cache.Write(file, 20, "dropped", 7, true).Ok());
    ASSERT_EQ(::pwrite(plain, "dropped", 7, 20), 7);
    ASSERT_TRUE(m_cache.IsHolding());
    m_cache.Drop();
    EXPECT_EQ(Plain(0, 64), plainRead(0, 64));
    // A long run of adjoining held pages goes in pieces of at most
    // kMaxJoinedPages pages, the bytes as one write would leave them.
    const uint32_t runPages = 2 * TDataFileCache::kMaxJoinedPages + 8;
    for (uint32_t page = 0; page < runPages; ++page) {
        const std::string bytes(kPage, static_cast<char>('a' + page % 26));
        const uint64_t at = 10 * uint64_t(kPage) + uint64_t(page) * kPage + 5;
        ASSERT_TRUE(m_cache.Write(file, at, bytes.data(), kPage, true).Ok());
        ASSERT_EQ(::pwrite(plain, bytes.data(), kPage, static_cast<off_t>(at)), ssize_t(kPage));
    }
    CacheWriteCounts::Writes = 0;
    ASSERT_TRUE(m_cache.Flush().Ok());
    EXPECT_EQ(CacheWriteCounts::Writes, 3); // 41 pages (the run starts 5 bytes into one): 16, 16 and 9
    EXPECT_EQ(Plain(0, static_cast<uint32_t>(plainLength())), plainRead(0, static_cast<uint32_t>(plainLength())));
    // Without AllowHolding a write goes to the file at once.
    m_cache.AllowHolding(false);
    ASSERT_TRUE(m_cache.Write(file, 30, "atonce", 6, true).Ok());
    EXPECT_FALSE(m_cache.IsHolding());
    EXPECT_EQ(Plain(30, 6), "atonce");
    ::close(plain);
}
