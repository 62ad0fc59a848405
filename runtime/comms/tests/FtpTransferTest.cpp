// Files fetched and sent over an FTP link by the communication thread: the
// "FR" and "TF" requests of the send command on a file-transfer protocol
// entry, against Debian's pyftpdlib and vsftpd on loopback (passive and
// active data connections, binary content through a server whose default is
// ASCII) and against a scripted server for the replies real servers do not
// give (a greeting of several lines, a log-in without password, an aborted
// download).
#include "FtpPeers.h"

#include "comms/FtpClient.h"
#include "comms/TCommThread.h"

#include "foundation/TLogicalFiles.h"
#include "foundation/TPathAliases.h"
#include "platform/Text.h"
#include "platform/tests/TemporaryTerminalRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using FtpPeers::ScriptedServer;
using FtpPeers::ServerProcess;

// Bytes that an ASCII transfer or a text-mode file would change: every byte
// value, lone and paired line ends, and enough of them to need many blocks.
std::string LineEndRichContent(size_t length)
{
    // Seven and 256 share no factor, so `i * 7 % 256` walks through all 256 byte values before
    // repeating. Every 97th step, starting at step 0, also adds the four line-end bytes.
    std::string content;
    content.reserve(length);
    // The loop tests the size before each step, so the last step can go up to four bytes past
    // `length`. For example, with a length of 5, step 0 adds one byte plus four, and the loop
    // stops at exactly 5. The resize below trims any overshoot.
    for (size_t i = 0; content.size() < length; ++i) {
        content += static_cast<char>(i * 7 % 256);
        if (i % 97 == 0)
            content += "\r\n\n\r";
    }
    content.resize(length);
    return content;
}

// A missing file reads as "(none)", not as empty. That keeps the empty-file check on `empty.dat`
// from passing when the fetch wrote nothing at all.
std::string ReadServedFile(const std::filesystem::path& path)
{
    if (!std::filesystem::exists(path))
        return "(none)";
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Parent folders are made first, and the stream is binary, so the bytes land unchanged.
void WriteServedFile(const std::filesystem::path& path, std::string_view content)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(content.data(), static_cast<std::streamsize>(content.size()));
}

// Each test gets its own terminal root, a server folder beside it named after the root plus
// ".server", and a running communication thread.
class FtpTransfer : public VekTest::TemporaryTerminalRoot {
protected:
    TPathAliases aliases;
    // Members are built in declaration order, so `aliases` exists before `files` takes it.
    TLogicalFiles files { aliases };
    // `Request` waits on this event and reads its status after each posted send.
    TCommCompletion completion;
    std::unique_ptr<TCommThread> thread;
    std::filesystem::path serverRoot;

    void SetUp() override
    {
        VekTest::TemporaryTerminalRoot::SetUp();
        serverRoot = Root().string() + ".server";
        std::filesystem::create_directories(serverRoot);
        thread = std::make_unique<TCommThread>(files, completion, [] {});
        // Everything in the tests goes through this started thread. A start failure stops the test
        // here.
        ASSERT_TRUE(thread->Start());
    }
    void TearDown() override
    {
        // The thread is asked to quit and joined before it is destroyed. Only then are the server
        // folders removed.
        thread->PostQuit();
        EXPECT_EQ(thread->GetThreadHandle().Join(20000), Platform::WaitResult::Signaled);
        thread.reset();
        std::error_code error;
        std::filesystem::remove_all(serverRoot, error);
        // This is the configuration folder that `StartVsftpd` is given in the real-server test.
        std::filesystem::remove_all(serverRoot.string() + ".vsftpd", error);
        VekTest::TemporaryTerminalRoot::TearDown();
    }

    // Protocol "F" (file transfer, parameters "user;password;folder;passive")
    // and link "L" to address; the link's connect result.
    int32_t Connect(const std::string& address, const std::string& parameters)
    {
        // `AddOrUpdate` replaces an entry with the same name. That lets one test call `Connect`
        // several times with new parameters, closing link 1 in between.
        TProtocolEntry protocol;
        protocol.Name = L"F";
        protocol.Kind = TProtocolEntry::kFileTransfer;
        protocol.Version = 0;
        protocol.Parameters = Platform::AnsiToWide(parameters);
        thread->GetLists().Protocols.AddOrUpdate(protocol);
        TLinkEntry link;
        link.Name = L"L";
        link.Protocol = L"F";
        link.Address = Platform::AnsiToWide(address);
        thread->GetLists().Links.AddOrUpdate(link);
        // The tests expect 0 when the log-in succeeds and -1 when the server refuses it or ends
        // the session.
        return thread->Connect(L"L", L"");
    }
    // A request of the send command ("FR" fetches, "TF" sends): its result.
    int32_t Request(std::string_view command, std::string_view data)
    {
        // The frame holds the request's command and data. The thread signals `completion` once it
        // has handled the send, and the wait has no time limit.
        thread->GetFrame().SetCommand(command);
        thread->GetFrame().SetData(data);
        thread->PostCommand(TCommThread::kCmdSend);
        EXPECT_EQ(completion.Event.Wait(Platform::kInfinite), Platform::WaitResult::Signaled);
        return completion.Status.load();
    }
    std::filesystem::path Terminal(const std::string& relative) const { return Root() / relative; }
};

// --- Real servers ------------------------------------------------------------------

struct RealCase {
    const char* Server; // "pyftpdlib" or "vsftpd"
    bool Passive;
};

class FtpRealServers : public FtpTransfer, public ::testing::WithParamInterface<RealCase> {};

TEST_P(FtpRealServers, SendAndFetchBinaryAndTextFilesWhole)
{
    const RealCase c = GetParam();
    std::unique_ptr<ServerProcess> server;
    std::string parameters;
    if (std::string_view(c.Server) == "pyftpdlib") {
        server = ServerProcess::StartPyftpd(serverRoot, "vek", "secret");
        // `c.Passive` adds the fourth field below, giving for example "vek;secret;;Y".
        parameters = "vek;secret;;";
    } else {
        server = ServerProcess::StartVsftpd(serverRoot.string() + ".vsftpd", serverRoot);
        // Empty user and password fields stand for an anonymous log-in.
        parameters = ";;;"; // anonymous
    }
    if (!server)
        GTEST_SKIP() << c.Server << " cannot be started here (is its Debian package installed?)";
    parameters += c.Passive ? "Y" : "N";
    // On failure, the server's last reply is printed.
    ASSERT_EQ(Connect(server->GetAddress(), parameters), 0) << FtpGetLastReply();

    // The content is 307,217 bytes. `EXPECT_TRUE` with `==` is used for it so that a mismatch does
    // not print the whole buffer.
    const std::string binary = LineEndRichContent(300 * 1024 + 17);
    const std::string text = "line one\r\nline two\nline three\r\n";
    WriteServedFile(Terminal("My Documents/out.bin"), binary);
    WriteServedFile(Terminal("My Documents/out.txt"), text);
    EXPECT_EQ(Request("TF", "\\My Documents\\out.bin|up.bin"), kFrameGood) << FtpGetLastReply();
    // The text file is expected to arrive with its mixed line ends unchanged.
    EXPECT_EQ(Request("TM", "\\My Documents\\out.txt|up.txt"), kFrameGood) << FtpGetLastReply();
    EXPECT_TRUE(ReadServedFile(serverRoot / "up.bin") == binary) << "the sent file differs";
    EXPECT_EQ(ReadServedFile(serverRoot / "up.txt"), text);

    // Fetched over an old file, into a folder that does not exist yet.
    WriteServedFile(Terminal("My Documents/back.bin"), "old");
    EXPECT_EQ(Request("FR", "up.bin|\\My Documents\\back.bin"), kFrameGood) << FtpGetLastReply();
    // The "new" folder does not exist yet, so the fetch has to create it.
    EXPECT_EQ(Request("FR", "up.txt|\\My Documents\\new\\back.txt"), kFrameGood) << FtpGetLastReply();
    EXPECT_TRUE(ReadServedFile(Terminal("My Documents/back.bin")) == binary) << "the fetched file differs";
    EXPECT_EQ(ReadServedFile(Terminal("My Documents/new/back.txt")), text);

    // An empty remote file arrives empty; a missing one fails and leaves
    // the target and no temporary.
    WriteServedFile(serverRoot / "empty.dat", "");
    EXPECT_EQ(Request("FR", "empty.dat|\\My Documents\\empty.dat"), kFrameGood);
    EXPECT_EQ(ReadServedFile(Terminal("My Documents/empty.dat")), "");
    // A failed fetch must leave the earlier `back.bin` untouched. It must also leave no
    // `VEKNET.TMP` behind in the target's folder.
    EXPECT_EQ(Request("FR", "missing.dat|\\My Documents\\back.bin"), kFrameRejected);
    EXPECT_TRUE(ReadServedFile(Terminal("My Documents/back.bin")) == binary) << "the old file changed";
    EXPECT_FALSE(std::filesystem::exists(Terminal("My Documents/VEKNET.TMP")));
    EXPECT_FALSE(FtpGetLastReply().empty());

    // A request without its "|", and a missing local file (sent as nothing).
    EXPECT_EQ(Request("FR", "up.bin"), 11);
    // The request still counts as good, but the server receives no `none.bin`.
    EXPECT_EQ(Request("TF", "\\My Documents\\none.bin|none.bin"), kFrameGood);
    EXPECT_FALSE(std::filesystem::exists(serverRoot / "none.bin"));
    // Other frames have no meaning on an FTP link.
    EXPECT_EQ(Request("AB", "x"), kFrameRejected);
}

// There is one instance for each server in each mode. The name generator gives names such as
// "pyftpdlibPassive" and "vsftpdActive".
INSTANTIATE_TEST_SUITE_P(Servers, FtpRealServers,
    ::testing::Values(RealCase { "pyftpdlib", true }, RealCase { "pyftpdlib", false }, RealCase { "vsftpd", true },
        RealCase { "vsftpd", false }),
    [](const ::testing::TestParamInfo<RealCase>& info) {
        return std::string(info.param.Server) + (info.param.Passive ? "Passive" : "Active");
    });

TEST_F(FtpTransfer, AStartDirectoryHoldsTheTransfersAndARefusedLogInFailsTheLink)
{
    std::filesystem::create_directories(serverRoot / "inbox");
    WriteServedFile(serverRoot / "inbox" / "order.txt", "order 1");
    WriteServedFile(serverRoot / "top.txt", "top");
    auto server = ServerProcess::StartPyftpd(serverRoot, "vek", "secret");
    if (!server)
        GTEST_SKIP() << "pyftpdlib cannot be started here (is python3-pyftpdlib installed?)";

    // The wrong password fails the connect with -1, and the server's refusal text stays readable
    // afterwards.
    EXPECT_EQ(Connect(server->GetAddress(), "vek;wrong;;Y"), -1);
    EXPECT_NE(FtpGetLastReply().find("Authentication failed"), std::string::npos) << FtpGetLastReply();
    thread->CloseLink(1); // the link device keeps its settings while it lives

    // The third field, "inbox", is the start folder. A relative name is fetched from inside it,
    // and a name that starts with "/" from the server root.
    ASSERT_EQ(Connect(server->GetAddress(), "vek;secret;inbox;Y"), 0);
    EXPECT_EQ(Request("FR", "order.txt|\\order.txt"), kFrameGood);
    EXPECT_EQ(Request("FR", "/top.txt|\\top.txt"), kFrameGood);
    EXPECT_EQ(ReadServedFile(Terminal("order.txt")), "order 1");
    EXPECT_EQ(ReadServedFile(Terminal("top.txt")), "top");
}

// --- The scripted server -----------------------------------------------------------

// Log-in as a plain server does it; answers "PWD".
void LogIn(ScriptedServer::Session& s, const char* greeting = "220 ready")
{
    // The greeting may span several lines. `USER` and `PASS` are answered in turn whatever they
    // carry.
    s.Reply(greeting);
    s.Command(); // USER
    s.Reply("331 password please");
    s.Command(); // PASS
    s.Reply("230 logged in");
    // `rfind(x, 0) == 0` is a starts-with test, so the 257 reply goes out only when the command
    // returned is `PWD`.
    if (s.Until("PWD").rfind("PWD", 0) == 0)
        s.Reply("257 \"/\" is the folder");
}

TEST_F(FtpTransfer, ADownloadCountsOnlyWhenTheServerConfirmsIt)
{
    struct Case {
        const char* FinalReply;
        std::string Sent; // the bytes that come before it
        int32_t Result;
    };
    const std::string whole = LineEndRichContent(5000);
    for (const Case& c : {
             // A 226 reply alone is not enough. The last case sends 1,000 of the 5,000 bytes the
             // 150 reply announced, and the download is rejected.
             Case { "226 Transfer complete", whole, kFrameGood },
             Case { "426 Connection closed; transfer aborted", whole, kFrameRejected },
             Case { "451 Local error", whole, kFrameRejected },
             Case { "226 Transfer complete", whole.substr(0, 1000), kFrameRejected }, // short of its size
         }) {
        // The script waits for `PASV`, opens the data channel, and announces the whole size on
        // `RETR`. It then sends this case's bytes and closes the channel before the final reply.
        ScriptedServer server([&](ScriptedServer::Session& s) {
            LogIn(s);
            s.Until("PASV");
            const int channel = s.Passive();
            s.Until("RETR");
            s.Reply("150 Opening BINARY mode data connection (" + std::to_string(whole.size()) + " bytes)");
            (void)::send(channel, c.Sent.data(), c.Sent.size(), MSG_NOSIGNAL);
            ::close(channel);
            s.Reply(c.FinalReply);
        });
        // "previous" is the content that every failed case must leave in place.
        WriteServedFile(Terminal("My Documents/data.bin"), "previous");
        ASSERT_EQ(Connect(server.GetAddress(), ";;;Y"), 0) << c.FinalReply;
        EXPECT_EQ(Request("FR", "data.bin|\\My Documents\\data.bin"), c.Result) << c.FinalReply;
        EXPECT_TRUE(ReadServedFile(Terminal("My Documents/data.bin")) == (c.Result == kFrameGood ? whole : "previous"))
            << c.FinalReply;
        // No temporary file may remain after either a good or a failed download.
        EXPECT_FALSE(std::filesystem::exists(Terminal("My Documents/VEKNET.TMP"))) << c.FinalReply;
        thread->CloseLink(1);
        server.Stop();
        // Binary type is set before the file is asked for.
        const std::vector<std::string>& commands = server.GetCommands();
        const auto type = std::find(commands.begin(), commands.end(), "TYPE I");
        const auto retrieve = std::find(commands.begin(), commands.end(), "RETR data.bin");
        // If `TYPE I` was never sent, `type` is `end()` and cannot come before a found `RETR`, so
        // the check fails.
        EXPECT_TRUE(type < retrieve && retrieve != commands.end()) << c.FinalReply;
    }
}

TEST_F(FtpTransfer, TheLogInTakesItsRepliesAsTheServerGivesThem)
{
    struct Case {
        const char* Name;
        std::function<void(ScriptedServer::Session&)> Script;
        bool LoggedIn;
        const char* LastReply;
        // Only this many leading commands are compared with the anonymous pair below.
        int CommandsSeen; // of "USER anonymous" and "PASS user@example.com"
    };
    const Case cases[] = {
        { "greeting of several lines",
            [](ScriptedServer::Session& s) { LogIn(s, "220-Welcome\r\n220-to the test\r\n220 ready now"); }, true,
            "\"/\" is the folder", 2 },
        { "user let in without password",
            [](ScriptedServer::Session& s) {
                // The server answers 230 straight after `USER`. The test expects the connect to
                // fail with "come in" as the last reply, after only `USER` was sent.
                s.Reply("220 ready");
                s.Command();
                s.Reply("230 come in");
            },
            false, "come in", 1 },
        { "service not available",
            [](ScriptedServer::Session& s) { s.Reply("421 Too many users"); }, false, "Too many users", 0 },
        { "password refused",
            [](ScriptedServer::Session& s) {
                s.Reply("220 ready");
                s.Command();
                s.Reply("331 password please");
                s.Command();
                // The 530 reply comes after `PASS`, so both commands have been seen.
                s.Reply("530 Login incorrect.");
            },
            false, "Login incorrect.", 2 },
    };
    for (const Case& c : cases) {
        ScriptedServer server(c.Script);
        EXPECT_EQ(Connect(server.GetAddress(), ";;;Y"), c.LoggedIn ? 0 : -1) << c.Name;
        // The expected values show that the last reply is kept without its three-digit code, with
        // the text of the final line.
        EXPECT_EQ(FtpGetLastReply(), c.LastReply) << c.Name;
        thread->CloseLink(1);
        server.Stop();
        // Empty user name and password: the anonymous log-in.
        const std::vector<std::string>& commands = server.GetCommands();
        const std::vector<std::string> expected { "USER anonymous", "PASS user@example.com" };
        const size_t seen = static_cast<size_t>(c.CommandsSeen);
        // This is checked first so that the slice of `commands` below stays inside the vector.
        ASSERT_GE(commands.size(), seen) << c.Name;
        EXPECT_EQ(std::vector<std::string>(commands.begin(), commands.begin() + static_cast<long>(seen)),
            std::vector<std::string>(expected.begin(), expected.begin() + static_cast<long>(seen)))
            << c.Name;
    }
}

TEST_F(FtpTransfer, AnUploadCountsOnlyWhenTheServerConfirmsIt)
{
    for (const char* finalReply : { "226 Stored", "452 Insufficient storage space" }) {
        std::string received;
        ScriptedServer server([&](ScriptedServer::Session& s) {
            LogIn(s);
            s.Until("PASV");
            const int channel = s.Passive();
            s.Until("STOR");
            s.Reply("150 Ok to send data");
            char buffer[4096];
            ssize_t count = 0;
            // The loop reads until the client closes the data channel (0) or `recv` fails.
            while ((count = ::recv(channel, buffer, sizeof buffer, 0)) > 0)
                received.append(buffer, static_cast<size_t>(count));
            ::close(channel);
            // The final reply goes out only after the whole upload has been read.
            s.Reply(finalReply);
        });
        WriteServedFile(Terminal("My Documents/up.bin"), "payload\r\n");
        ASSERT_EQ(Connect(server.GetAddress(), ";;;Y"), 0);
        // Any 2xx final reply counts as stored. A 4xx reply must turn into a rejected frame.
        const bool stored = finalReply[0] == '2';
        EXPECT_EQ(Request("TF", "\\My Documents\\up.bin|up.bin"), stored ? kFrameGood : kFrameRejected);
        thread->CloseLink(1);
        server.Stop();
        // The data arrives whole in both cases, so a rejection can come only from the final reply.
        EXPECT_EQ(received, "payload\r\n");
    }
}

} // namespace
