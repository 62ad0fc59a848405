/*
 * Tests listing running processes, starting a program and reading its exit code (including the
 * errors for a missing file and for a file that is no program), and splitting a command line into
 * arguments.
 */
#include "platform/Process.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

using Platform::Error;

TEST(Process, ListsThisProcessByItsExecutableName)
{
    Platform::Result<std::vector<Platform::ProcessEntry>> processes = Platform::ListProcesses();
    ASSERT_TRUE(processes.Ok());
    // The name of this test's executable: the last part of the /proc/self/exe link, widened byte
    // by byte for comparison with the listed name.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").filename().string();
    bool found = false;
    for (const Platform::ProcessEntry& process : processes.Value())
        found = found || (process.ProcessId == static_cast<uint32_t>(::getpid()) &&
                             process.ExecutableName == std::wstring(self.begin(), self.end()));
    EXPECT_TRUE(found);
}

TEST(Process, StartsAProgramAndReportsItsExitCode)
{
    // The quoted group reaches sh as the one argument after -c, so the shell exits with 7.
    Platform::Result<Platform::StartedProcess> run =
        Platform::StartProcess(L"/bin/sh", L"-c \"exit 7\"", Platform::ProcessWait::UntilExit);
    ASSERT_TRUE(run.Ok());
    EXPECT_NE(run->ProcessId, 0u);
    ASSERT_TRUE(run->ExitCode.has_value());
    EXPECT_EQ(*run->ExitCode, 7);
    EXPECT_EQ(Platform::StartProcess(L"NoSuchProgram.exe", L"", Platform::ProcessWait::UntilExit)
                  .GetError(), Error::FileNotFound);
    const std::filesystem::path text = std::filesystem::temp_directory_path() / "vek-not-a-program";
    // A plain text file without execute permission is refused with AccessDenied.
    std::ofstream(text) << "plain text";
    const std::string name = text.string();
    EXPECT_EQ(Platform::StartProcess(std::wstring(name.begin(), name.end()), L"",
                  Platform::ProcessWait::UntilExit).GetError(), Error::AccessDenied);
    std::filesystem::permissions(text, std::filesystem::perms::owner_all); // executable, yet no program
    EXPECT_EQ(Platform::StartProcess(std::wstring(name.begin(), name.end()), L"",
                  Platform::ProcessWait::UntilExit).GetError(), Error::AccessDenied);
    std::filesystem::remove(text);
}

TEST(Process, SplitsCommandLinesAtBlanksAndKeepsQuotedGroups)
{
    using Args = std::vector<std::string>;
    EXPECT_EQ(Platform::SplitCommandLine(L"  -start  x "), (Args{"-start", "x"}));
    // A quote may begin inside a word: c"d e" becomes cd e. An empty pair of quotes gives an empty
    // argument, while runs of blanks outside quotes give none.
    EXPECT_EQ(Platform::SplitCommandLine(L"\"a b\" c\"d e\" \"\""), (Args{"a b", "cd e", ""}));
    EXPECT_EQ(Platform::SplitCommandLine(L""), Args{});
}

} // namespace
