// The rollback journal of record inserts and deletes: a writer killed at any
// file-system call of an insert or a delete (a child process that kills itself
// there) leaves a file that the next open shows with the old records or the
// new ones; a failing call leaves the old ones and an error; a torn journal or
// one of another file is removed unused; a change still running in this
// process is not taken back by another open.
#include "DataFileFixture.h"

#include "foundation/TVekDatabaseJournal.h"
#include "foundation/TVekSortedDatabase.h"
#include "platform/File.h"
#include "platform/FileCalls.h"
#include "platform/TerminalPath.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using VekTest::DataFileFixture;

// 6000 records of 10 bytes: a move and a journal of one block each (each
// kill point costs a process; the crash check kills moves of many blocks).
constexpr uint32_t kRecords = 6000;
constexpr char kJournal[] = "d.dat:vekjournal";

std::string Record(uint32_t key)
{
    char record[11];
    std::snprintf(record, sizeof record, "%05u|%02u\r\n", key, key % 90 + 10);
    return record;
}

// Records of the even keys 0, 2, 4 ...: an odd key can go between any two.
std::string EvenRecords()
{
    std::string bytes;
    for (uint32_t key = 0; key < 2 * kRecords; key += 2)
        bytes += Record(key);
    return bytes;
}

// --- A writer that dies at a file-system call -----------------------------------

uint32_t g_killAt = 0; // in the child: the call that kills
uint32_t g_calls = 0;
bool g_partly = false; // a killing write gets half its bytes out first
int g_report = -1; // in the child: the pipe that tells which call killed

// Counts the call; at the killing one tells the parent its kind.
bool KillsNow(char kind)
{
    if (++g_calls != g_killAt)
        return false;
    static_cast<void>(::write(g_report, &kind, 1));
    return true;
}

int64_t KillingWrite(int fd, const void* buffer, size_t count)
{
    if (KillsNow('w')) {
        if (g_partly && count > 1)
            static_cast<void>(::write(fd, buffer, count / 2));
        ::raise(SIGKILL);
    }
    return ::write(fd, buffer, count);
}

int KillingFsync(int fd)
{
    if (KillsNow('f'))
        ::raise(SIGKILL);
    return ::fsync(fd);
}

int KillingUnlink(const char* path)
{
    if (KillsNow('u'))
        ::raise(SIGKILL);
    return ::unlink(path);
}

enum class Outcome { Ended, KilledAtWrite, KilledElsewhere };

// Runs change in a child process that kills itself (SIGKILL) at its kill-th
// write, fsync or unlink, before the call; a write partly: after writing half
// its bytes. A kill after an fsync or an unlink is the kill before the next
// call.
Outcome RunKilledAt(uint32_t kill, bool partly, const std::function<void()>& change)
{
    int report[2];
    EXPECT_EQ(::pipe(report), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(report[0]);
        g_report = report[1];
        g_killAt = kill;
        g_calls = 0;
        g_partly = partly;
        Platform::FileCalls calls;
        calls.Write = &KillingWrite;
        calls.Fsync = &KillingFsync;
        calls.Unlink = &KillingUnlink;
        Platform::SetFileCalls(calls);
        try {
            change();
        } catch (...) {
            ::_exit(2);
        }
        ::_exit(0);
    }
    ::close(report[1]);
    char kind = 0;
    const bool told = ::read(report[0], &kind, 1) == 1;
    ::close(report[0]);
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, 0), pid);
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL && told)
        return kind == 'w' ? Outcome::KilledAtWrite : Outcome::KilledElsewhere;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    return Outcome::Ended;
}

// --- A call that fails ------------------------------------------------------------

uint32_t g_failAt = 0;

int64_t FailingWrite(int fd, const void* buffer, size_t count)
{
    if (++g_calls == g_failAt) {
        static_cast<void>(::write(fd, buffer, count / 2));
        errno = ENOSPC;
        return -1;
    }
    return ::write(fd, buffer, count);
}

int FailingFsync(int fd)
{
    if (++g_calls == g_failAt) {
        errno = EIO;
        return -1;
    }
    return ::fsync(fd);
}

int FailingUnlink(const char* path)
{
    if (++g_calls == g_failAt) {
        errno = EACCES;
        return -1;
    }
    return ::unlink(path);
}

class TVekDatabaseJournalTest : public DataFileFixture {
protected:
    void SetUp() override
    {
        DataFileFixture::SetUp();
        Describe({ 5, 2 }, '|', "\r\n", 1);
    }

    // The file as the next open through the data-file layer shows it.
    std::string Reopened()
    {
        m_file.reset();
        m_description->TakeKeptFile().reset();
        m_description->SetCountKnown(false);
        m_file = OpenDataFile(*m_description);
        EXPECT_NE(m_file, nullptr);
        m_file.reset();
        m_description->TakeKeptFile().reset();
        return Bytes();
    }

    // A fresh file and description, as a new process has them.
    void Fresh(const std::string& content)
    {
        m_file.reset();
        m_description->TakeKeptFile().reset();
        m_description->SetCountKnown(false);
        m_description->SetCurrentRecord(0);
        std::filesystem::remove(Root() / kJournal);
        MakeFile("d.dat", content);
    }

    // Opens the file as an instruction does and makes one change.
    void Change(const std::function<void(TVekDatabase&)>& change)
    {
        std::unique_ptr<TVekDatabase> file = OpenDataFile(*m_description);
        ASSERT_NE(file, nullptr);
        change(*file);
    }
};

struct ChangeCase {
    const char* Label;
    std::function<void(TVekDatabase&)> Change;
    std::string After; // the file once the change is whole
    std::string
        Lost; // also whole: the file without the changed record (a key's change is a delete and an insert)
};

std::vector<ChangeCase> Changes()
{
    const std::string even = EvenRecords();
    constexpr uint32_t at = 10; // far from the end: nearly the whole file moves
    std::string inserted = even;
    inserted.insert(size_t(at) * 10, Record(2 * at - 1));
    std::string deleted = even;
    deleted.erase(size_t(at) * 10, 10);
    // Key 20 written with a value: deleted, then inserted again after the
    // record of the same key 20... none left, so where key 20 stands.
    std::string rewritten = even;
    rewritten.replace(size_t(at) * 10, 10, "00020|77\r\n");
    return {
        { "insert",
            [](TVekDatabase& file) {
                ASSERT_TRUE(file.GoToRecord(at));
                file.DeleteRecord(TVekDatabase::kInsertMode);
                const std::string record = Record(2 * at - 1);
                file.WriteRecord(record.data(), 8, false);
            },
            inserted, "" },
        { "delete",
            [](TVekDatabase& file) {
                ASSERT_TRUE(file.GoToRecord(at));
                file.DeleteRecord(TVekDatabase::kDeleteMode);
            },
            deleted, "" },
        { "value of a sorted record",
            [](TVekDatabase& file) {
                ASSERT_TRUE(file.GoToRecord(at));
                ASSERT_EQ(file.WriteField(1, "77", 2), 2);
            },
            rewritten, deleted },
    };
}

TEST_F(TVekDatabaseJournalTest, AWriterKilledAtAnyCallLeavesTheOldOrTheNewRecords)
{
    const std::string even = EvenRecords();
    for (const ChangeCase& c : Changes()) {
        if (!c.Lost.empty())
            continue; // two changes: the crash check kills those
        SCOPED_TRACE(c.Label);
        uint32_t killed = 0;
        Outcome run = Outcome::KilledElsewhere;
        for (uint32_t kill = 1; run != Outcome::Ended && kill < 100; ++kill) {
            for (bool partly : { false, true }) {
                SCOPED_TRACE(std::to_string(kill) + (partly ? " partly" : ""));
                Fresh(even);
                run = RunKilledAt(kill, partly, [&] { Change(c.Change); });
                if (run == Outcome::Ended)
                    break;
                ++killed;
                const std::string after = Reopened();
                EXPECT_TRUE(after == even || after == c.After)
                    << "the file holds " << after.size() << " bytes";
                EXPECT_FALSE(HostExists(kJournal));
                if (run != Outcome::KilledAtWrite)
                    break; // only a write has a part
            }
        }
        EXPECT_GT(killed, 8u); // the journal's calls, the moves, the flush and the removal
        Fresh(even);
        Change(c.Change);
        EXPECT_EQ(Bytes(), c.After);
        EXPECT_FALSE(HostExists(kJournal));
    }
}

TEST_F(TVekDatabaseJournalTest, AFailingCallLeavesTheOldRecordsAndAnError)
{
    const std::string even = EvenRecords();
    for (const ChangeCase& c : Changes()) {
        if (!c.Lost.empty())
            continue; // two changes: the first may stand when the second fails
        SCOPED_TRACE(c.Label);
        for (auto [kind, calls] : { std::pair { "write", Platform::FileCalls { nullptr, &FailingWrite } },
                 std::pair { "fsync", Platform::FileCalls { nullptr, nullptr, &FailingFsync } },
                 std::pair { "unlink",
                     Platform::FileCalls { nullptr, nullptr, nullptr, nullptr, &FailingUnlink } } }) {
            for (g_failAt = 1;; ++g_failAt) {
                SCOPED_TRACE(std::string(kind) + " " + std::to_string(g_failAt));
                Fresh(even);
                bool failed = false;
                {
                    g_calls = 0;
                    Platform::ScopedFileCalls failing(calls);
                    try {
                        Change(c.Change);
                    } catch (const TXCeptFile&) {
                        failed = true;
                    }
                }
                EXPECT_EQ(Bytes(), failed ? even : c.After);
                EXPECT_FALSE(HostExists(kJournal));
                if (g_calls < g_failAt)
                    break; // no call failed: the change ran whole
                EXPECT_TRUE(failed);
            }
        }
    }
}

TEST_F(TVekDatabaseJournalTest, AnOpenChangeIsNotTakenBackByAnotherOpenOfThisProcess)
{
    const std::string even = EvenRecords();
    const ChangeCase insert = Changes()[0];
    Fresh(even);
    TVekDatabase& file = Open(even);
    ASSERT_TRUE(file.GoToRecord(10));
    file.DeleteRecord(TVekDatabase::kInsertMode);
    EXPECT_TRUE(HostExists(kJournal)); // until the room is written
    m_description->TakeKeptFile().reset(); // as TLogicalFiles::CloseAll does
    const std::string record = Record(19);
    file.WriteRecord(record.data(), 8, false); // opens the file again
    EXPECT_EQ(Bytes(), insert.After);
    EXPECT_FALSE(HostExists(kJournal));

    // A room never written stays as the insert left it once the object ends.
    ASSERT_TRUE(file.GoToRecord(0));
    file.DeleteRecord(TVekDatabase::kInsertMode);
    m_file.reset();
    EXPECT_EQ(Bytes(), Record(0) + insert.After);
    EXPECT_FALSE(HostExists(kJournal));
}

class TornJournal : public DataFileFixture { };

TEST_F(TornJournal, ATornJournalOrOneOfAnotherFileIsRemovedUnused)
{
    // A whole journal of a delete at record 1 of "AAA BBB CCC", made while
    // the file held those records.
    const std::string records = "AAA\r\nBBB\r\nCCC\r\n";
    const std::string deleted = "AAA\r\nCCC\r\n";
    Describe({ 3 });
    MakeFile("d.dat", records);
    std::string whole;
    {
        Platform::Result<Platform::File> data
            = Platform::File::OpenHost(Root() / "d.dat", Platform::FileAccess::ReadWrite,
                Platform::FileShare::None, Platform::FileDisposition::OpenExisting);
        ASSERT_TRUE(data);
        TVekDatabaseJournal journal;
        journal.Begin(*data, 5, 5);
        whole = ReadHost(kJournal);
    } // the object ends with the journal open: it stays on disk
    ASSERT_EQ(whole.size(), TVekDatabaseJournal::kHeaderBytes + 10);

    auto flipped = [&](size_t at) {
        std::string bytes = whole;
        bytes[at] ^= 0x20;
        return bytes;
    };
    struct Case {
        const char* Label;
        std::string Journal;
        std::string File; // before the open
        bool Replaced; // the file renamed over by a new one (another inode)
        std::string Expected; // after the open
    };
    const Case cases[] = {
        { "whole: rolled back", whole, deleted, false, records },
        { "whole, the change not begun", whole, records, false, records },
        { "empty", "", deleted, false, deleted },
        { "header not yet written", std::string(40, '\0') + whole.substr(40), deleted, false, deleted },
        { "cut in the saved bytes", whole.substr(0, whole.size() - 1), deleted, false, deleted },
        { "cut in the header", whole.substr(0, 20), deleted, false, deleted },
        { "a saved byte changed", flipped(45), deleted, false, deleted },
        { "the length changed", flipped(16), deleted, false, deleted },
        { "whole, but the file was replaced since", whole, deleted, true, deleted },
        { "the file changed by more than the change", whole, "AAA\r\n", false, "AAA\r\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Label);
        m_description->SetCountKnown(false);
        // Written in place (the same inode), or made beside and renamed over.
        MakeFile(c.Replaced ? "new.dat" : "d.dat", c.File);
        if (c.Replaced)
            std::filesystem::rename(Root() / "new.dat", Root() / "d.dat");
        MakeFile(kJournal, c.Journal);
        TVekDatabase& file = Open({}, false);
        EXPECT_EQ(Bytes(), c.Expected);
        EXPECT_EQ(file.GetRecordCount(), c.Expected.size() / 5);
        EXPECT_FALSE(HostExists(kJournal));
        m_file.reset();
        m_description->TakeKeptFile().reset();
    }
}

TEST(TVekDatabaseJournalName, ASiblingNoTerminalPathCanName)
{
    EXPECT_EQ(TVekDatabaseJournal::PathOf("/r/My Documents/d.dat"), "/r/My Documents/d.dat:vekjournal");
    const std::string longName(250, 'n');
    const std::string journal = TVekDatabaseJournal::PathOf("/r/" + longName).filename().string();
    EXPECT_LE(journal.size(), 255u);
    EXPECT_EQ(journal.substr(0, 201), std::string(200, 'n') + "~");
    EXPECT_TRUE(journal.ends_with(":vekjournal"));
    EXPECT_NE(journal, TVekDatabaseJournal::PathOf("/r/" + longName + "x").filename().string());
    EXPECT_FALSE(Platform::ToHostPath(L"\\d.dat:vekjournal"));
}

} // namespace
