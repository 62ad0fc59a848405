// File-sized exchanges through the agent's links: vekhost sends 1 MB and
// 10 MB in requests of 512 to 4096 bytes, each waiting for its "AK", to the
// terminal's side (device, listener, connection, a host receiver that
// acknowledges), over UDP on loopback, a pseudo-terminal and a TCP stream of
// records. The ceiling is the protocol's stop-and-wait on the same link: the
// same transfer between two vekhost programs, one round trip per block and
// nothing else. The table gives both rates and their ratio.
//
// Usage: bench_links [--quick] (1 MB only). Release build; vekhost beside it.
#include "links/TDeviceListener.h"
#include "links/TDeviceSerial.h"
#include "links/TDeviceTCPFrame.h"
#include "links/TDeviceUDP.h"
#include "links/TProtocol31.h"

#include "platform/Registry.h"
#include "platform/Socket.h"
#include "platform/TerminalRoot.h"
#include "platform/Text.h"
#include "tools/vekhost/HostProgram.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

namespace {

using namespace VekAgent;

enum class LinkKind { Udp, Pty, Tcp };
const char* Name(LinkKind kind)
{
    // The label of the table's first column.
    return kind == LinkKind::Udp ? "udp" : kind == LinkKind::Pty ? "pty" : "tcp";
}

std::string HostProgramPath()
{
    // vekhost is expected in the folder of this program.
    return (Platform::GetProgramFolder() / "vekhost").string();
}

// The micros a transfer line reports, or -1.
long long MicrosOf(const std::vector<std::string>& lines)
{
    // The first line that begins with "transfer " and holds " done=" wins; the digits after the
    // eight-character " micros=" are read, so "transfer done=1 micros=1234" gives 1234.
    for (const std::string& line : lines) {
        const size_t at = line.find(" micros=");
        if (line.rfind("transfer ", 0) == 0 && line.find(" done=") != std::string::npos && at != std::string::npos)
            return std::atoll(line.c_str() + at + 8);
    }
    return -1;
}

// The transfer from vekhost to the terminal's side of the agent.
long long ThroughTheAgent(LinkKind kind, long bytes, long block)
{
    // One protocol object is shared by the listener and the connection below.
    auto protocol = std::make_shared<TProtocol31>(L"Default", 31, L"");
    std::shared_ptr<TDevice> device;
    std::wstring target;
    const std::string transfer = " --await-hello --transfer " + std::to_string(bytes) + ":" + std::to_string(block);
    std::unique_ptr<VekHost::HostProgram> host;
    if (kind == LinkKind::Udp) {
        // Port 0 lets the system pick a free port; the probe is dropped so the device can open
        // that same port.
        auto probe = Platform::Socket::Create(Platform::Socket::Kind::Udp);
        if (!probe.Ok() || !probe.Value()->Bind("127.0.0.1", 0))
            return -1;
        const std::wstring port = std::to_wstring(probe.Value()->GetLocalPort());
        probe.Value().reset();
        device = TDevice::Share(new TDeviceUDP(port));
        device->Open(port.c_str());
        host = std::make_unique<VekHost::HostProgram>(
            HostProgramPath(), "--link udp:0:127.0.0.1:" + Platform::WideToUtf8(port) + transfer);
        // Ready gives the port vekhost bound, which becomes the connection's target.
        target = L"127.0.0.1:" + Platform::Utf8ToWide(host->Ready());
    } else if (kind == LinkKind::Pty) {
        // Ready gives the pseudo-terminal's path; entering it in the port table as "COM5:" is what
        // lets the serial device named COM5 open it.
        host = std::make_unique<VekHost::HostProgram>(HostProgramPath(), "--link pty" + transfer);
        Platform::Registry registry;
        Platform::RegistryValue path;
        path.Text = Platform::Utf8ToWide(host->Ready());
        if (!registry.SetValue(Platform::RegistryRoot::LocalMachine, Platform::kSerialPortTableKey, L"COM5:", path))
            return -1;
        device = TDevice::Share(new TDeviceSerial(L"Cradle", L"COM5", L"115200;8;N;1;N"));
        device->Open(nullptr);
    } else {
        // vekhost listens on a system-chosen port and reports it through Ready.
        host = std::make_unique<VekHost::HostProgram>(HostProgramPath(), "--link tcp-listen:0" + transfer);
        target = L"127.0.0.1:" + Platform::Utf8ToWide(host->Ready());
        device = TDevice::Share(new TDeviceTCPFrame(L"Tcp"));
        device->Open(nullptr);
    }
    TConnections connections;
    TIncomingQueue incoming;
    TDeviceListeners listeners;
    TDeviceListener::TParts listening;
    listening.Connections = &connections;
    listening.Incoming = &incoming;
    listening.Device = device;
    listening.Protocol = protocol;
    // The same 3 and 4 as the connection's owner and session ids, and as the --ids that Ceiling
    // passes to its server.
    listening.OwnerId = 3;
    listening.OwnerGroup = 4;
    listeners.AddAndStart(std::make_shared<TDeviceListener>(std::move(listening)));
    // The host receiver: lets the request go, then acknowledges it.
    std::thread receiver([&] {
        // Pop returning nothing ends the loop; the join below depends on incoming.Close() bringing
        // that about.
        while (auto connection = incoming.Pop(0)) {
            connection->ClearCurrentPacket();
            connection->Reply(TCommand("AK"), nullptr, 0);
        }
    });
    TConnection::TParts parts;
    parts.Name = L"Host";
    parts.OwnerId = 3;
    parts.OwnerGroup = 4;
    parts.Device = device;
    // A pseudo-terminal has no address, so the target is created from null.
    parts.Target = device->CreateTarget(target.empty() ? nullptr : target.c_str(), nullptr);
    parts.Protocol = protocol;
    parts.Session = protocol->CreateSession(3, 4, 1, 2);
    auto connection = connections.FindOrAdd(std::make_shared<TConnection>(std::move(parts)));
    connection->Open();
    const bool hello = connection->SendAndWait(TCommand("HI"), nullptr, 0);
    // The timing is read from vekhost only when the HI exchange succeeded.
    const long long micros = hello ? MicrosOf(host->Rest()) : -1;
    // Host first, then listeners, then the queue so the receiver's Pop returns and the join can
    // finish; the connection goes last.
    host->Close();
    listeners.Clear();
    incoming.Close();
    receiver.join();
    connection.reset();
    connections.Clear();
    return micros;
}

// The same transfer between two vekhost programs: the link's stop-and-wait.
long long Ceiling(LinkKind kind, long bytes, long block)
{
    // Rounded up: 10 MB in 512-byte blocks is 20480 requests and 1 MB in 4096-byte blocks is 256,
    // and the server answers exactly that many.
    const long blocks = (bytes + block - 1) / block;
    const std::string serve = " --serve " + std::to_string(blocks) + " --answers AK --quiet";
    const std::string transfer = " --transfer " + std::to_string(bytes) + ":" + std::to_string(block);
    std::string serverLink = kind == LinkKind::Udp ? "udp:0" : kind == LinkKind::Pty ? "pty" : "tcp-listen:0";
    VekHost::HostProgram server(HostProgramPath(), "--link " + serverLink + " --ids 3,4,1,2" + serve);
    // The server's port, or its pseudo-terminal path, which the client's link is built from.
    const std::string ready = server.Ready();
    const std::string clientLink = kind == LinkKind::Udp ? "udp:0:127.0.0.1:" + ready
        : kind == LinkKind::Pty                          ? "pty-open:" + ready
                                                         : "tcp-connect:127.0.0.1:" + ready;
    VekHost::HostProgram client(HostProgramPath(), "--link " + clientLink + transfer);
    // Only the wait matters; the client's own ready text is not used.
    client.Ready();
    const long long micros = MicrosOf(client.Rest());
    client.Close();
    server.Close();
    return micros;
}

double MegabytesPerSecond(long bytes, long long micros)
{
    // Bytes per microsecond equals decimal megabytes per second: 1048576 bytes in 500000 micros
    // gives 2.10; a failed run gives 0.
    return micros > 0 ? static_cast<double>(bytes) / static_cast<double>(micros) : 0.0;
}

} // namespace

int main(int argc, char** argv)
{
    // --quick counts only as the first argument.
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    // A terminal root of its own for the port table.
    std::string root = (std::filesystem::temp_directory_path() / "vek-bench-XXXXXX").string();
    // mkdtemp fills in the XXXXXX of root in place.
    if (!::mkdtemp(root.data()))
        return 1;
    // The COM5 port-table entry written for the pty runs lands in this temporary root, removed at
    // the end.
    Platform::SetTerminalRoot(root);
    std::printf("%-4s %6s %6s %12s %12s %7s\n", "link", "MB", "block", "agent MB/s", "ceiling MB/s", "ratio");
    int failures = 0;
    for (const LinkKind kind : { LinkKind::Udp, LinkKind::Pty, LinkKind::Tcp }) {
        for (const long megabytes : { 1L, 10L }) {
            if (quick && megabytes > 1)
                continue;
            for (const long block : { 512L, 1024L, 2048L, 4096L }) {
                const long bytes = megabytes * 1024 * 1024;
                const long long agent = ThroughTheAgent(kind, bytes, block);
                const long long ceiling = Ceiling(kind, bytes, block);
                const double agentRate = MegabytesPerSecond(bytes, agent);
                const double ceilingRate = MegabytesPerSecond(bytes, ceiling);
                // A failed run still prints its row, with a rate of 0, and makes the exit status
                // 1.
                failures += agent < 0 || ceiling < 0;
                std::printf("%-4s %6ld %6ld %12.2f %12.2f %7.2f\n", Name(kind), megabytes, block, agentRate, ceilingRate,
                    ceilingRate > 0 ? agentRate / ceilingRate : 0.0);
                std::fflush(stdout);
            }
        }
    }
    std::filesystem::remove_all(root);
    return failures == 0 ? 0 : 1;
}
