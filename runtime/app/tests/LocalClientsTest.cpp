// The runtime's two local command servers (the control channel and the
// controller port) against clients that do not behave: connections that send
// nothing, many at once, a client still connected at STOP; and the files a
// screenshot may write, asked for by a tester or by a vekctl that the script
// itself started.
//
// Every wait for a reply here is bounded (a server that never answers fails
// the test instead of hanging it); the runtime runs on the manual clock,
// which no test moves while it waits for a server.
#include "VekProcess.h"

#include "app/ExitStatus.h"
#include "app/LocalCommandServer.h"
#include "platform/ui/gfx/ImageDecoders.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kReplyWaitMs = 30000; // far beyond what a loaded machine needs
static_assert(kReplyWaitMs < (LocalCommandServer::kMaxClients - 1) * 1000);

class LocalClients : public VekTest::VekProgramFixture {
protected:
    void TearDown() override
    {
        m_idle.clear();
        VekProgramFixture::TearDown();
        std::error_code error;
        fs::remove_all(Outside(), error);
    }

    // A host folder beside the terminal root, outside it.
    fs::path Outside() const { return m_root.string() + "-outside"; }

    // A script that waits in an error box; the runtime answers once it shows.
    void StartWaitingScript()
    {
        WriteSystemProgram("VMV||waiting\r\n");
        StartVek();
        ASSERT_NE(WaitForDump("<waiting>").find("<waiting>"), std::string::npos);
    }

    uint16_t ChannelPort() const
    {
        std::ifstream file(m_root / ".vekrun" / RuntimeControlChannel::kPortFileName);
        unsigned port = 0;
        file >> port;
        return static_cast<uint16_t>(port);
    }

    static std::unique_ptr<Platform::Socket> Connect(uint16_t port)
    {
        auto socket = std::move(*Platform::Socket::Create(Platform::Socket::Kind::Tcp));
        EXPECT_TRUE(socket->Connect("127.0.0.1", port, kReplyWaitMs).Ok()) << port;
        return socket;
    }

    // A connection that sends nothing, held until the test ends.
    Platform::Socket& HoldIdle(uint16_t port)
    {
        m_idle.push_back(Connect(port));
        return *m_idle.back();
    }

    // Everything the server sends until it closes: "(no reply)" when it
    // neither answers nor closes within the bound.
    static std::string ReadToClose(Platform::Socket& socket)
    {
        std::string reply;
        char buffer[4096];
        for (;;) {
            auto received = socket.Receive(buffer, sizeof buffer, kReplyWaitMs);
            if (!received.Ok()) {
                const bool late = received.GetError() == Platform::ToError(Platform::SocketError::TimedOut);
                return late ? "(no reply)" : reply;
            }
            if (received.Value() == 0)
                return reply;
            reply.append(buffer, received.Value());
        }
    }

    static std::string Ask(uint16_t port, const std::string& request)
    {
        auto socket = Connect(port);
        EXPECT_TRUE(socket->SendAll(request.data(), request.size()).Ok());
        return ReadToClose(*socket);
    }

    static std::string Content(const fs::path& file)
    {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::vector<std::unique_ptr<Platform::Socket>> m_idle;
};

TEST_F(LocalClients, AClientThatSendsNothingHoldsUpNeitherAnotherClientNorTheRuntimesExit)
{
    // The script waits on a timer, not for input.
    WriteSystemProgram("DST|1|1|1|10|3|||Hello\r\nTWT|30000\r\n");
    StartVek();
    ASSERT_NE(WaitForDump("wait-timer=30000").find("wait-timer=30000"), std::string::npos);
    // A command that waits long ("wait-input" until the script waits for
    // input) ends at the exit; the idle connection is closed. The channel
    // takes connections in the order they come, so once the later ones are
    // served the waiting one has been taken too.
    auto waiting = Connect(ChannelPort());
    const std::string waitInput = "wait-input 600000\n";
    ASSERT_TRUE(waiting->SendAll(waitInput.data(), waitInput.size()).Ok());
    Platform::Socket& idle = HoldIdle(ChannelPort());
    EXPECT_EQ(Ask(ChannelPort(), "tick\n"), "OK\n0\n");

    EXPECT_EQ(Ask(m_controllerPort, "STOP"), "OK");
    EXPECT_EQ(m_vek->WaitForExit(), kExitEnded);
    EXPECT_EQ(ReadToClose(idle), "");
    EXPECT_EQ(ReadToClose(*waiting), "ERR the runtime is stopping\n");
}

TEST_F(LocalClients, ACommandIsAnsweredWhileOtherClientsHoldTheirConnectionsIdle)
{
    struct Case {
        const char* Server;
        uint16_t Port;
        std::string Request;
        std::string ReplyStart;
    };
    StartWaitingScript();
    const Case cases[] = {
        {"controller", m_controllerPort, "GETIDLETIMER", "OK|"},
        {"channel", ChannelPort(), "tick\n", "OK\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Server);
        // One short of the most a server holds at once: a server that took
        // its clients one by one, a second or more each, would not come to
        // this one within the bound of the reply's wait.
        for (size_t i = 0; i + 1 < LocalCommandServer::kMaxClients; ++i)
            HoldIdle(c.Port);
        const std::string reply = Ask(c.Port, c.Request);
        EXPECT_EQ(reply.rfind(c.ReplyStart, 0), 0u) << reply;
    }
}

TEST_F(LocalClients, AClientThatSendsNothingIsClosedAfterItsTimeInRealTimeThoughTheClockStandsStill)
{
    StartWaitingScript();
    const uint16_t ports[] = {m_controllerPort, ChannelPort()};
    for (const uint16_t port : ports)
        HoldIdle(port);
    for (const auto& idle : m_idle)
        EXPECT_EQ(ReadToClose(*idle), ""); // closed without a reply
    EXPECT_EQ(Ask(ChannelPort(), "tick\n"), "OK\n0\n");
}

TEST_F(LocalClients, AScreenshotNeverFollowsALinkNorReplacesAFileTheRuntimeDidNotWrite)
{
    StartWaitingScript();
    const fs::path folder = Outside();
    fs::create_directories(folder / "folder");
    std::ofstream(folder / "foreign.png") << "keep";
    std::ofstream(folder / "victim.txt") << "victim";
    fs::create_symlink(folder / "victim.txt", folder / "link.png");
    fs::create_symlink(folder / "through-link.png", folder / "dangling.png");

    struct Case {
        const char* Name;
        bool Taken;
    };
    const Case cases[] = {
        {"new.png", true},
        {"new.png", true}, // its own screenshot: replaced
        {"foreign.png", false},
        {"link.png", false},
        {"dangling.png", false},
        {"folder", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string reply = Control("screenshot " + (folder / c.Name).string());
        EXPECT_EQ(reply.rfind(c.Taken ? "OK\n" : "ERR ", 0), 0u) << reply;
    }
    EXPECT_TRUE(Gfx::LoadImageFile(folder / "new.png").Ok());
    EXPECT_TRUE(Content(folder / "foreign.png") == "keep");
    EXPECT_TRUE(Content(folder / "victim.txt") == "victim");
    EXPECT_TRUE(fs::is_symlink(folder / "link.png"));
    EXPECT_FALSE(fs::exists(folder / "through-link.png"));

    // A screenshot somebody changed since is no longer the runtime's.
    std::ofstream(folder / "new.png", std::ios::app) << "edited";
    EXPECT_EQ(Control("screenshot " + (folder / "new.png").string()).rfind("ERR ", 0), 0u);
    EXPECT_TRUE(Content(folder / "new.png").ends_with("edited")); // as it was
}

TEST_F(LocalClients, AVekctlTheScriptStartsTakesScreenshotsOnlyInsideTheTerminalRoot)
{
    const fs::path outside = Outside();
    fs::create_directories(outside);
    fs::create_symlink(outside, m_root / "linked");
    const std::string root = m_root.string();
    struct Case {
        std::string File;
        fs::path Written; // where the file lands when it is taken
        bool Taken;
    };
    const Case cases[] = {
        {(outside / "direct.png").string(), outside / "direct.png", false},
        {root + "/../" + outside.filename().string() + "/dots.png", outside / "dots.png", false},
        {root + "/linked/through-link.png", outside / "through-link.png", false},
        {root + "/.vekrun/run.png", m_root / ".vekrun" / "run.png", false},
        {root + "/inside.png", m_root / "inside.png", true},
    };
    std::string script;
    for (const Case& c : cases)
        script += "BRP|vekctl|Y|--root " + root + " screenshot " + c.File + "\r\n";
    WriteSystemProgram(script);
    StartVek();
    EXPECT_EQ(m_vek->WaitForExit(), kExitEnded);
    for (const Case& c : cases)
        EXPECT_EQ(fs::exists(c.Written), c.Taken) << c.File;
}

TEST_F(LocalClients, AScreenshotFileIsTakenRelativeToVekctlsOwnFolder)
{
    StartWaitingScript();
    const fs::path folder = Outside();
    fs::create_directories(folder);
    const fs::path vekctl = VekTest::ProgramFolder() / "vekctl";
    const std::string command = "cd '" + folder.string() + "' && '" + vekctl.string() + "' --root '" +
                                m_root.string() + "' screenshot relative.png";
    EXPECT_EQ(std::system(command.c_str()), 0);
    EXPECT_TRUE(Gfx::LoadImageFile(folder / "relative.png").Ok());
}

} // namespace
