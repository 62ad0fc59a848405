// How the waits of the communication thread end, on the manual clock (so a
// wait that ends did so because of what the test did, never because time
// passed): an abort ends the wait for an answer within a slice; a host that
// stalls in the middle of a file ends the transfer after the protocol's
// time-out; a stop wakes a connect that waits for the host, a write to a
// line that takes nothing and the pause between modem commands; a link
// closed under a running command ends the command first; a serial write to
// a line that takes nothing fails once its bound has passed.
#include "WireFixture.h"

#include "comms/TDevSerialLine.h"
#include "comms/TDeviceNetTCP.h"

#include "foundation/TException.h"
#include "foundation/TFile.h"
#include "platform/Registry.h"
#include "platform/SerialPort.h"
#include "platform/TerminalPath.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <vector>

namespace {

using ClassicHost::Framing;
using VekTest::WireFixture;

// A thread's end within real time: far beyond what a loaded machine needs,
// short of what a wait that does not end would take.
constexpr uint32_t kEndsWithinMs = 5000;

// Lets the clock run in slices until done is true or the slices are spent;
// the slices it took.
template <typename Done> int AdvanceUntil(Done done, uint32_t sliceMs, int slices)
{
    for (int taken = 0; taken <= slices; ++taken) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
        while (std::chrono::steady_clock::now() < until) {
            if (done())
                return taken;
            std::this_thread::yield();
        }
        Platform::AdvanceClock(sliceMs);
    }
    return slices + 1;
}

class CommWaits : public WireFixture {
protected:
    // The host path of a logical file name.
    std::filesystem::path HostPathOf(const std::string& name)
    {
        const std::wstring terminal
            = TFile::MakeAbsolutePath(files.GetFullPath(Platform::AnsiToWide(name), true));
        auto host = Platform::ToHostPath(terminal);
        EXPECT_TRUE(host);
        return host ? host.Value() : std::filesystem::path();
    }
    std::string Content(const std::string& name)
    {
        std::ifstream in(HostPathOf(name), std::ios::binary);
        return in ? std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())
                  : "(none)";
    }
};

TEST_F(CommWaits, AnAbortEndsTheWaitForAnAnswerWithinASlice)
{
    Open(Framing::V3);
    Send("AB", "nobody answers");
    ASSERT_TRUE(host->Read());
    while (!thread->IsBusy())
        std::this_thread::yield();
    thread->RequestAbort();
    // Waiting to the protocol's time-out would take many slices.
    EXPECT_LE(AdvanceUntil([this] { return completion.Event.IsSet(); }, TCommThread::kInputSliceMs, 200), 1);
    EXPECT_EQ(Wait(), kFrameAborted);
}

TEST_F(CommWaits, AHostThatStallsInTheMiddleOfAFileIsRefusedAfterTheTimeOut)
{
    Open(Framing::V3);
    std::filesystem::create_directories(HostPathOf("STALL").parent_path());
    std::ofstream(HostPathOf("STALL"), std::ios::binary) << "old";
    const uint32_t timeoutMs = thread->GetProtocol()->GetTimeout();
    thread->PostCommand(TCommThread::kCmdServerMode);
    host->SendData("TF", "#F|10|STALL|abc");
    auto first = host->Read(true);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->Command, "AK");
    // No more packets: nothing is answered while the clock stands still.
    EXPECT_FALSE(host->Read(true, 0, 100));
    Platform::AdvanceClock(timeoutMs - 1);
    EXPECT_FALSE(host->Read(true, 0, 100));
    Platform::AdvanceClock(1);
    auto refused = host->Read(true);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->Command, "RJ");
    EXPECT_EQ(Content("STALL"), "old");
    // Server mode goes on.
    host->SendData("QX", "");
    auto ended = host->Read(true);
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->Command, "AK");
    EXPECT_EQ(Wait(), kFrameGood);
}

TEST_F(CommWaits, ClosingTheLinkUnderARunningCommandEndsTheCommandFirst)
{
    Open(Framing::V3);
    thread->PostCommand(TCommThread::kCmdServerMode);
    while (!thread->IsBusy())
        std::this_thread::yield();
    // The script restarted while it served: the interpreter closes the link.
    thread->CloseLink(1);
    EXPECT_EQ(thread->GetLinkDevice(), nullptr);
    EXPECT_EQ(Wait(), kFrameAborted);
}

// A loopback port whose listener takes no more connections: a connect to it
// waits for the host until its time-out.
class FullListener {
public:
    FullListener()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        EXPECT_EQ(::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(m_listener, 0), 0);
        EXPECT_EQ(::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
        m_port = ntohs(address.sin_port);
        // Connections nobody accepts, until one is not answered.
        for (int i = 0; i < 64; ++i) {
            const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            m_clients.push_back(client);
            (void)::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address);
            pollfd wait = { client, POLLOUT, 0 };
            if (::poll(&wait, 1, 300) == 0)
                return;
        }
        ADD_FAILURE() << "the listener took every connection";
    }
    ~FullListener()
    {
        for (const int client : m_clients)
            ::close(client);
        ::close(m_listener);
    }
    [[nodiscard]] uint16_t GetPort() const { return m_port; }

private:
    int m_listener = -1;
    std::vector<int> m_clients;
    uint16_t m_port = 0;
};

TEST_F(CommWaits, AStopWakesAConnectThatWaitsForTheHost)
{
    FullListener full;
    TProtocolEntry protocol;
    protocol.Name = L"P";
    protocol.Kind = TProtocolEntry::kNetTCP;
    protocol.Version = 31;
    thread->GetLists().Protocols.AddOrUpdate(protocol);
    TLinkEntry link;
    link.Name = L"L";
    link.Protocol = L"P";
    link.Address = L"127.0.0.1:" + std::to_wstring(full.GetPort());
    thread->GetLists().Links.AddOrUpdate(link);
    // The interpreter thread opens the link; the user-interface thread stops.
    auto connected = std::async(std::launch::async, [this] { return thread->Connect(L"L", L""); });
    thread->PostQuit();
    const bool ended
        = connected.wait_for(std::chrono::milliseconds(kEndsWithinMs)) == std::future_status::ready;
    EXPECT_TRUE(ended) << "the connect waited on";
    if (!ended)
        Platform::AdvanceClock(TDeviceNetTCP::kConnectTimeoutMs);
    EXPECT_EQ(connected.get(), -1);
}

// A serial line whose far end (a pseudo-terminal the test holds) reads
// nothing unless told, and the communication thread on it.
struct SerialWaits : VekTest::TemporaryTerminalRoot {
    TPathAliases aliases;
    TLogicalFiles files { aliases };
    TCommCompletion completion;
    std::unique_ptr<TCommThread> thread;
    std::unique_ptr<Platform::SerialPort> far;

    void SetUp() override
    {
        VekTest::TemporaryTerminalRoot::SetUp();
        Platform::UseManualClock(5000000);
    }
    void TearDown() override
    {
        StopThread();
        far.reset();
        Platform::UseRealClock();
        VekTest::TemporaryTerminalRoot::TearDown();
    }
    // A new line as "COM5:".
    void NewLine()
    {
        far.reset();
        auto pair = Platform::SerialPort::OpenPseudoTerminal();
        ASSERT_TRUE(pair.Ok());
        far = std::move(pair.Value().Master);
        Platform::Registry registry;
        Platform::RegistryValue path;
        path.Text = Platform::Utf8ToWide(pair.Value().SlavePath);
        ASSERT_TRUE(registry.SetValue(
            Platform::RegistryRoot::LocalMachine, Platform::kSerialPortTableKey, L"COM5:", path));
    }
    void StartThread()
    {
        thread = std::make_unique<TCommThread>(files, completion, [] {});
        thread->AddDevice(L"LINE", kDeviceSerial, L"COM5:", L"9600;8;N;1;N");
        ASSERT_TRUE(thread->Start());
        ASSERT_EQ(thread->OpenAuxLinkDevice(L"LINE"), 0);
    }
    void StopThread()
    {
        if (!thread)
            return;
        // Without its far end the line fails every write: nothing is left
        // waiting on it, whatever the thread does with a stop.
        far.reset();
        thread->PostQuit();
        EXPECT_EQ(thread->GetThreadHandle().Join(20000), Platform::WaitResult::Signaled);
        thread.reset();
    }
    // Waits until the far end has something to read.
    void FarHasBytes() { EXPECT_TRUE(far->WaitReadable(30000).Value()); }
    using VekTest::TemporaryTerminalRoot::MakeFile;
};

TEST_F(SerialWaits, AStopEndsWhatACommandWaitsForAtOnce)
{
    struct Case {
        const char* Name;
        std::function<void(SerialWaits&)> Post; // posts the command, returns once it waits
    };
    const Case cases[] = {
        { "a print to a line that takes nothing",
            [](SerialWaits& fixture) {
                fixture.MakeFile("big.txt", std::string(size_t { 4 } << 20, 'x'));
                fixture.thread->SetPrintSettings(L"\\big.txt", {});
                fixture.thread->PostCommand(TCommThread::kCmdFilePrint);
                fixture.FarHasBytes(); // and much more than the line holds to come
            } },
        { "the pause between modem commands",
            [](SerialWaits& fixture) {
                fixture.thread->GetFrame().SetData(",ATZ,ATDT5");
                fixture.thread->PostCommand(TCommThread::kCmdModemDial);
                fixture.FarHasBytes(); // "ATZ"; the next goes a second later
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        NewLine();
        StartThread();
        completion.Event.Reset();
        c.Post(*this);
        thread->PostQuit();
        EXPECT_EQ(thread->GetThreadHandle().Join(kEndsWithinMs), Platform::WaitResult::Signaled);
        EXPECT_TRUE(completion.Event.IsSet());
        EXPECT_EQ(completion.Status.load(), TCommThread::kResultAborted);
        StopThread();
    }
}

TEST_F(SerialWaits, AWriteToALineThatTakesNothingFailsAsALostLinkOnceItsBoundHasPassed)
{
    NewLine();
    TDevSerialLine line(L"COM5:");
    line.ApplyParams("9600;8;N;1;N");
    line.Activate();
    (void)line.Open(L"COM5:", nullptr);
    const std::vector<uint8_t> block(size_t { 1 } << 20, 'w');
    const uint64_t bound = TDevSerialLine::kWritePerByteMs * block.size() + TDevSerialLine::kWriteConstantMs;
    const uint64_t start = Platform::ClockNowMs();
    auto written = std::async(std::launch::async, [&] {
        uint32_t kind = 0xFFFFFFFF;
        try {
            line.Write(block.data(), static_cast<uint32_t>(block.size()));
        } catch (const TXCeptNetwork& e) {
            kind = e.GetCode();
        }
        return std::make_pair(kind, Platform::ClockNowMs() - start);
    });
    FarHasBytes(); // the write has begun: its bound counts from start
    Platform::AdvanceClock(bound - 1);
    EXPECT_EQ(written.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout) << "ended early";
    Platform::AdvanceClock(1);
    if (written.wait_for(std::chrono::milliseconds(kEndsWithinMs)) != std::future_status::ready) {
        ADD_FAILURE() << "the write waited on";
        far.reset(); // the line goes: the write ends
    }
    const auto [kind, took] = written.get();
    EXPECT_EQ(kind, TXCeptNetwork::kConnectionClosed);
    EXPECT_EQ(took, bound);
    line.Deactivate();
}

} // namespace
