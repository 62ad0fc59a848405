// The communication thread on a terminal root of the test's own, started on
// the manual clock, with a host of the tests' own (ClassicHost.h) on TCP
// loopback that the test opens in the framing it wants: the fixture of the
// wire tests and the file-transfer tests.
#pragma once

#include "ClassicHost.h"

#include "comms/TCommThread.h"

#include "foundation/TLogicalFiles.h"
#include "foundation/TPathAliases.h"
#include "platform/Clock.h"
#include "platform/Text.h"
#include "platform/tests/TemporaryTerminalRoot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string_view>
#include <thread>

namespace VekTest {

using ClassicHost::Framing;

inline constexpr uint32_t kTerminal = 5;
inline constexpr uint32_t kSubNet = 1;

struct WireFixture : VekTest::TemporaryTerminalRoot {
    TPathAliases aliases;
    TLogicalFiles files { aliases };
    TCommCompletion completion;
    std::atomic<int> wakes { 0 };
    std::unique_ptr<TCommThread> thread;
    std::unique_ptr<ClassicHost::StreamHost> host;

    void SetUp() override
    {
        VekTest::TemporaryTerminalRoot::SetUp();
        Platform::UseManualClock(5000000);
        thread = std::make_unique<TCommThread>(files, completion, [this] { wakes.fetch_add(1); });
        thread->SetTerminalID(kTerminal);
        thread->SetSubNetID(kSubNet);
        BeforeStart(*thread);
        ASSERT_TRUE(thread->Start());
    }
    // What a test sets on the thread before it runs (its hooks).
    virtual void BeforeStart(TCommThread&) { }
    void TearDown() override
    {
        thread->PostQuit();
        EXPECT_EQ(thread->GetThreadHandle().Join(20000), Platform::WaitResult::Signaled);
        thread.reset();
        Platform::UseRealClock();
        VekTest::TemporaryTerminalRoot::TearDown();
    }

    // Defines protocol "P" (over NetTCP; version 0: the framing's usual
    // one) and link "L" to the host, connects.
    void Open(
        Framing framing, const char* parameters = "", uint32_t version = 0, std::wstring_view header = {})
    {
        host = std::make_unique<ClassicHost::StreamHost>(framing);
        if (version == 0)
            version = framing == Framing::V1 ? 10 : framing == Framing::V3 ? 31 : 20;
        TProtocolEntry protocol;
        protocol.Name = L"P";
        protocol.Kind = TProtocolEntry::kNetTCP;
        protocol.Version = version;
        protocol.Parameters = Platform::AnsiToWide(parameters);
        thread->GetLists().Protocols.AddOrUpdate(protocol);
        TLinkEntry link;
        link.Name = L"L";
        link.SubNet = kSubNet;
        link.HostAddress = 0x63;
        link.Protocol = L"P";
        link.Address = host->GetAddress();
        thread->GetLists().Links.AddOrUpdate(link);
        if (framing == Framing::Radio) {
            // A radio host speaks first: the clock.
            int32_t connected = -2;
            std::thread opener([&] { connected = thread->Connect(L"L", L""); });
            ASSERT_TRUE(host->Accept());
            host->SendData("TT", "20270101120000");
            auto answer = host->Read(true);
            opener.join();
            ASSERT_TRUE(answer);
            EXPECT_EQ(answer->Raw, "AK\r\n");
            ASSERT_EQ(connected, 0);
            return;
        }
        ASSERT_EQ(thread->Connect(L"L", header), 0);
        ASSERT_TRUE(host->Accept());
    }

    int32_t Wait()
    {
        EXPECT_EQ(completion.Event.Wait(Platform::kInfinite), Platform::WaitResult::Signaled);
        return completion.Status.load();
    }

    void Send(std::string_view command, std::string_view data)
    {
        thread->GetFrame().SetCommand(command);
        thread->GetFrame().SetData(data);
        thread->PostCommand(TCommThread::kCmdSend);
    }

    // The terminal's frame as the host's codec writes it.
    std::string Expected(Framing framing, std::string_view command, std::string_view data, char sequence)
    {
        ClassicHost::Addresses swapped;
        swapped.Host = kTerminal;
        swapped.Terminal = 0x63;
        return ClassicHost::Encode(framing, swapped, command, data, sequence);
    }
};

} // namespace VekTest
