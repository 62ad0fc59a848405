// The links against vekhost, a host of our own run as a separate program:
// requests and answers over UDP on loopback, a pseudo-terminal and a TCP
// stream of records.
#include "LinkFixture.h"

#include "links/TDeviceSerial.h"
#include "links/TDeviceTCPFrame.h"

#include "platform/Registry.h"
#include "platform/Text.h"
#include "platform/tests/TemporaryTerminalRoot.h"
#include "tools/vekhost/HostProgram.h"

#include <atomic>
#include <cstdio>
#include <future>
#include <thread>

namespace {

using namespace LinkTest;

// vekhost as a child process whose lines the test reads.
class HostProgram : public VekHost::HostProgram {
public:
    explicit HostProgram(const std::string& arguments)
        : VekHost::HostProgram(VEK_HOST_PROGRAM, arguments)
    {
        EXPECT_TRUE(IsRunning());
    }
    std::string Ready()
    {
        std::string ready = VekHost::HostProgram::Ready();
        EXPECT_FALSE(ready.empty()) << "vekhost did not start";
        return ready;
    }
};

enum class LinkKind { Udp, Pty, Tcp };

const char* Name(LinkKind kind)
{
    return kind == LinkKind::Udp ? "udp" : kind == LinkKind::Pty ? "pty" : "tcp";
}

// The terminal's side of one link to vekhost, as the core builds it: the
// device, its listener and the connection to the host.
class HostLinkTest : public VekTest::TemporaryTerminalRoot {
protected:
    // Starts vekhost on a link of that kind with the further arguments and
    // builds the terminal's side.
    void Start(LinkKind kind, const std::string& arguments)
    {
        std::shared_ptr<TDevice> device;
        std::wstring target;
        if (kind == LinkKind::Udp) {
            m_terminal = std::make_unique<Terminal>();
            m_host = std::make_unique<HostProgram>(
                "--link udp:0:127.0.0.1:" + std::to_string(m_terminal->Port()) + " " + arguments);
            target = L"127.0.0.1:" + Platform::Utf8ToWide(m_host->Ready());
        } else if (kind == LinkKind::Pty) {
            m_host = std::make_unique<HostProgram>("--link pty " + arguments);
            Platform::Registry registry;
            Platform::RegistryValue path;
            path.Text = Platform::Utf8ToWide(m_host->Ready());
            ASSERT_TRUE(registry.SetValue(
                Platform::RegistryRoot::LocalMachine, Platform::kSerialPortTableKey, L"COM5:", path));
            device = TDevice::Share(new TDeviceSerial(L"Cradle", L"COM5", L"115200;8;N;1;N"));
            ASSERT_TRUE(device->Open(nullptr));
            m_terminal = std::make_unique<Terminal>(device);
        } else {
            m_host = std::make_unique<HostProgram>("--link tcp-listen:0 " + arguments);
            target = L"127.0.0.1:" + Platform::Utf8ToWide(m_host->Ready());
            device = TDevice::Share(new TDeviceTCPFrame(L"Tcp"));
            ASSERT_TRUE(device->Open(nullptr));
            m_terminal = std::make_unique<Terminal>(device);
        }
        m_terminal->Listen();
        m_connection = m_terminal->Connect(target);
    }

    std::unique_ptr<Terminal> m_terminal;
    std::unique_ptr<HostProgram> m_host;
    std::shared_ptr<TConnection> m_connection;
};

TEST_F(HostLinkTest, ASendThatTheHostAcknowledgesSucceedsOnEveryLink)
{
    for (const LinkKind kind : { LinkKind::Udp, LinkKind::Pty, LinkKind::Tcp }) {
        SCOPED_TRACE(Name(kind));
        Start(kind, "--serve 1");
        EXPECT_TRUE(m_connection->SendAndWait(TCommand("DT"), Bytes("hello"), 5));
        EXPECT_EQ(m_host->Rest(), (std::vector<std::string> { "request DT ? 5", "served all" }));
        EXPECT_EQ(m_host->Close(), 0);
        m_connection.reset();
        m_terminal.reset();
    }
}

// How the host answers, the outcome, and how often the request went out.
TEST_F(HostLinkTest, NegativeBusyAndRejectingAnswersActAsTheProtocolSays)
{
    struct Case {
        const char* Answers;
        bool Outcome;
        int Requests;
    } cases[] = {
        { "NK,NK,AK", true, 3 },
        { "NK", false, 4 },
        { "BS+BS+BS+AK", true, 1 },
        { "RJ", false, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Answers);
        Start(LinkKind::Udp, std::string("--serve ") + std::to_string(c.Requests) + " --answers " + c.Answers);
        EXPECT_EQ(m_connection->SendAndWait(TCommand("DT"), Bytes("x"), 1), c.Outcome);
        const std::vector<std::string> lines = m_host->Rest();
        EXPECT_EQ(lines.size(), static_cast<size_t>(c.Requests) + 1);
        EXPECT_EQ(lines.back(), "served all");
        EXPECT_EQ(m_host->Close(), 0);
        m_connection.reset();
        m_terminal.reset();
    }
}

TEST_F(HostLinkTest, SilenceGivesFourSendsThenFailure)
{
    Platform::UseManualClock(1000);
    Start(LinkKind::Udp, "--serve 4 --answers --");
    auto outcome = std::async(std::launch::async, [&] { return m_connection->SendAndWait(TCommand("DT"), Bytes("x"), 1); });
    const uint64_t moved
        = AdvanceUntil([&] { return outcome.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    EXPECT_FALSE(outcome.get());
    EXPECT_GE(moved, 6000u);
    Platform::UseRealClock();
    const std::vector<std::string> lines = m_host->Rest();
    EXPECT_EQ(lines, (std::vector<std::string> { "request DT ? 1", "request DT ? 1", "request DT ? 1", "request DT ? 1",
                         "served all" }));
}

// The host hammers the terminal; every request is handed to the host
// receiver once (repeats are answered from the session, not handed on
// again) and every answer carries its request's data.
TEST_F(HostLinkTest, AHostHammeringTheTerminalGetsEveryAnswerOnceOnEveryLink)
{
    struct Case {
        LinkKind Kind;
        int Requests;
    } cases[] = { { LinkKind::Udp, 10000 }, { LinkKind::Pty, 1000 }, { LinkKind::Tcp, 1000 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(Name(c.Kind));
        Start(c.Kind, "--await-hello --hammer " + std::to_string(c.Requests) + " --repeat-every 100");
        std::atomic<int> handled { 0 };
        std::thread receiver([&] {
            while (auto connection = m_terminal->m_incoming.Pop(0)) {
                const std::string answer = "re:" + Text(*connection->GetCurrentPacket());
                connection->Reply(TCommand("DA"), Bytes(answer), static_cast<int32_t>(answer.size()));
                connection->ClearCurrentPacket();
                ++handled;
            }
        });
        // The terminal speaks first: a TCP link is made by its first send.
        EXPECT_TRUE(m_connection->SendAndWait(TCommand("HI"), nullptr, 0));
        const std::vector<std::string> lines = m_host->Rest();
        ASSERT_EQ(lines.size(), 1u);
        const std::string expected = "hammer requests=" + std::to_string(c.Requests) + " good="
            + std::to_string(c.Requests) + " wrong=0 ";
        EXPECT_EQ(lines[0].rfind(expected, 0), 0u) << lines[0];
        EXPECT_NE(lines[0].find(" repeats=" + std::to_string(c.Requests / 100 - 1)), std::string::npos) << lines[0];
        EXPECT_EQ(m_host->Close(), 0);
        m_terminal->m_incoming.Close();
        receiver.join();
        EXPECT_EQ(handled.load(), c.Requests);
        m_connection.reset();
        m_terminal.reset();
    }
}

} // namespace
