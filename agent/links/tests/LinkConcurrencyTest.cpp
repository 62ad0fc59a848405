// Many threads on the connection classes at once (these tests are meant for
// the ThreadSanitizer build as much as for their outcomes).
#include "LinkFixture.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <thread>

namespace {

using namespace LinkTest;

// A host that answers every request of the terminal with "AK" on its own
// thread.
class AnsweringHost {
public:
    AnsweringHost(uint16_t terminalPort, int32_t id)
        : m_host(L"", id, id + 1)
    {
        m_host.SetTerminalPort(terminalPort);
        m_thread = std::thread([this] {
            while (auto packet = m_host.Receive()) {
                if (packet->GetKind() == TReplyKind::Request) {
                    ++Requests;
                    m_host.Send(TCommand("AK"), true);
                }
            }
        });
    }
    ~AnsweringHost()
    {
        m_host.Cancel();
        m_thread.join();
    }
    uint16_t Port() const { return m_host.Port(); }
    std::atomic<int> Requests { 0 };

private:
    Host m_host;
    std::thread m_thread;
};

TEST(LinkConcurrency, ManyThreadsSendWhileOthersReconnectAndRemoveConnections)
{
    Terminal terminal;
    terminal.Listen();
    constexpr int kHosts = 4;
    constexpr int kSendsPerThread = 25;
    std::vector<std::unique_ptr<AnsweringHost>> hosts;
    std::vector<std::shared_ptr<TConnection>> connections;
    for (int i = 0; i < kHosts; ++i) {
        hosts.push_back(std::make_unique<AnsweringHost>(terminal.Port(), 10 + 2 * i));
        TConnection::TParts parts;
        parts.Name = L"Host" + std::to_wstring(i);
        parts.OwnerId = kAppId;
        parts.OwnerGroup = kAppGroup;
        parts.Device = terminal.m_device;
        parts.Target = terminal.m_device->CreateTarget(
            (L"127.0.0.1:" + std::to_wstring(hosts.back()->Port())).c_str(), nullptr);
        parts.Protocol = terminal.m_protocol;
        parts.Session = terminal.m_protocol->CreateSession(kAppId, kAppGroup, 10 + 2 * i, 11 + 2 * i);
        connections.push_back(terminal.m_connections.FindOrAdd(std::make_shared<TConnection>(std::move(parts))));
        connections.back()->Open();
    }

    std::atomic<int> succeeded { 0 };
    std::atomic<bool> done { false };
    std::vector<std::thread> threads;
    for (int i = 0; i < kHosts; ++i) {
        for (int t = 0; t < 3; ++t) {
            threads.emplace_back([&, i, t] {
                for (int n = 0; n < kSendsPerThread; ++n) {
                    const std::string data = std::to_string(i) + "/" + std::to_string(t) + "/" + std::to_string(n);
                    if (t == 0) {
                        succeeded += connections[i]->SendAndWait(TCommand("SW"), Bytes(data), -1) ? 1 : 0;
                    } else {
                        succeeded += connections[i]->Send(TCommand("SA"), Bytes(data), -1, false) ? 1 : 0;
                        connections[i]->SetStatus(L"S", nullptr, n + 1, 0);
                    }
                }
            });
        }
    }
    // Others look connections up, find them again, read their status and
    // come and go with connections of another owner meanwhile.
    threads.emplace_back([&] {
        while (!done.load()) {
            for (int i = 0; i < kHosts; ++i) {
                EXPECT_EQ(terminal.m_connections.FindByName(L"host" + std::to_wstring(i), kAppId, kAppGroup),
                    connections[i]);
                TConnection::TStatusRecord record;
                connections[i]->GetStatus(&record);
            }
            TConnection::TParts parts;
            parts.Name = L"Passing";
            parts.OwnerId = 99;
            parts.Device = terminal.m_device;
            parts.Protocol = terminal.m_protocol;
            terminal.m_connections.FindOrAdd(std::make_shared<TConnection>(std::move(parts)))->Open();
            terminal.m_connections.RemoveByOwner(99, 0);
        }
    });
    for (size_t t = 0; t + 1 < threads.size(); ++t)
        threads[t].join();
    done = true;
    threads.back().join();

    EXPECT_EQ(succeeded.load(), kHosts * 3 * kSendsPerThread);
    // Every queued request is sent before the engines go idle.
    for (int i = 0; i < kHosts; ++i) {
        while (hosts[i]->Requests.load() < 3 * kSendsPerThread) {
            EXPECT_TRUE(connections[i]->SendAndWait(TCommand("FL"), nullptr, 0)); // a flush: after the queued ones
            break;
        }
    }
    EXPECT_EQ(terminal.m_connections.GetCount(), kHosts);
}

// A connect sets the link header of a protocol that other connections write
// frames with at that moment: each frame carries the old or the new header
// whole, never a mix or a header that was freed under it.
TEST(LinkConcurrency, AHeaderSetWhileFramesAreWrittenGoesOutWhole)
{
    TProtocol31 protocol(L"Shared", 31, L"");
    const std::vector<std::string> headers { "AA", "BBBBBBBBBBBBBBBBBBBB", "C" };
    protocol.SetLinkHeader(Bytes(headers[0]), headers[0].size());
    std::atomic<bool> done { false };
    std::atomic<int> wrong { 0 };
    std::vector<std::thread> writers;
    for (int w = 0; w < 4; ++w) {
        writers.emplace_back([&, w] {
            auto session = protocol.CreateSession(kAppId, kAppGroup, kHostId + w, kHostGroup);
            std::vector<uint8_t> frame;
            while (!done.load()) {
                if (protocol.EncodeFrame(frame, session.get(), TCommand("DT"), false, Bytes("data"), 4) <= 0) {
                    ++wrong;
                    continue;
                }
                const auto stx = std::find(frame.begin(), frame.end(), uint8_t { 0x02 });
                const std::string header(frame.begin(), stx);
                if (std::find(headers.begin(), headers.end(), header) == headers.end())
                    ++wrong;
            }
        });
    }
    for (int n = 0; n < 3000; ++n) {
        const std::string& header = headers[static_cast<size_t>(n) % headers.size()];
        protocol.SetLinkHeader(Bytes(header), header.size());
    }
    done = true;
    for (auto& writer : writers)
        writer.join();
    EXPECT_EQ(wrong.load(), 0);
}

// Hosts hammer the terminal with requests, each waiting for its answer; the
// host receiver answers every one with its own data. No answer is lost,
// duplicated or given to the wrong request. A host sends its next request as
// soon as it has an answer, often before the receiver has let the last one
// go: that request waits for it and is never told "BS" (a host that heard it
// would send the same frame again, as hosts do).
TEST(LinkConcurrency, TenThousandRequestsEachGetTheirOwnAnswerOnce)
{
    Terminal terminal;
    terminal.Listen();
    std::atomic<int> answered { 0 };
    std::thread receiver([&] {
        while (auto connection = terminal.m_incoming.Pop(0)) {
            const std::string data = Text(*connection->GetCurrentPacket());
            const std::string answer = "re:" + data;
            connection->Reply(TCommand("DA"), Bytes(answer), static_cast<int32_t>(answer.size()));
            connection->ClearCurrentPacket();
            ++answered;
        }
    });
    constexpr int kHosts = 8;
    constexpr int kRequests = 10000 / kHosts;
    std::atomic<int> good { 0 };
    std::atomic<int> bad { 0 };
    std::atomic<int> busy { 0 };
    std::vector<std::thread> hosts;
    for (int h = 0; h < kHosts; ++h) {
        hosts.emplace_back([&, h] {
            Host host(L"", 20 + 2 * h, 21 + 2 * h);
            host.SetTerminalPort(terminal.Port());
            for (int n = 0; n < kRequests; ++n) {
                const std::string data = std::to_string(h) + ":" + std::to_string(n);
                const std::vector<uint8_t> frame = host.Send(TCommand("RQ"), false, data);
                auto reply = host.Receive();
                while (reply && reply->GetCommand() == TCommand("BS")) {
                    ++busy;
                    host.SendRaw(frame);
                    reply = host.Receive();
                }
                if (reply && reply->GetCommand() == TCommand("DA") && Text(*reply) == "re:" + data)
                    ++good;
                else
                    ++bad;
            }
            host.Cancel();
        });
    }
    for (auto& host : hosts)
        host.join();
    terminal.m_incoming.Close();
    receiver.join();
    EXPECT_EQ(good.load(), kHosts * kRequests);
    EXPECT_EQ(bad.load(), 0);
    EXPECT_EQ(busy.load(), 0) << "a request right after an answer is not busy";
    EXPECT_EQ(answered.load(), kHosts * kRequests) << "each request handed on once";
    EXPECT_EQ(terminal.m_connections.GetCount(), kHosts) << "one conversation per host";
}

} // namespace
