// Many clients configuring the agent at once: in the agent program through
// the RPC channel, and in this process on the core itself (where the thread
// checker of the sanitised builds watches every list).
#include "rpc/TVekAgentClient.h"

#include "agent/tests/AgentProcess.h"
#include "core/TAgent.h"

#include "platform/tests/TemporaryTerminalRoot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

using VekAgent::TVekAgentClient;

namespace {

constexpr int kClients = 20;
constexpr int kRounds = 10;

// One client's work: its own protocol, interface and host, written and read
// back every round, and the shared protocol replaced by everyone.
template <typename Agent> bool ConfigureAndReadBack(Agent& agent, int client, int round)
{
    const std::wstring suffix = std::to_wstring(client);
    const std::wstring settings
        = std::to_wstring(256 + round) + L";" + std::to_wstring(client % 5) + L";900;N";
    if (!agent.SetProtocolParams(L"P" + suffix, L"VekNetUDPLan", 0, settings))
        return false;
    if (!agent.SetConnectionParams(L"I" + suffix, L"Direct", L"D" + suffix, L""))
        return false;
    if (!agent.SetHostParams(L"H" + suffix, client, round, L"P" + suffix, L"I" + suffix, L"10.0.0.1"))
        return false;
    (void)agent.SetProtocolParams(L"Shared", round % 2 ? L"VekLink" : L"VekNetUDPWan", 0, settings);
    std::wstring type, readSettings, device, protocol;
    int32_t version = 0, deviceId = -1, groupId = -1;
    if (!agent.GetProtocolParams(L"p" + suffix, &type, &version, &readSettings) || type != L"VEKNETUDPL"
        || readSettings != settings)
        return false;
    if (!agent.GetConnectionParams(L"i" + suffix, &type, &device, nullptr) || device != L"D" + suffix)
        return false;
    if (!agent.GetHostParams(L"h" + suffix, &deviceId, &groupId, &protocol, nullptr, nullptr)
        || deviceId != client || groupId != round || protocol != L"P" + suffix)
        return false;
    (void)agent.GetProtocolParams(L"Shared", &type, &version, &readSettings);
    return true;
}

class ManyClients : public VekTest::AgentProcess {
protected:
    ManyClients()
        : AgentProcess("vekagent-many-")
    {
    }
};

TEST_F(ManyClients, TwentyClientsConfigureTheAgentAtOnceAndReadTheirOwnObjectsBack)
{
    StartAgent();
    {
        TVekAgentClient probe(L"Probe");
        ConnectWhenReady(probe);
    }
    std::atomic<int> failures { 0 };
    std::vector<std::thread> threads;
    for (int client = 1; client <= kClients; ++client) {
        threads.emplace_back([client, &failures] {
            TVekAgentClient agent(L"Client" + std::to_wstring(client));
            if (!agent.SetAddress(client, client))
                ++failures;
            for (int round = 0; round < kRounds; ++round)
                if (!ConfigureAndReadBack(agent, client, round))
                    ++failures;
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
    TVekAgentClient check(L"Probe");
    std::wstring type;
    EXPECT_TRUE(check.GetProtocolParams(L"P20", &type, nullptr, nullptr));
    EXPECT_TRUE(check.StopAgent());
    WaitForAgentEnd();
}

class CoreInProcess : public VekTest::TemporaryTerminalRoot {
protected:
    void SetUp() override
    {
        TemporaryTerminalRoot::SetUp();
        ::setenv("VEK_AGENT_PLUGIN_DIR", MakeFolder("plugins").c_str(), 1);
    }
    void TearDown() override
    {
        ::unsetenv("VEK_AGENT_PLUGIN_DIR");
        TemporaryTerminalRoot::TearDown();
    }
};

TEST_F(CoreInProcess, ApplicationsConfigureTheCoreAtOnceWhileResetsComeBetween)
{
    TAgent core;
    std::atomic<bool> stop { false };
    std::vector<std::thread> threads;
    for (int client = 1; client <= kClients; ++client) {
        threads.emplace_back([&core, client] {
            TVekApplication* application = core.RegisterApplication(L"Client" + std::to_wstring(client));
            // A reset may empty the lists between a write and its read: here
            // only the calls' safety counts (the thread checker watches).
            for (int round = 0; round < kRounds; ++round)
                (void)ConfigureAndReadBack(*application, client, round);
        });
    }
    std::thread resetter([&core, &stop] {
        TVekApplication* application = core.RegisterApplication(L"Resetter");
        while (!stop.load())
            application->Reset();
    });
    for (auto& thread : threads)
        thread.join();
    stop = true;
    resetter.join();
    EXPECT_EQ(core.GetApplicationCount(), kClients + 2); // the clients, the resetter, VekAgent
    EXPECT_TRUE(core.GetProtocol(L"VekAgent", nullptr, nullptr, nullptr));
    // With the resets over, every client's objects read back again.
    for (int client = 1; client <= kClients; ++client)
        EXPECT_TRUE(
            ConfigureAndReadBack(*core.RegisterApplication(L"Client" + std::to_wstring(client)), client, 0))
            << client;
}

} // namespace
