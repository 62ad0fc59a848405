// The file names a host gives in its file commands, against the terminal
// over TCP loopback: control bytes are refused, a received file's temporary
// stays in its target's folder, a path the root refuses is answered as
// access denied, and no symbolic link in the root lets a received, appended,
// copied or renamed file land outside it.
#include "WireFixture.h"

#include "foundation/TFile.h"
#include "platform/TerminalPath.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using ClassicHost::Framing;
using VekTest::WireFixture;

class CommHostNames : public WireFixture {
protected:
    void SetUp() override
    {
        WireFixture::SetUp();
        std::string folder = (fs::temp_directory_path() / "vek-outside-XXXXXX").string();
        ASSERT_NE(::mkdtemp(folder.data()), nullptr);
        m_outside = folder;
    }
    void TearDown() override
    {
        WireFixture::TearDown();
        std::error_code error;
        fs::remove_all(m_outside, error);
    }

    const fs::path& Outside() const { return m_outside; }

    // The host path of a logical file name (in the project folder).
    fs::path HostPathOf(const std::string& name)
    {
        const std::wstring terminal =
            TFile::MakeAbsolutePath(files.GetFullPath(Platform::AnsiToWide(name), true));
        auto host = Platform::ToHostPath(terminal);
        EXPECT_TRUE(host);
        return host ? host.Value() : fs::path();
    }
    void Write(const std::string& name, std::string_view content)
    {
        const fs::path path = HostPathOf(name);
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary)
            .write(content.data(), static_cast<std::streamsize>(content.size()));
    }

    // Makes the host entry a link to a file outside the root yet to be made.
    void LinkOut(const fs::path& entry, const std::string& outsideName)
    {
        fs::create_directories(entry.parent_path());
        fs::create_symlink(m_outside / outsideName, entry);
    }

    void Serve(Framing framing, uint32_t version = 0)
    {
        Open(framing, "", version);
        thread->PostCommand(TCommThread::kCmdServerMode);
    }
    // A host request and the terminal's reply: "CMD text".
    std::string Ask(std::string_view command, std::string_view data)
    {
        host->SendData(command, data);
        auto answer = host->Read(true);
        return answer ? answer->Command + (answer->Data.empty() ? "" : " " + answer->Data) : "(silence)";
    }
    void EndServing()
    {
        const std::string answer = Ask("QX", "");
        EXPECT_EQ(answer, "AK");
        if (answer != "AK") {
            host->Drop(); // a transfer left open took the request for a packet
            (void)Wait();
            return;
        }
        EXPECT_EQ(Wait(), kFrameGood);
    }

    // Every entry of the root and of the outside folder whose name holds a
    // control byte.
    std::vector<std::string> NamesWithControlBytes() const
    {
        std::vector<std::string> found;
        for (const fs::path& folder : {Root(), m_outside}) {
            for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
                const std::string name = entry.path().filename().string();
                for (unsigned char c : name) {
                    if (c < 0x20) {
                        found.push_back(name);
                        break;
                    }
                }
            }
        }
        return found;
    }

private:
    fs::path m_outside;
};

TEST_F(CommHostNames, ControlBytesInAFileNameAreRefusedInEveryCommand)
{
    struct Case {
        Framing Wire;
        uint32_t Version;
        const char* Command;
        std::string Data;
    };
    const Case cases[] = {
        {Framing::V3, 0, "TF", std::string("#S|1|A\x1b[2JB|x")}, // an escape sequence
        {Framing::V3, 0, "TM", std::string("#S|1|A\r\nB|x")},    // a line end
        {Framing::V3, 0, "TF", std::string("#S|1|\x01\x02|x")},
        {Framing::V3, 0, "FA", std::string("SRC|A\nB")},
        {Framing::V3, 0, "FC", std::string("SRC|A\x1b" "B")},
        {Framing::V3, 0, "FN", std::string("SRC|A\tB")},
        {Framing::V1, 13, "TF", std::string("A\x07" "B|001|x")},
        {Framing::Radio, 0, "TF", std::string("S|A\x1b" "B|x")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Command + (" " + c.Data));
        Serve(c.Wire, c.Version);
        Write("SRC", "source");
        EXPECT_EQ(Ask(c.Command, c.Data), "RJ Invalid File name");
        EndServing();
        thread->CloseLink(1);
        EXPECT_EQ(NamesWithControlBytes(), std::vector<std::string>());
    }
    // The source of a refused rename is still there.
    EXPECT_TRUE(fs::exists(HostPathOf("SRC")));
}

TEST_F(CommHostNames, TheTemporaryOfAReceivedFileStaysInItsTargetsFolder)
{
    Serve(Framing::V3);
    // Committed where the name says, through either separator.
    EXPECT_EQ(Ask("TF", "#S|3|sub/whole.dat|new"), "AK");
    EXPECT_EQ(ReadHost(HostPathOf("sub\\whole.dat").lexically_relative(Root()).string()), "new");
    // A refused transfer leaves its temporary beside its target, not in the
    // folder the name starts in.
    EXPECT_EQ(Ask("TF", "#F|0|deep/er/part.dat|ab"), "AK");
    EXPECT_EQ(Ask("TF", "#5|cd"), "RJ Bad packet number");
    const fs::path folder = HostPathOf("deep\\er\\part.dat").parent_path();
    EXPECT_TRUE(fs::exists(folder / "VEKNET.TMP"));
    EXPECT_FALSE(fs::exists(HostPathOf("x").parent_path() / "VEKNET.TMP"));
    EXPECT_FALSE(fs::exists(folder.parent_path() / "VEKNET.TMP"));
    EndServing();
}

TEST_F(CommHostNames, APathTheRootRefusesIsAnsweredAccessDenied)
{
    LinkOut(HostPathOf("LINKED"), "linked.dat");
    struct Case {
        Framing Wire;
        uint32_t Version;
        std::string Data;
    };
    const Case cases[] = {
        {Framing::V3, 0, "#S|1|\\.vekrun\\stolen.obj|y"}, // the run folder
        {Framing::V3, 0, "#S|3|LINKED|new"},               // a link out of the root
        {Framing::V1, 13, "LINKED|001|new"},
        {Framing::Radio, 0, "S|LINKED|new"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Data);
        Serve(c.Wire, c.Version);
        EXPECT_EQ(Ask("TF", c.Data), "RJ Access Denied");
        EndServing();
        thread->CloseLink(1);
    }
    EXPECT_FALSE(fs::exists(Outside() / "linked.dat"));
    EXPECT_FALSE(fs::exists(Root() / ".vekrun" / "stolen.obj"));
}

TEST_F(CommHostNames, ADanglingLinkOutOfTheRootTakesNothingThatTheHostSends)
{
    Serve(Framing::V3);
    Write("SRC", "source");
    // The temporary of every receive in the project folder, and a file the
    // host appends, copies or renames to, each a link to a file outside yet
    // to be made.
    LinkOut(HostPathOf("SRC").parent_path() / "VEKNET.TMP", "received.tmp");
    for (const char* name : {"APPENDED", "COPIED", "RENAMED"})
        LinkOut(HostPathOf(name), name);
    EXPECT_EQ(Ask("TF", "#S|3|DATA|new"), "RJ Access Denied");
    EXPECT_EQ(Ask("FA", "SRC|APPENDED"), "RJ Access Denied");
    EXPECT_EQ(Ask("FC", "SRC|COPIED"), "RJ Access Denied");
    EXPECT_EQ(Ask("FN", "SRC|RENAMED"), "RJ Access Denied");
    EndServing();
    EXPECT_TRUE(fs::is_empty(Outside()));
    EXPECT_EQ(ReadHost(HostPathOf("SRC").lexically_relative(Root()).string()), "source");
}

} // namespace
