// A host's append ("FA") replaces the destination in one step, as a copy
// does: a write that fails on the way (the disk full) leaves the destination
// whole, with no temporary beside it; a good append still grows it.
#include "WireFixture.h"

#include "foundation/TFile.h"
#include "platform/FileCalls.h"
#include "platform/TerminalPath.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using ClassicHost::Framing;
using VekTest::WireFixture;

// Half of the first write gets out, then the disk is full.
int64_t HalfThenDiskFull(int fd, const void* buffer, size_t count)
{
    static_cast<void>(::write(fd, buffer, count / 2));
    errno = ENOSPC;
    return -1;
}

class CommAppend : public WireFixture {
protected:
    std::filesystem::path HostPathOf(const std::string& name)
    {
        auto host = Platform::ToHostPath(
            TFile::MakeAbsolutePath(files.GetFullPath(Platform::AnsiToWide(name), true)));
        EXPECT_TRUE(host);
        return host ? host.Value() : std::filesystem::path();
    }
    void Write(const std::string& name, const std::string& content)
    {
        const std::filesystem::path path = HostPathOf(name);
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary).write(content.data(), std::streamsize(content.size()));
    }
    std::string Content(const std::string& name)
    {
        std::ifstream in(HostPathOf(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::vector<std::string> Names(const std::string& name)
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(HostPathOf(name).parent_path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string Ask(std::string_view command, std::string_view data)
    {
        host->SendData(command, data);
        auto answer = host->Read(true);
        return answer ? answer->Command + (answer->Data.empty() ? "" : " " + answer->Data) : "(silence)";
    }
};

TEST_F(CommAppend, AFailedAppendLeavesTheDestinationWhole)
{
    Open(Framing::V3);
    thread->PostCommand(TCommThread::kCmdServerMode);
    const std::string source(5000, 's'); // several blocks of a copy
    Write("SRC", source);
    Write("DST", "old content\r\n");
    const std::vector<std::string> before = Names("DST");
    {
        Platform::FileCalls calls;
        calls.Write = &HalfThenDiskFull;
        Platform::ScopedFileCalls failing(calls);
        EXPECT_EQ(Ask("FA", "SRC|DST"), "RJ UnHandled");
    }
    EXPECT_EQ(Content("DST"), "old content\r\n");
    EXPECT_EQ(Names("DST"), before); // no temporary left
    EXPECT_EQ(Ask("FA", "SRC|DST"), "AK File Copied");
    EXPECT_EQ(Content("DST"), "old content\r\n" + source);
    EXPECT_EQ(Ask("QX", ""), "AK");
    EXPECT_EQ(Wait(), kFrameGood);
}

} // namespace
