// Adding to an archive that a killed process leaves: files added while the
// write handle is open go to a copy of the archive beside it, which takes the
// archive's place only when the handle closes. A process killed before that
// leaves the old archive whole, and the next add removes its copy.
#include "foundation/CVekZipArchive.h"
#include "foundation/tests/ZipTestHelpers.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using ZipArchiveKilledAdd = VekTest::ZipTerminalRoot;

std::vector<std::wstring> EntryNames(CVekZipArchive& zip)
{
    std::vector<std::wstring> names;
    CVekZipArchive::FindInfo first;
    if (zip.FindEntries(L"*", first)) {
        for (const CVekZipArchive::FindInfo* entry = &first; entry != nullptr; entry = entry->Next.get())
            names.push_back(entry->Name);
    }
    return names;
}

std::vector<std::string> HostNames(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(ZipArchiveKilledAdd, AnAdderKilledBeforeTheCloseLeavesTheOldArchive)
{
    MakeFile("Data/a.txt", "alpha");
    MakeFile("Data/b.txt", std::string(200000, 'b'));
    MakeFile("Data/c.txt", "gamma");
    {
        CVekZipArchive zip(L"\\Zips\\k.zip");
        ASSERT_TRUE(zip.AddFile(L"\\Data\\a.txt"));
        ASSERT_TRUE(zip.Close());
    }
    const std::string before = ReadHost("Zips/k.zip");

    const pid_t pid = ::fork();
    if (pid == 0) {
        CVekZipArchive zip(L"\\Zips\\k.zip");
        const bool added = zip.AddFile(L"\\Data\\b.txt"); // the write handle stays open
        if (added)
            ::raise(SIGKILL);
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child could not add";

    EXPECT_EQ(ReadHost("Zips/k.zip"), before);
    CVekZipArchive zip(L"\\Zips\\k.zip");
    EXPECT_EQ(EntryNames(zip), std::vector<std::wstring> { L"a.txt" });
    EXPECT_TRUE(zip.AddFile(L"\\Data\\c.txt"));
    ASSERT_TRUE(zip.Close());
    EXPECT_EQ(EntryNames(zip), (std::vector<std::wstring> { L"a.txt", L"c.txt" }));
    EXPECT_EQ(HostNames(Root() / "Zips"), std::vector<std::string> { "k.zip" }); // the killed copy is gone
}

} // namespace
