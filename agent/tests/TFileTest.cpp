/*
 * Tests TFile, the agent's file wrapper, and TPipe, a line queue built on it, against files under
 * a temporary terminal root, where a path such as "\\f.txt" names Root()/f.txt.
 * Platform::ScopedFileCalls swaps in other system calls for the life of its scope. This lets
 * RecordingWrite log the size of each write and fail writes on request, and lets FailingRename
 * refuse renames. SetUp resets that shared state before every test. TPipe is checked for taking
 * lines from the front and for refusing while another TFile, or a holder of its named mutex, has
 * the file, losing nothing when it refuses.
 */
#include "core/TFile.h"
#include "core/TPipe.h"

#include "platform/FileCalls.h"
#include "platform/NamedObjects.h"
#include "platform/tests/TemporaryTerminalRoot.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <future>
#include <optional>
#include <string>
#include <vector>

using VekAgent::TFile;

namespace {

// Sizes of the writes that reach the system, and a way to make them fail.
std::vector<size_t> g_writes;
// Only writes that went through are logged, so the size of g_writes counts the successful writes.
int g_failWritesAfter = -1; // -1: never; n: the writes after the first n fail (disk full)

int64_t RecordingWrite(int fd, const void* buffer, size_t count)
{
    // A failed write is not recorded, so the size stays at the limit and every later write fails
    // as well.
    if (g_failWritesAfter >= 0 && static_cast<int>(g_writes.size()) >= g_failWritesAfter) {
        errno = ENOSPC;
        return -1;
    }
    g_writes.push_back(count);
    // The call is passed on to the real system call so the file content can be checked afterwards.
    return Platform::GetSystemFileCalls().Write(fd, buffer, count);
}

// Refuses with EIO for any paths and flags.
int FailingRename(const char*, const char*, unsigned)
{
    errno = EIO;
    return -1;
}

class AgentFile : public VekTest::TemporaryTerminalRoot {
protected:
    void SetUp() override
    {
        TemporaryTerminalRoot::SetUp();
        // The shared globals are reset so that one test's fault settings cannot spill into the
        // next.
        g_writes.clear();
        g_failWritesAfter = -1;
    }

    // Every write goes through RecordingWrite while the object lives.
    static Platform::FileCalls Recording()
    {
        Platform::FileCalls calls;
        calls.Write = RecordingWrite;
        return calls;
    }

    // The lines ReadLine gives, "<null>" for each null, until two nulls in a row.
    static std::vector<std::string> Lines(TFile& file, size_t size)
    {
        std::vector<std::string> lines;
        // Eight guard bytes past size are filled with '#' and checked after every call, to catch
        // writes beyond the size given.
        std::vector<char> buffer(size + 8, '#');
        int nulls = 0;
        // A single null does not end the loop, because the "leading line end" case gives a null
        // before more lines. Two nulls in a row end it, and the 20-line cap bounds the loop if
        // nulls never come.
        while (nulls < 2 && lines.size() < 20) {
            const char* line = file.ReadLine(buffer.data(), size);
            nulls = line ? 0 : nulls + 1;
            lines.push_back(line ? std::string(line) : "<null>");
            // Nothing beyond the size the caller gave is touched.
            for (size_t i = size; i < buffer.size(); ++i)
                EXPECT_EQ(buffer[i], '#') << "byte " << i << " past a buffer of " << size;
        }
        return lines;
    }
};

TEST_F(AgentFile, OpenModesCheckCreateOrEmptyTheFile)
{
    // Read mode needs an existing file, ReadWrite creates an empty one when it is missing, and
    // Create empties any existing one. Modes 3 and -1 open nothing and leave the file as it was.
    const struct {
        int Mode;
        bool Exists;
        bool Opens;
        std::optional<std::string> After; // the content after opening; nullopt: no file
    } cases[] = {
        {TFile::kModeRead, false, false, std::nullopt},
        {TFile::kModeRead, true, true, "old"},
        {TFile::kModeReadWrite, false, true, ""},
        {TFile::kModeReadWrite, true, true, "old"},
        {TFile::kModeCreate, false, true, ""},
        {TFile::kModeCreate, true, true, ""},
        {3, true, false, "old"},
        {-1, false, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.Mode << " exists " << c.Exists);
        // Each case starts without the file, so one case's leftovers cannot decide the next.
        std::filesystem::remove(Root() / "f.txt");
        if (c.Exists)
            MakeFile("f.txt", "old");
        TFile file;
        EXPECT_EQ(file.Open(L"\\f.txt", c.Mode), c.Opens);
        EXPECT_EQ(file.IsOpen(), c.Opens);
        file.Close();
        EXPECT_EQ(HostExists("f.txt"), c.After.has_value());
        if (c.After) {
            EXPECT_EQ(ReadHost("f.txt"), *c.After);
        }
    }
}

TEST_F(AgentFile, AClosedFileAnswersFailureToEverything)
{
    TFile file;
    char buffer[16] = "untouched";
    // Every call on a file that was never opened fails, and a failed Open of a missing file leaves
    // it closed.
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 0u);
    EXPECT_EQ(file.Write("x", 1), 0u);
    EXPECT_EQ(file.Seek(0), -1);
    EXPECT_EQ(file.SeekToEnd(), -1);
    EXPECT_FALSE(file.Truncate());
    EXPECT_FALSE(file.RemoveHead(1));
    EXPECT_EQ(file.ReadLine(buffer, sizeof buffer), nullptr);
    EXPECT_EQ(file.WriteLine("x"), -1);
    EXPECT_EQ(file.Printf("%d", 1), -1);
    file.Close(); // closing a closed file does nothing
    EXPECT_FALSE(file.Open(L"\\missing.txt", TFile::kModeRead));
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 0u);
}

TEST_F(AgentFile, ReadLineTakesLinesAndSkipsTheirEnds)
{
    const std::string longLine(600, 'x');
    // CR LF, a lone CR and a lone LF all end a line, and the blank line between AB and CD is
    // skipped. A line longer than 512 bytes is cut at 512 even with 513 bytes of room, so 600
    // bytes come back as 512 then 88. The size includes the terminator: size 4 takes three
    // characters per call, and size 1 leaves room for none.
    const struct {
        const char* Name;
        std::string Content;
        size_t Size;
        std::vector<std::string> Lines;
    } cases[] = {
        {"two lines", "AB\r\n\r\nCD", 513, {"AB", "CD", "<null>", "<null>"}},
        {"leading line end", "\r\nAB", 513, {"<null>", "AB", "<null>", "<null>"}},
        {"bare feeds and returns", "A\nB\rC", 513, {"A", "B", "C", "<null>", "<null>"}},
        {"empty file", "", 513, {"<null>", "<null>"}},
        {"line over 512 bytes", longLine + "\r\nZ", 513,
         {std::string(512, 'x'), std::string(88, 'x'), "Z", "<null>", "<null>"}},
        // The caller's size bounds every copy: the rest comes next time.
        {"small buffer", "ABCDEF\r\nG", 4, {"ABC", "DEF", "G", "<null>", "<null>"}},
        {"line just fits", "ABC\r\nD", 4, {"ABC", "D", "<null>", "<null>"}},
        {"size one copies nothing", "AB", 1, {"<null>", "<null>"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        MakeFile("lines.txt", c.Content);
        TFile file;
        ASSERT_TRUE(file.Open(L"\\lines.txt", TFile::kModeRead));
        EXPECT_EQ(Lines(file, c.Size), c.Lines);
    }
}

TEST_F(AgentFile, ReadLineLeavesThePointerAtTheNextLine)
{
    MakeFile("lines.txt", "AB\r\n\r\nCD");
    TFile file;
    ASSERT_TRUE(file.Open(L"\\lines.txt", TFile::kModeRead));
    char line[513];
    ASSERT_NE(file.ReadLine(line, sizeof line), nullptr);
    EXPECT_STREQ(line, "AB");
    // Seek moves relative to the current position and returns the new one. After "AB" the pointer
    // is already past both line ends, at 6; Read then moves it to 8, so Seek(-2) returns 6.
    EXPECT_EQ(file.Seek(0), 6);
    char rest[8] = {};
    EXPECT_EQ(file.Read(rest, sizeof rest), 2u);
    EXPECT_STREQ(rest, "CD");

    // Size 0 reads nothing and moves nothing.
    EXPECT_EQ(file.Seek(-2), 6);
    EXPECT_EQ(file.ReadLine(line, 0), nullptr);
    EXPECT_EQ(file.Seek(0), 6);
}

TEST_F(AgentFile, WriteLineAppendsInBlocksOf512WithTheLineEndAfterTheText)
{
    // The text and its CR LF go out in writes of at most 512 bytes, and the line end is never
    // split. 1100 bytes give two full blocks and a last one of 76 + 2 = 78. 511 bytes leave one
    // byte of room, so the two line-end bytes form their own write.
    const struct {
        size_t Length;
        std::vector<size_t> Writes;
    } cases[] = {
        {2, {4}},
        {510, {512}},
        {511, {511, 2}},   // no room for both line-end bytes
        {512, {512, 2}},
        {1024, {512, 512, 2}},
        {1100, {512, 512, 78}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Length);
        // The file already holds a line and is opened read-write, so the expected content shows
        // that WriteLine appends at the end.
        MakeFile("out.txt", "old\r\n");
        const std::string text(c.Length, 'y');
        TFile file;
        ASSERT_TRUE(file.Open(L"\\out.txt", TFile::kModeReadWrite));
        // The log is cleared after Open so only WriteLine's writes are compared.
        g_writes.clear();
        {
            Platform::ScopedFileCalls calls(Recording());
            EXPECT_EQ(file.WriteLine(text), 0);
        }
        EXPECT_EQ(g_writes, c.Writes);
        file.Close();
        EXPECT_EQ(ReadHost("out.txt"), "old\r\n" + text + "\r\n");
    }
}

TEST_F(AgentFile, WriteLineFailsOnEmptyTextAndOnAFailedWrite)
{
    TFile file;
    ASSERT_TRUE(file.Open(L"\\out.txt", TFile::kModeCreate));
    EXPECT_EQ(file.WriteLine(""), -1);
    // The refused empty line wrote nothing, not even a line end.
    EXPECT_EQ(file.SeekToEnd(), 0);

    g_failWritesAfter = 1; // the second block finds the disk full
    {
        Platform::ScopedFileCalls calls(Recording());
        EXPECT_EQ(file.WriteLine(std::string(700, 'z')), -1);
    }
    // Only the first 512-byte block was written before the second one failed.
    EXPECT_EQ(g_writes, std::vector<size_t>{512});
}

TEST_F(AgentFile, PrintfWritesUpTo1023BytesAndNothingBeyond)
{
    TFile file;
    ASSERT_TRUE(file.Open(L"\\log.txt", TFile::kModeCreate));
    // "count=42;" is 9 bytes, and Printf returns the byte count.
    EXPECT_EQ(file.Printf("%s=%d;", "count", 42), 9);
    EXPECT_EQ(file.Printf("%s", std::string(1023, 'a').c_str()), 1023);
    // Results of 1024 bytes or more return -1 and, as the final content shows, write nothing. An
    // empty result returns 0.
    EXPECT_EQ(file.Printf("%s", std::string(1024, 'b').c_str()), -1);
    EXPECT_EQ(file.Printf("%s", std::string(5000, 'c').c_str()), -1);
    EXPECT_EQ(file.Printf("%s", ""), 0);
    file.Close();
    EXPECT_EQ(ReadHost("log.txt"), "count=42;" + std::string(1023, 'a'));
}

TEST_F(AgentFile, PrintfReportsAFailedWrite)
{
    TFile file;
    ASSERT_TRUE(file.Open(L"\\log.txt", TFile::kModeCreate));
    // With a limit of 0, the very first write fails.
    g_failWritesAfter = 0;
    Platform::ScopedFileCalls calls(Recording());
    EXPECT_EQ(file.Printf("%d", 12345), -1);
}

TEST_F(AgentFile, RemoveHeadKeepsTheRestAndStandsAtTheNewEnd)
{
    const struct {
        int64_t Count;
        std::string After;
    } cases[] = {
        {0, "0123456789"}, {4, "456789"}, {9, "9"}, {10, ""}, {25, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Count);
        MakeFile("q.txt", "0123456789");
        TFile file;
        ASSERT_TRUE(file.Open(L"\\q.txt", TFile::kModeReadWrite));
        EXPECT_TRUE(file.RemoveHead(c.Count));
        // Seek(0) reports the position, which RemoveHead leaves at the end of what remains.
        EXPECT_EQ(file.Seek(0), static_cast<int64_t>(c.After.size()));
        EXPECT_TRUE(file.IsOpen());
        EXPECT_EQ(file.Write("+", 1), 1u); // still open for writing
        file.Close();
        EXPECT_EQ(ReadHost("q.txt"), c.After + "+");
    }
    // Nothing is left beside the file.
    size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(Root()))
        entries += entry.path().filename() == ".vekrun" ? 0 : 1;
    EXPECT_EQ(entries, 1u);
}

TEST_F(AgentFile, RemoveHeadThatFailsLeavesTheFileWhole)
{
    const std::string content(3000, 'k');
    MakeFile("q.txt", content + "tail");
    TFile file;
    ASSERT_TRUE(file.Open(L"\\q.txt", TFile::kModeReadWrite));

    // Both faults strike the rewrite: the first fails every write while copying, and the second
    // hooks only Rename and refuses it. Neither changes q.txt or closes the file.
    const struct {
        const char* Name;
        Platform::FileCalls Calls;
    } faults[] = {
        {"disk full while copying", [] {
             Platform::FileCalls calls;
             calls.Write = RecordingWrite;
             return calls;
         }()},
        {"rename refused", [] {
             Platform::FileCalls calls;
             calls.Rename = FailingRename;
             return calls;
         }()},
    };
    for (const auto& fault : faults) {
        SCOPED_TRACE(fault.Name);
        g_writes.clear();
        g_failWritesAfter = 0;
        // This also checks that the previous failed RemoveHead left the pointer at 0.
        ASSERT_EQ(file.Seek(0), 0);
        {
            Platform::ScopedFileCalls calls(fault.Calls);
            EXPECT_FALSE(file.RemoveHead(1000));
        }
        EXPECT_EQ(ReadHost("q.txt"), content + "tail");
        EXPECT_TRUE(file.IsOpen());
    }

    // Another open of the file in this process keeps it as it is too.
    TFile reader;
    // An open TFile on the same file in this process makes RemoveHead refuse. Once it is closed,
    // removing the 3000 'k' bytes leaves "tail".
    ASSERT_TRUE(reader.Open(L"\\q.txt", TFile::kModeRead));
    EXPECT_FALSE(file.RemoveHead(1000));
    EXPECT_EQ(ReadHost("q.txt"), content + "tail");
    reader.Close();
    EXPECT_TRUE(file.RemoveHead(3000));
    file.Close();
    EXPECT_EQ(ReadHost("q.txt"), "tail");

    size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(Root()))
        entries += entry.path().filename() == ".vekrun" ? 0 : 1;
    EXPECT_EQ(entries, 1u) << "a temporary file was left behind";
}

TEST_F(AgentFile, ReadOnlyOpenIsNotRewritten)
{
    MakeFile("q.txt", "abc");
    TFile file;
    ASSERT_TRUE(file.Open(L"\\q.txt", TFile::kModeRead));
    // A file opened with kModeRead refuses both rewrites and stays as it was.
    EXPECT_FALSE(file.RemoveHead(1));
    EXPECT_FALSE(file.Truncate());
    file.Close();
    EXPECT_EQ(ReadHost("q.txt"), "abc");
}

// The pipe: one side appends, the other takes lines from the front.
TEST_F(AgentFile, PipeTakesTheFirstLineAndLeavesTheRest)
{
    MakeFile("pipe.txt", "first\r\nsecond\r\n");
    // TPipe is given only a path, and the file is opened within each operation.
    TPipe pipe(L"\\pipe.txt");
    char line[513];
    ASSERT_NE(pipe.ReadLine(line, sizeof line), nullptr);
    EXPECT_STREQ(line, "first");
    EXPECT_EQ(ReadHost("pipe.txt"), "second\r\n");
    EXPECT_FALSE(pipe.IsOpen()); // closed between operations
}

TEST_F(AgentFile, PipeDeliversEveryLineOnceInOrder)
{
    // The two sides name the file in different case and still share its lines.
    TPipe writer(L"\\PIPE.TXT");
    TPipe reader(L"\\pipe.txt");
    char line[513];
    EXPECT_EQ(reader.ReadLine(line, sizeof line), nullptr); // empty (and now created)
    EXPECT_EQ(writer.WriteLine("one"), 0);
    // An empty line is refused and leaves nothing in the pipe.
    EXPECT_EQ(writer.WriteLine(""), -1);
    EXPECT_EQ(writer.WriteLine("two"), 0);
    ASSERT_NE(reader.PeekLine(line, sizeof line), nullptr);
    EXPECT_STREQ(line, "one");
    EXPECT_EQ(ReadHost("pipe.txt"), "one\r\ntwo\r\n"); // a peek changes nothing
    std::vector<std::string> taken;
    while (reader.ReadLine(line, sizeof line))
        taken.emplace_back(line);
    EXPECT_EQ(taken, (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(ReadHost("pipe.txt"), "");
    // Once every line is taken, the file is empty and a peek gives null.
    EXPECT_EQ(reader.PeekLine(line, sizeof line), nullptr);
}

TEST_F(AgentFile, PipeHeldByTheOtherSideReportsFailureAndLosesNothing)
{
    MakeFile("pipe.txt", "kept\r\n");
    TPipe pipe(L"\\pipe.txt");
    char line[513];
    {
        TFile holder; // the other side in the middle of its operation
        // While this TFile is open, the pipe neither appends nor takes, so "late" is never
        // written.
        ASSERT_TRUE(holder.Open(L"\\pipe.txt", TFile::kModeReadWrite));
        EXPECT_EQ(pipe.WriteLine("late"), -1);
        EXPECT_EQ(pipe.ReadLine(line, sizeof line), nullptr);
    }
    {
        // A reader that peeks meanwhile: the line cannot be removed, so it
        // is not handed out either.
        TFile peeker;
        ASSERT_TRUE(peeker.Open(L"\\pipe.txt", TFile::kModeRead));
        EXPECT_EQ(pipe.ReadLine(line, sizeof line), nullptr);
    }
    EXPECT_EQ(ReadHost("pipe.txt"), "kept\r\n");
    ASSERT_NE(pipe.ReadLine(line, sizeof line), nullptr);
    EXPECT_STREQ(line, "kept");
    EXPECT_EQ(pipe.PeekLine(line, sizeof line), nullptr);
}

// The sharing rules hold within one program; another program (here a thread
// holding the pipe's named mutex, as that program's operation would) keeps
// the pipe from being rewritten or appended to meanwhile.
TEST_F(AgentFile, PipeHeldByAnotherProgramReportsFailure)
{
    MakeFolder("Queue");
    MakeFile("Queue/pipe.txt", "kept\r\n");
    // The hold name ignores the case of the path and differs between files.
    EXPECT_EQ(TPipe::GetHoldName(L"\\QUEUE\\Pipe.TXT"), TPipe::GetHoldName(L"\\Queue\\pipe.txt"));
    EXPECT_NE(TPipe::GetHoldName(L"\\Queue\\other.txt"), TPipe::GetHoldName(L"\\Queue\\pipe.txt"));

    // held makes the test wait until the thread has created the mutex, and release keeps the mutex
    // held until the checks are done.
    std::promise<void> held;
    std::promise<void> release;
    std::thread otherProgram([&] {
        auto mutex = Platform::NamedMutex::Create(TPipe::GetHoldName(L"\\queue\\PIPE.txt"), true);
        EXPECT_TRUE(mutex.Ok());
        held.set_value();
        release.get_future().wait();
        if (mutex)
            (*mutex)->Unlock();
    });
    held.get_future().wait();
    TPipe pipe(L"\\Queue\\pipe.txt");
    char line[16];
    // All three operations fail while the mutex is held, and the file keeps its line.
    EXPECT_EQ(pipe.WriteLine("late"), -1);
    EXPECT_EQ(pipe.ReadLine(line, sizeof line), nullptr);
    EXPECT_EQ(pipe.PeekLine(line, sizeof line), nullptr);
    release.set_value();
    otherProgram.join();

    EXPECT_EQ(ReadHost("Queue/pipe.txt"), "kept\r\n");
    // After release, appending and taking work again: "next" goes after "kept", and taking "kept"
    // leaves only "next".
    EXPECT_EQ(pipe.WriteLine("next"), 0);
    ASSERT_NE(pipe.ReadLine(line, sizeof line), nullptr);
    EXPECT_STREQ(line, "kept");
    EXPECT_EQ(ReadHost("Queue/pipe.txt"), "next\r\n");
}

TEST_F(AgentFile, PipeOfAMissingFolderFails)
{
    // A missing file in an existing folder is created, but here the folder itself is missing, so
    // every operation fails.
    TPipe pipe(L"\\NoSuchFolder\\pipe.txt");
    char line[16];
    EXPECT_EQ(pipe.WriteLine("x"), -1);
    EXPECT_EQ(pipe.ReadLine(line, sizeof line), nullptr);
    EXPECT_EQ(pipe.PeekLine(line, sizeof line), nullptr);
}

} // namespace
