// Symbolic links in the terminal root: a link that leads outside it, whether
// its target exists yet or not, never lets a file call create, write, change
// or remove anything outside the root; links that stay inside keep working.
#include "platform/File.h"
#include "platform/FileCalls.h"
#include "platform/FileSystem.h"
#include "platform/FileTime.h"
#include "platform/ReplaceFile.h"
#include "platform/TerminalPath.h"
#include "platform/tests/TemporaryTerminalRoot.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Platform::Error;
using Platform::File;
using Platform::FileAccess;
using Platform::FileDisposition;
using Platform::FileShare;

// A root and, beside it, a folder outside it that the links aim at.
class TerminalRootLinks : public VekTest::TemporaryTerminalRoot {
protected:
    void SetUp() override
    {
        TemporaryTerminalRoot::SetUp();
        std::string folder = (fs::temp_directory_path() / "vek-outside-XXXXXX").string();
        ASSERT_NE(::mkdtemp(folder.data()), nullptr);
        m_outside = folder;
        std::ofstream(m_outside / "existing.txt") << "outside";
        MakeFile("Data/t.txt", "inside");
    }

    void TearDown() override
    {
        std::error_code error;
        fs::remove_all(m_outside, error);
        TemporaryTerminalRoot::TearDown();
    }

    const fs::path& Outside() const { return m_outside; }

    // A link under the root (relative host path) to target, which is taken
    // as it is: relative to the link's folder, or absolute.
    void Link(const std::string& relative, const fs::path& target)
    {
        fs::create_directories((Root() / relative).parent_path());
        fs::create_symlink(target, Root() / relative);
    }

    // Every entry below the outside folder with its content: what must not
    // change.
    std::map<std::string, std::string> OutsideState() const
    {
        std::map<std::string, std::string> state;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(m_outside)) {
            std::string& seen = state[entry.path().lexically_relative(m_outside).string()];
            struct stat info {};
            ::lstat(entry.path().c_str(), &info);
            if (S_ISLNK(info.st_mode)) {
                seen = "link to " + fs::read_symlink(entry.path()).string();
                continue;
            }
            std::ifstream in(entry.path(), std::ios::binary);
            seen = std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())
                + " mode " + std::to_string(info.st_mode) + " time " + std::to_string(info.st_mtim.tv_sec)
                + "." + std::to_string(info.st_mtim.tv_nsec);
        }
        return state;
    }

    // Writes text through a File opened with disposition.
    static Error WriteThrough(const std::wstring& path, FileDisposition disposition, std::string_view text)
    {
        Platform::Result<File> file = File::Open(path, FileAccess::ReadWrite, FileShare::None, disposition);
        if (!file)
            return file.GetError();
        if (Platform::Status status = file->Write(text.data(), static_cast<uint32_t>(text.size())); !status)
            return status.GetError();
        return file->Close().GetError();
    }

private:
    fs::path m_outside;
};

// Every call that creates, writes, changes or removes, on one terminal path.
// Each answers its error; "moved" and "copied" take the path as their target.
std::vector<std::pair<std::string, Error>> WriteCalls(const std::wstring& path)
{
    Platform::FileTime time;
    (void)Platform::UtcToFileTime({2020, 1, 2, 3, 4, 5, 0, 0}, time);
    std::vector<std::pair<std::string, Error>> answers;
    for (FileDisposition disposition : {FileDisposition::CreateNew, FileDisposition::CreateAlways,
             FileDisposition::OpenAlways, FileDisposition::OpenExisting, FileDisposition::TruncateExisting}) {
        Platform::Result<File> file = File::Open(path, FileAccess::ReadWrite, FileShare::None, disposition);
        if (file)
            (void)file->Write("x", 1);
        answers.emplace_back("open " + std::to_string(static_cast<int>(disposition)), file.GetError());
    }
    answers.emplace_back("replaced", Platform::ReplaceTerminalFile(path, "replaced").GetError());
    Platform::Result<Platform::FileReplacement> replacement = Platform::FileReplacement::BeginTerminal(path);
    answers.emplace_back("replacement",
        replacement ? replacement->Commit().GetError() : replacement.GetError());
    answers.emplace_back("copied",
        Platform::CopyFile(L"\\Data\\t.txt", path, Platform::CopyMode::Overwrite).GetError());
    answers.emplace_back("attributes",
        Platform::SetFileAttributes(path, Platform::FileAttribute::ReadOnly).GetError());
    answers.emplace_back("times", Platform::SetFileTimes(path, nullptr, &time, &time).GetError());
    answers.emplace_back("folder", Platform::CreateDirectory(path).GetError());
    answers.emplace_back("deleted", Platform::DeleteFile(path).GetError());
    answers.emplace_back("folder removed", Platform::RemoveDirectory(path).GetError());
    answers.emplace_back("moved away", Platform::MoveFile(path, L"\\Data\\away.txt").GetError());
    answers.emplace_back("moved",
        Platform::MoveFile(L"\\Data\\t.txt", path, Platform::MoveMode::ReplaceFile).GetError());
    return answers;
}

TEST_F(TerminalRootLinks, ALinkThatLeadsOutsideIsRefusedToEveryCallExistingOrNot)
{
    const std::string outName = Outside().filename().string();
    Link("dangling", Outside() / "new.txt");                   // to a file yet to be made
    Link("existing", Outside() / "existing.txt");              // to a file
    Link("folder", Outside());                                 // to a folder
    Link("Data/climb", "../../" + outName + "/climbed.txt");   // relative, climbing out
    Link("up", "..");                                          // the root's parent
    Link("chain1", "chain2");                                  // a chain of links inside
    Link("chain2", "Data/chain3");                             // that ends outside
    Link("Data/chain3", Outside() / "chained.txt");
    Link("viaFolder", "folder");                               // a folder link behind a link
    Link("loop1", "loop2");
    Link("loop2", "loop1");
    fs::create_symlink(Root() / "Data" / "t.txt", Outside() / "back"); // leaves the root and comes back
    const std::map<std::string, std::string> before = OutsideState();

    const std::wstring paths[] = {L"\\dangling", L"\\DANGLING", L"\\existing", L"\\folder\\new.txt",
        L"\\folder\\existing.txt", L"\\Data\\climb", L"\\up\\" + fs::path(outName).wstring() + L"\\new.txt",
        L"\\chain1", L"\\viaFolder\\new.txt", L"\\Data\\..\\dangling", L"\\folder\\back", L"\\loop1"};
    for (const std::wstring& path : paths) {
        SCOPED_TRACE(fs::path(path).string());
        EXPECT_EQ(Platform::ToHostPath(path).GetError(), Error::AccessDenied);
        for (const auto& [call, error] : WriteCalls(path))
            EXPECT_EQ(error, Error::AccessDenied) << call;
    }
    EXPECT_EQ(OutsideState(), before);
    // The links themselves are still there, and so is the file inside.
    EXPECT_TRUE(fs::is_symlink(Root() / "dangling"));
    EXPECT_EQ(ReadHost("Data/t.txt"), "inside");
}

TEST_F(TerminalRootLinks, LinksThatStayInsideTheRootKeepWorking)
{
    MakeFolder("Docs");
    Link("toFile", "Data/t.txt");                 // relative, to a file
    Link("toNew", Root() / "Data" / "new.txt");   // absolute, to a file yet to be made
    Link("toFolder", Root() / "Docs");            // absolute, to a folder
    Link("Data/back", "../Data/t.txt");           // climbing and coming back
    Link("hop1", "hop2");                         // a chain
    Link("hop2", "Docs/hopped.txt");
    struct Case {
        const wchar_t* Path;
        const char* Lands; // host path under the root that the write reaches
    };
    const Case cases[] = {
        {L"\\toFile", "Data/t.txt"},
        {L"\\TOFILE", "Data/t.txt"},
        {L"\\toNew", "Data/new.txt"},
        {L"\\toFolder\\made.txt", "Docs/made.txt"},
        {L"\\tofolder\\MADE.TXT", "Docs/made.txt"},
        {L"\\Data\\back", "Data/t.txt"},
        {L"\\hop1", "Docs/hopped.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fs::path(c.Path).string());
        ASSERT_EQ(WriteThrough(c.Path, FileDisposition::CreateAlways, "written"), Error::Success);
        EXPECT_EQ(ReadHost(c.Lands), "written");
    }
    // The link stays a link, and removing it leaves what it points at.
    EXPECT_TRUE(fs::is_symlink(Root() / "toFile"));
    EXPECT_TRUE(Platform::DeleteFile(L"\\toFile").Ok());
    EXPECT_FALSE(fs::is_symlink(Root() / "toFile"));
    EXPECT_EQ(ReadHost("Data/t.txt"), "written");
}

TEST_F(TerminalRootLinks, ADanglingLinkIntoTheRunFolderIsRefused)
{
    MakeFolder(".vekrun");
    Link("run", ".vekrun/new.obj");
    Link("Data/run", "../.VEKRUN/x");
    for (const wchar_t* path : {L"\\run", L"\\Data\\run"}) {
        SCOPED_TRACE(fs::path(path).string());
        EXPECT_EQ(WriteThrough(path, FileDisposition::OpenAlways, "x"), Error::AccessDenied);
    }
    EXPECT_FALSE(HostExists(".vekrun/new.obj"));
}

// What the injected open puts in the way between the check and the open: the
// entry g_swapped becomes a link to g_swappedTo.
fs::path g_swapped;
fs::path g_swappedTo;

int SwapThenOpen(const char* path, int flags, unsigned mode)
{
    fs::remove_all(g_swapped);
    fs::create_symlink(g_swappedTo, g_swapped);
    return Platform::GetSystemFileCalls().OpenWithoutLinks(path, flags, mode);
}

bool KernelHasOpenat2()
{
    open_how how{};
    how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    const int fd = static_cast<int>(::syscall(SYS_openat2, AT_FDCWD, "/", &how, sizeof how));
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

TEST_F(TerminalRootLinks, ALinkPutInPlaceAfterTheCheckIsNotFollowed)
{
    struct Case {
        const char* Swapped; // under the root
        fs::path To;
        bool WholePath; // a folder on the way: caught where the kernel checks the whole path
    };
    const Case cases[] = {
        {"Data/t.txt", Outside() / "raced.txt", false},
        {"Data/t.txt", Outside() / "existing.txt", false},
        {"Data", Outside(), true},
    };
    const std::map<std::string, std::string> before = OutsideState();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Swapped);
        if (c.WholePath && !KernelHasOpenat2())
            continue; // only the last component is checked at the open there
        fs::remove_all(Root() / "Data");
        MakeFile("Data/t.txt", "inside");
        g_swapped = Root() / c.Swapped;
        g_swappedTo = c.To;
        Platform::FileCalls calls;
        calls.OpenWithoutLinks = &SwapThenOpen;
        Platform::ScopedFileCalls inject(calls);
        EXPECT_EQ(WriteThrough(L"\\Data\\t.txt", FileDisposition::OpenAlways, "raced"), Error::AccessDenied);
    }
    EXPECT_EQ(OutsideState(), before);
}

} // namespace
