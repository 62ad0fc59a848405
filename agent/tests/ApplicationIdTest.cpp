// An application's ids outside 0..255, which no host frame can carry, are
// refused where they are set: SetAddress over the RPC channel answers them
// as bad arguments and keeps the stored pair, an application of "agent.ini"
// keeps no such pair, and the core's Connect opens nothing for them (a
// connection without a session would fail every Send at once).
#include "core/RPCServiceWorker.h"
#include "core/TAgent.h"

#include "platform/Socket.h"
#include "platform/tests/TemporaryTerminalRoot.h"
#include "rpc/RpcReader.h"
#include "rpc/RpcWire.h"
#include "rpc/RpcWriter.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace VekAgent;

class ApplicationIds : public VekTest::TemporaryTerminalRoot {
protected:
    void SetUp() override
    {
        TemporaryTerminalRoot::SetUp();
        // No plug-ins: an empty folder of the test's own.
        ::setenv("VEK_AGENT_PLUGIN_DIR", MakeFolder("plugins").c_str(), 1);
    }
    void TearDown() override
    {
        m_worker.reset();
        m_agent.reset();
        ::unsetenv("VEK_AGENT_PLUGIN_DIR");
        TemporaryTerminalRoot::TearDown();
    }

    TAgent& Agent()
    {
        if (!m_agent)
            m_agent = std::make_unique<TAgent>();
        return *m_agent;
    }

    struct Reply {
        uint32_t AcceptState = UINT32_MAX;
        std::vector<uint32_t> Words; // the results, the result word first
    };
    // One call body through a worker of the core, as its connection's loop
    // hands it over; the first binds the worker to "VekRuntime".
    Reply Call(RpcProcedure procedure, const std::function<void(RpcWriter&)>& arguments)
    {
        if (!m_worker) {
            m_worker = std::make_unique<RPCServiceWorker>(nullptr, nullptr, &Agent());
            EXPECT_EQ(
                Call(RpcProcedure::Attach, [](RpcWriter& out) { out.PutString(L"VekRuntime"); }).AcceptState,
                0u);
        }
        std::array<uint8_t, kRpcBufferSize> request {};
        RpcWriter call(request.data(), request.size());
        call.PutRecordMark();
        call.PutCallHeader(static_cast<int32_t>(procedure));
        if (arguments)
            arguments(call);
        const std::vector<uint8_t> body(call.GetData() + 4, call.GetData() + call.GetSize());
        std::array<uint8_t, kRpcBufferSize> replyBuffer {};
        RpcWriter reply(replyBuffer.data(), replyBuffer.size());
        bool stop = false;
        Reply answer;
        if (!m_worker->HandleCall(body, reply, stop) || reply.GetSize() <= 4)
            return answer;
        RpcReader in(reply.GetData() + 4, reply.GetSize() - 4);
        uint32_t id = 0, type = 0, state = 0;
        if (!in.GetMessageHeader(id, type) || !in.GetReplyStatus(state, answer.AcceptState))
            return answer;
        uint32_t word = 0;
        while (in.GetInt(&word))
            answer.Words.push_back(word);
        return answer;
    }
    Reply SetAddress(int32_t deviceId, int32_t groupId)
    {
        return Call(RpcProcedure::SetAddress, [&](RpcWriter& out) {
            out.PutInt(static_cast<uint32_t>(deviceId));
            out.PutInt(static_cast<uint32_t>(groupId));
        });
    }
    std::vector<uint32_t> GetAddress() { return Call(RpcProcedure::GetAddress, nullptr).Words; }

    std::unique_ptr<TAgent> m_agent;
    std::unique_ptr<RPCServiceWorker> m_worker;
};

TEST_F(ApplicationIds, SetAddressOverTheChannelRefusesIdsOutsideAByteAsBadArguments)
{
    constexpr auto kGarbage = static_cast<uint32_t>(RpcAcceptState::GarbageArguments);
    ASSERT_EQ(SetAddress(3, 4).Words, std::vector<uint32_t> { 1 });
    struct Case {
        int32_t DeviceId;
        int32_t GroupId;
    };
    const Case refused[]
        = { { 256, 4 }, { 3, 256 }, { -1, 4 }, { 3, INT_MIN }, { INT_MAX, INT_MAX }, { 0, 300 } };
    for (const Case& c : refused) {
        EXPECT_EQ(SetAddress(c.DeviceId, c.GroupId).AcceptState, kGarbage) << c.DeviceId << " " << c.GroupId;
        EXPECT_EQ(GetAddress(), (std::vector<uint32_t> { 1, 3, 4 })) << "the stored pair stays";
    }
    // The largest id is taken; a 0 still keeps its word.
    EXPECT_EQ(SetAddress(255, 7).Words, std::vector<uint32_t> { 1 });
    EXPECT_EQ(SetAddress(0, 9).Words, std::vector<uint32_t> { 1 });
    EXPECT_EQ(GetAddress(), (std::vector<uint32_t> { 1, 255, 9 }));
}

TEST_F(ApplicationIds, AnApplicationOfAgentIniWithAnIdOutsideAByteKeepsNoAddress)
{
    MakeFile("Program Files/VEK/Agent/agent.ini",
        "[Application]\nA=Scanner\nB=Printer\n"
        "[Application.Scanner]\nDeviceID=300\nGroupID=2\n"
        "[Application.Printer]\nDeviceID=5\nGroupID=2\n");
    int32_t deviceId = -1, groupId = -1;
    Agent().RegisterApplication(L"Scanner")->GetAddress(&deviceId, &groupId);
    EXPECT_EQ(deviceId, 0);
    EXPECT_EQ(groupId, 0);
    Agent().RegisterApplication(L"Printer")->GetAddress(&deviceId, &groupId);
    EXPECT_EQ(deviceId, 5);
    EXPECT_EQ(groupId, 2);
}

TEST_F(ApplicationIds, ConnectOpensNothingForAnOwnerIdOutsideAByte)
{
    std::shared_ptr<TConnection> connection;
    int32_t status = 0;
    EXPECT_FALSE(Agent().Connect(L"VekAgent", L"", 256, 1, &connection, &status));
    EXPECT_FALSE(Agent().Connect(L"VekAgent", L"", 1, -1, &connection, &status));
    EXPECT_EQ(connection, nullptr);
}

} // namespace
