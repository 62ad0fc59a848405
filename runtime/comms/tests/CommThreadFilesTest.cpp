// The file commands of the communication thread against a host of the
// tests' own over TCP loopback: files received in the "#", numbered-line and
// radio layouts (committed only when the closing packet checks out, refused
// packets leaving the old file whole), files sent and requested, and the
// file management commands of server mode, every path kept inside the
// terminal root.
#include "WireFixture.h"

#include "foundation/TFile.h"
#include "platform/TerminalPath.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using ClassicHost::Framing;
using VekTest::WireFixture;

class CommFiles : public WireFixture {
protected:
    // The host path of a logical file name (in the project folder).
    std::filesystem::path HostPathOf(const std::string& name)
    {
        const std::wstring terminal = TFile::MakeAbsolutePath(files.GetFullPath(Platform::AnsiToWide(name), true));
        auto host = Platform::ToHostPath(terminal);
        EXPECT_TRUE(host);
        return host ? host.Value() : std::filesystem::path();
    }
    void Write(const std::string& name, std::string_view content)
    {
        const std::filesystem::path path = HostPathOf(name);
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary).write(content.data(), static_cast<std::streamsize>(content.size()));
    }
    // The content of a logical file; "(none)" when it does not exist.
    std::string Content(const std::string& name)
    {
        const std::filesystem::path path = HostPathOf(name);
        if (!std::filesystem::exists(path))
            return "(none)";
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    bool TemporaryLeft(const std::string& name)
    {
        return std::filesystem::exists(HostPathOf(name).parent_path() / "veknet.tmp")
            || std::filesystem::exists(HostPathOf(name).parent_path() / "VEKNET.TMP");
    }

    // Server mode on a link in framing.
    void Serve(Framing framing, const char* parameters = "", uint32_t version = 0)
    {
        Open(framing, parameters, version);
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
        EXPECT_EQ(Ask("QX", ""), "AK");
        EXPECT_EQ(Wait(), kFrameGood);
    }
};

TEST_F(CommFiles, FileManagementCommandsAnswerAsTheyDo)
{
    Serve(Framing::V3);
    Write("SRC", "source");
    Write("OLD", "a much longer old content");
    struct Step {
        const char* Command;
        const char* Data;
        const char* Answer;
    };
    for (const Step& step : {
             Step { "FA", "SRC|NEW", "AK File Copied" }, // a missing destination is made
             Step { "FA", "SRC|NEW", "AK File Copied" }, // an existing one grows
             Step { "FC", "SRC|OLD", "AK File Copied" }, // exactly the source's content
             Step { "FC", "GONE|OLD", "RJ File Not Found" },
             // A file is never appended or copied onto itself.
             Step { "FA", "OLD|OLD", "RJ Access Denied" },
             Step { "FC", "OLD|OLD", "RJ Access Denied" },
             Step { "FA", "SRC", "RJ Bad Command Trame" },
             Step { "FN", "SRC", "RJ Bad Command Trame" },
             Step { "FN", "NEW|OLD", "AK File Renamed" }, // onto an existing name
             Step { "FD", "GONE", "RJ File Not Found" },
             Step { "FD", "SRC", "AK File Deleted" },
         }) {
        EXPECT_EQ(Ask(step.Command, step.Data), step.Answer) << step.Command << " " << step.Data;
    }
    EXPECT_EQ(Content("OLD"), "sourcesource");
    EXPECT_EQ(Content("NEW"), "(none)");
    EXPECT_EQ(Content("SRC"), "(none)");
    EndServing();
}

TEST_F(CommFiles, EraseRemovesWhatItsKindNamesAndAlwaysAcknowledges)
{
    Serve(Framing::V3);
    for (const char* name : { "A", "B", "C" })
        Write(name, "x");
    Write("0101.VEK", "program"); // numeric names are programs
    MakeFile("Program Files/VEK/System/system.sys", "system");
    EXPECT_EQ(Ask("RZ", "3"), "AK");
    EXPECT_EQ(Ask("RZ", "x"), "AK");
    EXPECT_EQ(Content("A"), "x");
    EXPECT_EQ(Ask("RZ", "2|A|B"), "AK");
    EXPECT_EQ(Content("A") + Content("B") + Content("C"), "(none)(none)x");
    EXPECT_EQ(Ask("RZ", "2"), "AK");
    EXPECT_EQ(Content("C"), "(none)");
    EXPECT_EQ(Content("0101.VEK"), "program");
    EXPECT_EQ(Ask("RZ", "1"), "AK");
    EXPECT_EQ(Content("0101.VEK"), "(none)");
    EXPECT_EQ(ReadHost("Program Files/VEK/System/system.sys"), "system");
    EndServing();
}

TEST_F(CommFiles, NamesStayInsideTheTerminalRoot)
{
    Serve(Framing::V3);
    Write("SRC", "source");
    // Received files take lower-case paths: so does this name.
    const std::string name = Platform::WideToUtf8(Platform::ToLower(Root().filename().wstring())) + "-out.dat";
    const std::string climb = "..\\..\\..\\..\\..\\..\\..\\..\\";
    EXPECT_EQ(Ask("FC", "SRC|" + climb + "copied-" + name), "AK File Copied");
    EXPECT_EQ(Ask("TF", "#S|3|" + climb + name + "|new"), "AK");
    EXPECT_FALSE(std::filesystem::exists(Root().parent_path() / ("copied-" + name)));
    EXPECT_FALSE(std::filesystem::exists(Root().parent_path() / name));
    EXPECT_EQ(ReadHost("copied-" + name), "source");
    EXPECT_EQ(ReadHost(name), "new");
    EndServing();
}

TEST_F(CommFiles, AWholeFileInTheHeaderIsCommittedWithOneAcknowledgement)
{
    Serve(Framing::V3);
    Write("DATA", "old content");
    EXPECT_EQ(Ask("TF", "#S|5|DATA|fresh"), "AK");
    EXPECT_EQ(Content("data"), "fresh");
    EXPECT_FALSE(TemporaryLeft("DATA"));
    // An empty file ends right after its name.
    EXPECT_EQ(Ask("TM", "#S|0|EMPTY"), "AK");
    EXPECT_EQ(Content("EMPTY"), "");
    EndServing();
}

TEST_F(CommFiles, PacketsInSequenceAreCommittedAndAnyOtherCharacterIsRefused)
{
    Serve(Framing::V3);
    std::string expected = "head";
    EXPECT_EQ(Ask("TF", "#F|0|BIG|head"), "AK");
    for (const char* c : { "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "1" }) {
        EXPECT_EQ(Ask("TF", std::string("#") + c + "|" + c), "AK") << c;
        expected += c;
    }
    EXPECT_EQ(Ask("TF", "#L|" + std::to_string(expected.size()) + "|big|"), "AK");
    EXPECT_EQ(Content("BIG"), expected);

    struct Case {
        std::vector<std::string> Packets; // after the header "#F|0|BIG|x"
        const char* LastAnswer;
    };
    for (const Case& c : {
             Case { { "#0|a", "#0|b" }, "RJ Bad packet number" }, // repeated
             Case { { "#1|a" }, "RJ Bad packet number" }, // "0" must come first
             Case { { "#0|a", "#L|9|BIG|" }, "RJ Bad file size" },
             Case { { "#0|a", "#L|2|OTHER|" }, "RJ Bad file name" },
         }) {
        EXPECT_EQ(Ask("TF", "#F|0|BIG|x"), "AK");
        std::string answer;
        for (const std::string& packet : c.Packets)
            answer = Ask("TF", packet);
        EXPECT_EQ(answer, c.LastAnswer) << c.Packets.back();
        EXPECT_EQ(Content("BIG"), expected) << "a refused transfer leaves the old file";
        EXPECT_TRUE(TemporaryLeft("BIG"));
    }
    for (const auto& [header, answer] : std::vector<std::pair<std::string, std::string>> {
             { "S|1|X|y", "RJ" }, { "#X|1|X|y", "RJ Bad Sequence Number" }, { "#S|1X|y", "RJ Invalid File name" },
             { "#S|1|" + std::string(260, 'N') + "|y", "RJ Invalid File name" }, // longer than a name can be
             { "#S|1||y", "RJ Invalid File name" } })
        EXPECT_EQ(Ask("TF", header), answer) << header;
    EndServing();
}

TEST_F(CommFiles, ABrokenTransferLeavesTheOldFile)
{
    Serve(Framing::V3);
    Write("KEEP", "precious");
    EXPECT_EQ(Ask("TF", "#F|0|KEEP|new"), "AK");
    EXPECT_EQ(Ask("TF", "#0|data"), "AK");
    host->Drop();
    EXPECT_EQ(Wait(), kFrameLinkLost);
    EXPECT_EQ(Content("KEEP"), "precious");
}

TEST_F(CommFiles, AReceivedProgramIsUnloadedWithItsCompanion)
{
    std::vector<std::wstring> unloaded;
    TCommHooks hooks;
    hooks.UnloadProgram = [&](std::wstring_view path) { unloaded.emplace_back(path); };
    thread->SetHooks(hooks);
    Serve(Framing::V3);
    Write("0100.ptr", "old index");
    EXPECT_EQ(Ask("TF", "#S|5|0100.VEK|lines"), "AK");
    EXPECT_EQ(Content("0100.VEK"), "lines");
    EXPECT_EQ(Content("0100.ptr"), "(none)");
    EndServing();
    ASSERT_EQ(unloaded.size(), 1u);
    EXPECT_EQ(unloaded[0].substr(unloaded[0].size() - 5), L"\\0100");
}

TEST_F(CommFiles, NumberedLinesCodeLineEndsAndCloseWithTheirCount)
{
    Serve(Framing::V1, "", 13);
    EXPECT_EQ(Ask("TF", "LINES|001|A|#B|#"), "AK");
    EXPECT_EQ(Ask("TF", "LINES|002|C"), "AK");
    EXPECT_EQ(Ask("TF", "LINES|999|002"), "AK");
    EXPECT_EQ(Content("LINES"), "A\r\nB\r\nC");
    EXPECT_EQ(Ask("TF", "LINES|001|new"), "AK");
    EXPECT_EQ(Ask("TF", "LINES|999|005"), "RJ Invalid sequence");
    EXPECT_EQ(Content("LINES"), "A\r\nB\r\nC");
    // A packet without its number ends the transfer too.
    EXPECT_EQ(Ask("TF", "LINES|001|new"), "AK");
    EXPECT_EQ(Ask("TF", "LINES"), "RJ Invalid sequence");
    EXPECT_EQ(Content("LINES"), "A\r\nB\r\nC");
    EndServing();
}

TEST_F(CommFiles, TheRadioLayoutCarriesNoSizeAndClosesWithData)
{
    Serve(Framing::Radio);
    EXPECT_EQ(Ask("TF", "F|RADIO|ab"), "AK");
    EXPECT_EQ(Ask("TF", "0|cd"), "AK");
    EXPECT_EQ(Ask("TF", "L|ef"), "AK");
    EXPECT_EQ(Content("RADIO"), "abcdef");
    EXPECT_EQ(Ask("TF", "S|ONE|x"), "AK");
    EXPECT_EQ(Content("ONE"), "x");
    EndServing();
}

// What the terminal sends for a file, frame by frame, acknowledging each.
std::vector<std::string> Frames(ClassicHost::StreamHost& host, size_t count)
{
    std::vector<std::string> frames;
    for (size_t i = 0; i < count; ++i) {
        auto frame = host.Read();
        if (!frame)
            break;
        frames.push_back(frame->Command + " " + frame->Data);
        host.Answer("AK");
    }
    return frames;
}

TEST_F(CommFiles, SentFilesComeInPacketsOfTheProtocolsSize)
{
    struct Case {
        Framing Wire;
        uint32_t Version;
        const char* Content;
        std::vector<std::string> Expected;
    };
    for (const Case& c : {
             Case { Framing::V3, 0, "", { "TF #S|0|host.txt|" } },
             Case { Framing::V3, 0, "small", { "TF #S|5|host.txt|small" } },
             // Packets of 23 bytes: the header takes what room it leaves.
             Case { Framing::V3, 0, "abcdefghijklmnopqrst",
                 { "TF #F|20|host.txt|abcdefgh", "TF #0|ijklmnopqrst", "TF #L|20|host.txt|" } },
             // The radio layout numbers its first packet "1" and closes
             // with the rest; its "TF" frames end with 0x1D.
             Case { Framing::Radio, 0, "abcdefghijklmnopqrstuvwxyz0123456789ABCD",
                 { "TF F|40|host.txt|abcdefghi\x1D", "TF 1|jklmnopqrstuvwxyz0123\x1D", "TF L|456789ABCD\x1D" } },
             Case { Framing::V1, 13, "A\r\nB", { "TF host.txt|001|A|#B", "TF host.txt|999|001" } },
         }) {
        SCOPED_TRACE(c.Content);
        Open(c.Wire, "23", c.Version);
        Write("OUT", c.Content);
        Send("TF", "OUT|host.txt");
        EXPECT_EQ(Frames(*host, c.Expected.size()), c.Expected);
        EXPECT_EQ(Wait(), kFrameGood);
        thread->CloseLink(1);
    }
}

TEST_F(CommFiles, TheHostsFileRequestIsAnsweredWithTheFile)
{
    Serve(Framing::V3);
    Write("REPORT", "numbers");
    EXPECT_EQ(Ask("FR", "REPORT|remote.txt"), "AK");
    EXPECT_EQ(Frames(*host, 1), std::vector<std::string> { "TF #S|7|remote.txt|numbers" });
    EndServing();
}

TEST_F(CommFiles, AFileRequestOfTheTerminalReceivesTheHostsFile)
{
    Open(Framing::V3);
    Send("FR", "remote.txt|WANTED");
    auto request = host->Read();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->Command, "FR");
    EXPECT_EQ(request->Data, "remote.txt|WANTED");
    host->Answer("AK");
    host->SendData("TF", "#S|4|WANTED|data");
    auto answer = host->Read(true);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->Command, "AK");
    EXPECT_EQ(Wait(), kFrameGood);
    EXPECT_EQ(Content("WANTED"), "data");
}

TEST_F(CommFiles, ARadioFileRequestTakesTheHostsFileAsItsAnswer)
{
    Open(Framing::Radio);
    Send("FR", "remote.txt|WANTED");
    auto request = host->Read();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->Command, "FR");
    EXPECT_EQ(request->Data, "remote.txt|WANTED");
    // The request is not acknowledged: the host's file is the answer.
    EXPECT_EQ(Ask("TF", "F|WANTED|ab"), "AK");
    EXPECT_EQ(Ask("TF", "0|cd"), "AK");
    EXPECT_EQ(Ask("TF", "L|ef"), "AK");
    EXPECT_EQ(Wait(), kFrameGood);
    EXPECT_EQ(Content("WANTED"), "abcdef");

    // Anything but a file as the answer refuses the request; the frame is
    // not answered.
    Send("FR", "remote.txt|OTHER");
    ASSERT_TRUE(host->Read());
    host->SendData("FD", "WANTED");
    EXPECT_EQ(Wait(), kFrameRejected);
    EXPECT_EQ(Content("WANTED"), "abcdef");
}

} // namespace
