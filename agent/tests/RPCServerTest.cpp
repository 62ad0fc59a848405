// The RPC server's care of its workers: idle clients are disconnected after
// the idle time-out, on the manual clock, and a worker whose client has gone
// is joined without waiting for the next client.
#include "core/RPCServer.h"
#include "core/TAgent.h"

#include "platform/Clock.h"
#include "platform/Socket.h"
#include "platform/TerminalRoot.h"
#include "rpc/RpcStream.h"
#include "rpc/RpcWire.h"
#include "rpc/RpcWriter.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace {

using Platform::Socket;

constexpr uint32_t kIdleMs = 5000;

class RPCServerWorkers : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_root = std::filesystem::temp_directory_path() /
                 ("vekagent-server-" + std::to_string(::getpid()) + "-" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_root);
        Platform::SetTerminalRoot(m_root);
        Platform::UseManualClock(1000);
        m_core = std::make_unique<TAgent>();
        m_server = std::make_unique<RPCServer>(m_core.get(), 0, kIdleMs);
        ASSERT_TRUE(m_server->IsListening());
        m_accept = std::thread([this] { m_server->Run(); });
    }
    void TearDown() override
    {
        m_server->CloseListener();
        m_accept.join();
        m_server.reset();
        m_core.reset();
        Platform::UseRealClock();
        std::error_code error;
        std::filesystem::remove_all(m_root, error);
    }

    std::unique_ptr<Socket> Connect()
    {
        auto socket = std::move(*Socket::Create(Socket::Kind::Tcp));
        EXPECT_TRUE(socket->Connect("127.0.0.1", m_server->GetPort()).Ok());
        return socket;
    }

    // One call and its reply: once the reply is here, the worker waits for
    // the next call and its idle time runs from the present clock reading.
    static bool RoundTrip(Socket& socket)
    {
        std::array<uint8_t, VekAgent::kRpcBufferSize> request{};
        VekAgent::RpcWriter writer(request.data(), request.size());
        writer.PutRecordMark();
        writer.PutCallHeader(static_cast<int32_t>(VekAgent::RpcProcedure::GetAddress));
        writer.FinishRecord();
        VekAgent::RpcStream stream(socket);
        std::vector<uint8_t> body;
        return stream.SendRecord(writer) && stream.ReceiveRecord(body) == VekAgent::RpcReceive::Record;
    }

    // Polls a condition that another thread makes true, bounded by a
    // deadline that a loaded machine does not reach.
    static bool Eventually(const std::function<bool()>& condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    // The server closes the connection within the bound. The reaper may have
    // begun its wait only after the clock was advanced (a loaded machine),
    // so a client that comes and goes wakes it now and then without moving
    // the clock.
    bool EventuallyClosedByServer(Socket& socket)
    {
        int polls = 0;
        return Eventually([&] {
            if (IsClosedByServer(socket))
                return true;
            if (++polls % 100 == 0)
                Connect().reset();
            return false;
        });
    }

    // The server closed the connection: readable, with nothing to read.
    static bool IsClosedByServer(Socket& socket)
    {
        auto readable = socket.PollReadable(0);
        if (!readable || !*readable)
            return false;
        uint8_t byte = 0;
        auto received = socket.Receive(&byte, 1, 0);
        return !received || *received == 0;
    }

    std::filesystem::path m_root;
    std::unique_ptr<TAgent> m_core;
    std::unique_ptr<RPCServer> m_server;
    std::thread m_accept;
};

TEST_F(RPCServerWorkers, AClientIdleForTheTimeOutIsDisconnectedAndOneJustBelowItIsServed)
{
    auto idle = Connect();
    auto busy = Connect();
    ASSERT_TRUE(RoundTrip(*idle));
    ASSERT_TRUE(RoundTrip(*busy));

    Platform::AdvanceClock(kIdleMs - 1);
    EXPECT_TRUE(RoundTrip(*busy)); // its idle time starts again here
    Platform::AdvanceClock(1);
    EXPECT_TRUE(EventuallyClosedByServer(*idle));
    EXPECT_TRUE(RoundTrip(*busy));
    // The disconnected client's worker is joined without another client coming.
    EXPECT_TRUE(Eventually([&] { return m_server->GetWorkerCount() == 1; }));
}

TEST_F(RPCServerWorkers, ACallBegunButNeverFinishedCountsAsIdle)
{
    auto client = Connect();
    ASSERT_TRUE(RoundTrip(*client));
    const uint8_t markStart[2] = {0x80, 0x00};
    ASSERT_TRUE(client->SendAll(markStart, sizeof markStart).Ok());
    Platform::AdvanceClock(kIdleMs);
    EXPECT_TRUE(EventuallyClosedByServer(*client));
}

TEST_F(RPCServerWorkers, AWorkerWhoseClientLeftIsJoinedWithoutANewClient)
{
    auto first = Connect();
    auto second = Connect();
    ASSERT_TRUE(RoundTrip(*first));
    ASSERT_TRUE(RoundTrip(*second));
    // The accept loop adds a worker once it has started, perhaps after its reply.
    EXPECT_TRUE(Eventually([&] { return m_server->GetWorkerCount() == 2; }));
    first.reset();
    second.reset();
    EXPECT_TRUE(Eventually([&] { return m_server->GetWorkerCount() == 0; }));
}

} // namespace
