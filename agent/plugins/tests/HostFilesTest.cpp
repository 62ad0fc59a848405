// The file-transfer plug-in against the real agent, with vekhost as the host
// over protocol 3.1 on UDP: pushes in both forms, pulls of patterns, status,
// listings, the file commands, the clock, aliases, and every way a host might
// try to reach outside the terminal root.
#include "agent/plugins/tests/PluginHost.h"

#include "foundation/Checksums.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <regex>
#include <thread>

namespace {

using VekTest::PluginHost;
namespace fs = std::filesystem;

class HostFiles : public PluginHost {
protected:
    // No temporary of a replacement is left in a folder.
    static void ExpectNoTemporaries(const fs::path& folder)
    {
        for (const std::string& name : Names(folder))
            EXPECT_EQ(name.find(".vekrep"), std::string::npos) << name << " left in " << folder;
    }
};

// A file that fits one block goes as "#S", a longer one as "#F", "#0".. and
// "#L"; either way the target is replaced whole, and names find existing
// files in any letter case and through aliases.
TEST_F(HostFiles, PushesInBothFormsReplaceTheTargetWhole)
{
    WriteAgentIni("[Alias]\nP=\\My Documents\\\n");
    Write(m_default / "small.txt", "old small");
    Write(m_root / "My Documents" / "Big.bin", "old big");
    Start();
    const std::string small = "new small content";
    const std::string big = Pattern(5000, 1);
    const auto smallFile = HostFile("small", small);
    const auto bigFile = HostFile("big", big);
    const auto lines = Run("push " + smallFile.string() + " SMALL.TXT 512\n" // relative: DEFAULT
        + "push " + bigFile.string() + " P:big.BIN 512\n" // one-letter alias, another case
        + "push " + bigFile.string() + " <DATA>\\copy.bin 4096\n" // bracketed alias, folder made
        + "push " + smallFile.string() + " \\program%20files\\vek\\projects\\default\\other.txt 512\n");
    ASSERT_EQ(lines.size(), 4u);
    for (const std::string& line : lines)
        EXPECT_EQ(line.substr(0, 8), "push AK ") << line;
    EXPECT_EQ(Read(m_default / "small.txt"), small);
    EXPECT_EQ(Read(m_root / "My Documents" / "Big.bin"), big);
    EXPECT_EQ(Read(m_root / "Program Files" / "VEK" / "Data" / "copy.bin"), big);
    EXPECT_EQ(Read(m_default / "other.txt"), small);
    EXPECT_EQ(Names(m_default), (std::vector<std::string> { "other.txt", "small.txt" }));
    ExpectNoTemporaries(m_root / "My Documents");
}

// A broken push is refused with the reason and leaves the old target and no
// temporary behind, in both forms.
TEST_F(HostFiles, ABrokenPushKeepsTheOldTargetAndLeavesNoTemporary)
{
    Write(m_default / "keep.dat", "the old content");
    Start();
    const auto big = HostFile("big", Pattern(3000, 2));
    const auto small = HostFile("small", "short");
    const struct {
        std::string Line;
        std::string Answer;
    } cases[] = {
        { "push " + big.string() + " keep.dat 512 badseq", "push RJ bad%20sequence" },
        { "push " + big.string() + " keep.dat 512 badsize", "push RJ incorrect%20size" },
        { "push " + small.string() + " keep.dat 512 badsize", "push RJ incorrect%20size" },
        { "send TF #3|stray", "answer RJ bad%20sequence" },
        { "send TF #L|5|keep.dat", "answer RJ bad%20sequence" },
        { "send TF #F|x1|keep.dat|", "answer RJ incorrect%20size" },
        { "send TF #F|999999999999999999|keep.dat|", "answer RJ not%20enough%20space" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Line);
        const std::string line = RunOne(c.Line);
        EXPECT_EQ(line.substr(0, c.Answer.size()), c.Answer) << line;
        EXPECT_EQ(Read(m_default / "keep.dat"), "the old content");
        EXPECT_EQ(Names(m_default), (std::vector<std::string> { "keep.dat" }));
    }
    // A push stopped half way is dropped by the next one, which goes
    // through.
    EXPECT_EQ(RunOne("push " + big.string() + " keep.dat 512 stop:2").substr(0, 8), "push AK ");
    EXPECT_EQ(RunOne("push " + small.string() + " keep.dat 512").substr(0, 8), "push AK ");
    EXPECT_EQ(Read(m_default / "keep.dat"), "short");
    EXPECT_EQ(Names(m_default), (std::vector<std::string> { "keep.dat" }));
}

// Names a host might use to reach outside the root, the run folder or bytes
// that are no name are all refused, by every command that takes a path.
TEST_F(HostFiles, PathsThatLeaveTheRootAreRefused)
{
    const fs::path outside = m_root.parent_path() / (m_root.filename().string() + "-outside");
    fs::create_directories(outside);
    m_hostFiles.push_back(outside);
    Write(outside / "secret.txt", "secret");
    fs::create_directory_symlink(outside, m_default / "link");
    Write(m_default / "payload.txt", "payload");
    Start();
    const auto file = HostFile("payload", "payload");
    const std::string escapes[] = {
        "..%5C..%5C..%5C..%5Cescape.txt",
        "<DEFAULT>..%5C..%5C..%5C..%5C..%5Cescape.txt",
        "\\..\\escape.txt",
        "/tmp/escape.txt",
        "%5C.vekrun%5Cplanted",
        "%5C.VEKRUN%5Cnamed%5Cplanted",
        "link%5Cplanted.txt",
        "a%01b.txt",
        "a%7Fb.txt",
        "C:%5Cescape.txt",
        "%5C%5Cserver%5Cshare%5Cx",
        std::string(300, 'x'),
    };
    // One script for all of them: per name a push and four commands.
    std::string script;
    for (const std::string& name : escapes)
        script += "push " + file.string() + " " + name + " 512\nsend FR " + name + "|x\nsend FD " + name
            + "\nsend FC payload.txt|" + name + "\nsend SR 3|" + name + "\n";
    const std::vector<std::string> lines = Run(script);
    ASSERT_EQ(lines.size(), std::size(escapes) * 5);
    for (size_t index = 0; index < lines.size(); ++index) {
        const std::string expected = index % 5 == 0 ? "push RJ " : "answer RJ";
        EXPECT_EQ(lines[index].substr(0, expected.size()), expected)
            << escapes[index / 5] << ": " << lines[index];
    }
    // Reading out through the link or by a host path is refused as well.
    EXPECT_EQ(RunOne("send FR link%5Csecret.txt|s").substr(0, 9), "answer RJ");
    EXPECT_EQ(RunOne("send FC /etc/passwd|stolen.txt").substr(0, 9), "answer RJ");
    EXPECT_EQ(Names(outside), (std::vector<std::string> { "secret.txt" }));
    EXPECT_FALSE(fs::exists(m_root.parent_path() / "escape.txt"));
    EXPECT_FALSE(fs::exists("/tmp/escape.txt"));
    EXPECT_FALSE(fs::exists(m_root / ".vekrun" / "planted"));
    EXPECT_EQ(Names(m_default), (std::vector<std::string> { "link", "payload.txt" }));
}

// "FR" of a pattern sends every matching file, each under its own name; the
// "D" mode deletes each once sent and "M" moves it into the backup folder.
TEST_F(HostFiles, PullsOfAPatternSendEachFileAndApplyTheMode)
{
    const std::string contents[] = { Pattern(10, 3), Pattern(511, 4), Pattern(3000, 5) };
    const auto fill = [&] {
        Write(m_default / "a.log", contents[0]);
        Write(m_default / "b.log", contents[1]);
        Write(m_default / "c.log", contents[2]);
        Write(m_default / "other.txt", "not matched");
    };
    fill();
    Start();
    const fs::path received = m_root.parent_path() / (m_root.filename().string() + "-received");
    fs::create_directories(received);
    m_hostFiles.push_back(received);
    for (const char* mode : { "", "D", "M" }) {
        SCOPED_TRACE(mode);
        fill();
        const auto lines = Run("pull *.LOG x 3 " + received.string() + " " + mode + "\n");
        ASSERT_GE(lines.size(), 5u);
        EXPECT_EQ(lines[0], "answer AK ");
        EXPECT_EQ(lines[1], "file a.log 10");
        EXPECT_EQ(lines[2], "file b.log 511");
        EXPECT_EQ(lines[3], "file c.log 3000");
        EXPECT_EQ(lines[4].substr(0, 9), "pull done");
        EXPECT_EQ(Read(received / "a.log"), contents[0]);
        EXPECT_EQ(Read(received / "b.log"), contents[1]);
        EXPECT_EQ(Read(received / "c.log"), contents[2]);
        // The last file's mode is applied once its last block was answered.
        const bool kept = std::string(mode).empty();
        EXPECT_TRUE(WaitUntil([&] { return fs::exists(m_default / "c.log") == kept; }));
        EXPECT_TRUE(WaitUntil(
            [&] { return fs::exists(m_default / "Backup" / "c.log") == (std::string(mode) == "M"); }));
        EXPECT_EQ(fs::exists(m_default / "a.log"), kept);
        if (std::string(mode) == "M") {
            EXPECT_EQ(Read(m_default / "Backup" / "c.log"), contents[2]);
        }
        EXPECT_TRUE(fs::exists(m_default / "other.txt"));
        fs::remove_all(m_default / "Backup");
    }
    // A single file goes under the name the host asked for; nothing found
    // is told.
    Write(m_default / "one.txt", "one");
    const auto lines = Run("pull one.txt wanted.txt 1 " + received.string() + "\n");
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[1], "file wanted.txt 3");
    EXPECT_EQ(RunOne("send FR nothing*.xyz|x"), "answer RJ File%20not%20found");
}

// Status: the agent's version, a file's size, CRC and time, the data files'
// sizes.
TEST_F(HostFiles, StatusRequestsAnswerWithTheirTexts)
{
    const std::string content = Pattern(2500, 6);
    Write(m_default / "crc.bin", content);
    Write(m_default / "AA.DAT", "0123456789");
    Write(m_default / "AC.DAT", "01234");
    Write(m_default / "00.VEK", "abc");
    Write(m_default / "empty.txt", "");
    Start();
    auto status = [&](const std::string& request) {
        const auto lines = Run("send SR " + request + "\nexpect\n");
        EXPECT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines.empty() ? "" : lines[0], "answer AK ");
        return lines.size() < 2 ? std::string() : lines[1];
    };
    EXPECT_TRUE(std::regex_match(
        status("1"), std::regex(R"(request ST 1\|VEK-Agent\*[0-9.]+\|\d\d/\d\d/\d{4}\|\d{14})")))
        << status("1");
    const uint16_t crc
        = static_cast<uint16_t>(~Crc16(content.data(), static_cast<uint32_t>(content.size()), 0xFFFF, 1));
    char expected[64];
    std::snprintf(expected, sizeof expected, "|2500|%05d|", crc);
    const std::string known = status("3|crc.bin");
    EXPECT_EQ(known.rfind("request ST 3|\\Program%20Files\\VEK\\Projects\\Default\\crc.bin", 0), 0u) << known;
    EXPECT_NE(known.find(expected), std::string::npos) << known;
    EXPECT_NE(status("3|missing.bin").find("missing.bin|0|00000|00000000000000"), std::string::npos);
    EXPECT_NE(status("3|empty.txt").find("empty.txt|0|00000|00000000000000"), std::string::npos);
    EXPECT_EQ(status("4"), "request ST 4|10|0|5|0|0|0|0|0|0|0|0|0|0|0|0|0|0");
    EXPECT_EQ(status("6"), "request ST 6|3|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0");
    EXPECT_EQ(RunOne("send SR 9"), "answer RJ ") << "no such status";
}

// "CM" writes a listing into a file: folders first, then the order asked.
TEST_F(HostFiles, ListingsAreWrittenInTheOrderAsked)
{
    Write(m_default / "b.txt", std::string(30, 'b'));
    Write(m_default / "a.txt", std::string(10, 'a'));
    Write(m_default / "c.dat", std::string(20, 'c'));
    fs::create_directories(m_default / "sub");
    Start();
    auto listing = [&](const std::string& order, const std::string& select = "") {
        EXPECT_EQ(
            RunOne("send CM FIL|DIR|<DEFAULT>|*.*|" + select + "|<LOG>\\list.txt|" + order), "answer AK ");
        std::string text = Read(m_root / "Program Files" / "VEK" / "Log" / "list.txt");
        std::string names;
        for (size_t at = 0; (at = text.find(';', at)) != std::string::npos;) {
            const size_t end = text.find(';', at + 1);
            const std::string name = text.substr(at + 1, end - at - 1);
            names += name.substr(name.rfind('\\') + 1) + ",";
            at = text.find('\n', at);
            if (at == std::string::npos)
                break;
        }
        return names;
    };
    EXPECT_EQ(listing(""), "sub,a.txt,b.txt,c.dat,");
    EXPECT_EQ(listing("n"), "sub,c.dat,b.txt,a.txt,");
    EXPECT_EQ(listing("S"), "sub,a.txt,c.dat,b.txt,");
    EXPECT_EQ(listing("s"), "sub,b.txt,c.dat,a.txt,");
    EXPECT_EQ(listing("EN"), "sub,c.dat,a.txt,b.txt,");
    EXPECT_EQ(listing("", "-D"), "a.txt,b.txt,c.dat,");
    const std::string text = Read(m_root / "Program Files" / "VEK" / "Log" / "list.txt");
    EXPECT_TRUE(std::regex_search(text,
        std::regex(
            R"((^|\n)F;\\Program Files\\VEK\\Projects\\Default\\a\.txt;10;\d{4}/\d\d/\d\d \d\d:\d\d:\d\d;-a--\r\n)")))
        << text;
    listing("");
    EXPECT_TRUE(std::regex_search(Read(m_root / "Program Files" / "VEK" / "Log" / "list.txt"),
        std::regex(R"((^|\n)D;\\Program Files\\VEK\\Projects\\Default\\sub;<DIR>;)")));
    EXPECT_EQ(RunOne("send CM FIL|PATH|x"), "answer RJ ");
    EXPECT_EQ(RunOne("send CM FIL|DIR|<DEFAULT>|*.*|||"), "answer RJ ") << "no output file";
}

// Append, copy, rename and delete, and the project clean-up.
TEST_F(HostFiles, FileCommandsChangeFilesWhole)
{
    Write(m_default / "a.txt", "AAA");
    Write(m_default / "b.txt", "BBB");
    Start();
    EXPECT_EQ(RunOne("send FA a.txt|b.txt"), "answer AK ");
    EXPECT_EQ(Read(m_default / "b.txt"), "BBBAAA");
    EXPECT_EQ(RunOne("send FA a.txt|<DATA>\\new.txt"), "answer AK ");
    EXPECT_EQ(Read(m_root / "Program Files" / "VEK" / "Data" / "new.txt"), "AAA");
    EXPECT_EQ(RunOne("send FA missing.txt|b.txt"), "answer RJ ");
    EXPECT_EQ(RunOne("send FC b.txt|<DATA>\\sub\\c.txt"), "answer AK ");
    EXPECT_EQ(Read(m_root / "Program Files" / "VEK" / "Data" / "sub" / "c.txt"), "BBBAAA");
    EXPECT_EQ(RunOne("send FC missing.txt|c.txt"), "answer RJ ");
    EXPECT_EQ(RunOne("send FN a.txt|A.TXT"), "answer RJ ") << "the same name in another case";
    EXPECT_EQ(RunOne("send FN a.txt|b.txt"), "answer AK ");
    EXPECT_EQ(Read(m_default / "b.txt"), "AAA");
    EXPECT_FALSE(fs::exists(m_default / "a.txt"));
    EXPECT_EQ(RunOne("send FD b.txt"), "answer AK ");
    EXPECT_EQ(RunOne("send FD b.txt"), "answer RJ ");
    Write(m_default / "x1.tmp", "1");
    Write(m_default / "x2.tmp", "2");
    Write(m_default / "keep.txt", "k");
    EXPECT_EQ(RunOne("send FD x*.tmp"), "answer AK ");
    EXPECT_EQ(Names(m_default), (std::vector<std::string> { "keep.txt" }));
    EXPECT_EQ(RunOne("send FD none*.tmp"), "answer AK ");

    Write(m_default / "p1.vek", "1");
    Write(m_default / "p2.vek", "2");
    Write(m_default / "d1.dat", "d");
    EXPECT_EQ(RunOne("send RZ 1|p1"), "answer AK ");
    EXPECT_FALSE(fs::exists(m_default / "p1.vek"));
    EXPECT_EQ(RunOne("send RZ 1"), "answer AK ");
    EXPECT_EQ(Names(m_default), (std::vector<std::string> { "d1.dat", "keep.txt" }));
    EXPECT_EQ(RunOne("send RZ 3"), "answer RJ ");
    EXPECT_EQ(RunOne("send RZ 5"), "answer AK ");
    EXPECT_TRUE(Names(m_default).empty());
    EXPECT_EQ(RunOne("send EX"), "answer AK ");
}

// The clock: "TT" sets the terminal's time, "TR" has the terminal send it.
TEST_F(HostFiles, TheClockIsSetAndSentBack)
{
    Start();
    const auto lines = Run("send TT 20310705081500|2\nsend TR\nexpect\n");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "answer AK ");
    EXPECT_EQ(lines[1], "answer AK ");
    EXPECT_EQ(lines[2].substr(0, 23), "request TT 203107050815") << lines[2];
    EXPECT_EQ(RunOne("send TT 2031"), "answer RJ ");
    EXPECT_EQ(RunOne("send TT 20311332250000|1"), "answer RJ ") << "no such date";
}

// A command the plug-in does not know goes to the application, which finds
// it with its receive.
TEST_F(HostFiles, UnknownCommandsReachTheApplication)
{
    Start();
    EXPECT_EQ(RunOne("send ZZ payload"), "answer AK ");
    std::array<uint8_t, 64> buffer {};
    size_t length = 0;
    int32_t status = -1;
    ASSERT_TRUE(m_client->Receive(L"Office", { 'Z', 'Z' }, buffer, &length, 5000, &status));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data()), length), "payload");
}

// The agent killed in the middle of a push: the old file is whole, and the
// temporary it left is cleared by the next push of the same file.
TEST_F(HostFiles, AKillDuringAPushLeavesTheOldFile)
{
    Write(m_default / "target.bin", "the old file");
    Start();
    const std::string content = Pattern(2 << 20, 7);
    const auto big = HostFile("big", content);
    {
        auto host = StartHost("push " + big.string() + " target.bin 512\n");
        // Killed once the new content is being written beside the target.
        const bool writing = WaitUntil([&] {
            for (const std::string& name : Names(m_default))
                if (name.find(".vekrep") != std::string::npos)
                    return true;
            return false;
        });
        ::kill(m_agent, SIGKILL);
        WaitForAgentEnd();
        EXPECT_TRUE(writing) << "the push never began";
        (void)host->Rest();
    }
    EXPECT_EQ(Read(m_default / "target.bin"), "the old file");
    Start({});
    EXPECT_EQ(RunOne("push " + big.string() + " target.bin 4096").substr(0, 8), "push AK ");
    EXPECT_EQ(Read(m_default / "target.bin"), content);
    ExpectNoTemporaries(m_default);
}

} // namespace
