// A file pushed to the terminal and pulled back through the file-transfer
// plug-in: vekhost moves 10 MB to and from a real vekagent over UDP on
// loopback in blocks of 512 and 4096 bytes (the frame's data: the plug-in's
// "#n|" header and the file's bytes). The ceiling is the link's own
// stop-and-wait, the same bytes in blocks of the same size between two
// vekhost programs (as bench_links measures it). The table gives the rates
// and their ratios.
//
// Usage: bench_hostfiles [--quick] (1 MB). Release build; vekagent, vekhost
// and Quarlin.so beside it.
#include "rpc/TVekAgentClient.h"

#include "platform/Socket.h"
#include "platform/TerminalRoot.h"
#include "tools/vekhost/HostProgram.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// posix_spawn is handed this process's environment, so the spawned agent inherits VEK_ROOT, the
// plug-in folder and the port that main sets.
extern char** environ;

namespace {

namespace fs = std::filesystem;

fs::path ProgramFolder()
{
    return Platform::GetProgramFolder();
}

// Binding port 0 on loopback lets the system pick a free port. The probe closes on return, which
// leaves the port free for the next binder. Answers 0 when the socket fails.
uint16_t FreePort(Platform::Socket::Kind kind)
{
    auto probe = Platform::Socket::Create(kind);
    if (!probe.Ok() || !probe.Value()->Bind("127.0.0.1", 0))
        return 0;
    return probe.Value()->GetLocalPort();
}

// The value after key= in the first line that has it, or -1.
long long ValueOf(const std::vector<std::string>& lines, const std::string& start, const std::string& key)
{
    // Example: start "push AK", key "micros", line "push AK bytes=9 micros=1234" gives 1234. The
    // key needs a space before it, and atoll stops at the first non-digit.
    for (const std::string& line : lines) {
        const size_t at = line.find(" " + key + "=");
        if (line.rfind(start, 0) == 0 && at != std::string::npos)
            return std::atoll(line.c_str() + at + key.size() + 2);
    }
    return -1;
}

class Agent {
public:
    // The ini gives the host ids 1 and 2 and the application Scanner ids 3 and 4, the order
    // vekhost takes in --ids, and sets the block size under test.
    Agent(const fs::path& root, uint16_t base, long block)
        : m_root(root)
    {
        const fs::path agentFolder = root / "Program Files" / "VEK" / "Agent";
        fs::create_directories(agentFolder);
        std::ofstream(agentFolder / "agent.ini")
            << "[Settings]\nBasePort=" << base << "\n[Protocol.Bench]\nType=VekNetUDPLan\nBlockSize=" << block
            << "\n[Host.Office]\nDeviceID=1\nGroupID=2\nProtocol=Bench\nAddress=127.0.0.1\n"
               "[Application]\nA=Scanner\n[Application.Scanner]\nDeviceID=3\nGroupID=4\nHost=Office\n";
        const std::string program = (ProgramFolder() / "vekagent").string();
        char* argv[] = { const_cast<char*>(program.c_str()), const_cast<char*>("-start"), nullptr };
        if (::posix_spawn(&m_pid, program.c_str(), nullptr, nullptr, argv, environ) != 0)
            m_pid = -1;
        m_client = std::make_unique<VekAgent::TVekAgentClient>(L"Scanner");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!m_client->EnsureConnected(nullptr) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ~Agent()
    {
        // The client is released before the agent gets SIGTERM; waitpid then reaps the agent.
        m_client.reset();
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
        }
    }

private:
    fs::path m_root;
    pid_t m_pid = -1;
    std::unique_ptr<VekAgent::TVekAgentClient> m_client;
};

// Push and pull through the agent: their micros.
std::pair<long long, long long> ThroughThePlugin(const fs::path& root, long bytes, long block)
{
    // Example: pid 1000 and block 512 give 20000 + 16512 % 10000 = 26512, so the two block sizes
    // of one run get different ports within 20000 to 29999.
    const uint16_t base
        = static_cast<uint16_t>(20000 + (::getpid() * 16 + block) % 10000); // below the ephemeral ports
    const Agent agent(root, base, block);
    const fs::path source = root.string() + "-source.bin";
    {
        std::string content(static_cast<size_t>(bytes), '\0');
        // Each byte depends on its index and on its 512-byte run, so the blocks differ from one
        // another.
        for (size_t i = 0; i < content.size(); ++i)
            content[i] = static_cast<char>(i * 131 + (i >> 9));
        std::ofstream(source, std::ios::binary) << content;
    }
    const fs::path received = root.string() + "-received";
    fs::create_directories(received);
    const fs::path script = root.string() + ".script";
    // The header "#n|" takes 3 of a block's bytes.
    std::ofstream(script) << "push " << source.string() << " bench.bin " << (block - 3)
                          << "\npull bench.bin back.bin 1 " << received.string() << "\n";
    // Both link ports derive from this agent's base port, so each run talks only to its own agent.
    const std::string link = "udp:" + std::to_string(base + 2) + ":127.0.0.1:" + std::to_string(base + 4);
    VekHost::HostProgram host((ProgramFolder() / "vekhost").string(),
        "--link " + link + " --ids 1,2,3,4 --script " + script.string());
    host.Ready();
    const std::vector<std::string> lines = host.Rest();
    host.Close();
    const long long push = ValueOf(lines, "push AK", "micros");
    const long long pull = ValueOf(lines, "pull done", "micros");
    // Only the size of the pulled file is compared. A missing file or one of another size turns
    // the pull time into -1.
    const bool same = fs::exists(received / "back.bin")
        && fs::file_size(received / "back.bin") == static_cast<uintmax_t>(bytes);
    fs::remove(source);
    fs::remove(script);
    fs::remove_all(received);
    return { push, same ? pull : -1 };
}

// The same bytes in blocks of the same size between two vekhost programs.
long long Ceiling(long bytes, long block)
{
    // Rounded up: 10 MB in blocks of 512 gives 20480 blocks, the count the server is told to
    // serve.
    const long blocks = (bytes + block - 1) / block;
    VekHost::HostProgram server((ProgramFolder() / "vekhost").string(),
        "--link udp:0 --ids 3,4,1,2 --serve " + std::to_string(blocks) + " --answers AK --quiet");
    const std::string ready = server.Ready();
    VekHost::HostProgram client((ProgramFolder() / "vekhost").string(),
        "--link udp:0:127.0.0.1:" + ready + " --transfer " + std::to_string(bytes) + ":"
            + std::to_string(block));
    client.Ready();
    const long long micros = ValueOf(client.Rest(), "transfer", "micros");
    client.Close();
    server.Close();
    return micros;
}

double Rate(long bytes, long long micros)
{
    // Bytes per microsecond equals millions of bytes per second. A failed measure (-1) gives a
    // rate of 0.
    return micros > 0 ? static_cast<double>(bytes) / static_cast<double>(micros) : 0.0;
}

} // namespace

int main(int argc, char** argv)
{
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    // mkdtemp rewrites the XXXXXX inside the string, which is why root must be a writable string.
    std::string root = (fs::temp_directory_path() / "vek-bench-files-XXXXXX").string();
    if (!::mkdtemp(root.data()))
        return 1;
    const fs::path plugins = fs::path(root + "-plugins");
    fs::create_directories(plugins);
    // The plug-in folder named below holds only Quarlin.so. The variables are set before any agent
    // is spawned, so every agent inherits them.
    fs::copy_file(ProgramFolder() / "Quarlin.so", plugins / "Quarlin.so");
    ::setenv("VEK_ROOT", root.c_str(), 1);
    ::setenv("VEK_AGENT_PLUGIN_DIR", plugins.c_str(), 1);
    ::setenv("VEK_AGENT_PORT", std::to_string(FreePort(Platform::Socket::Kind::Tcp)).c_str(), 1);
    Platform::SetTerminalRoot(root);

    const long bytes = (quick ? 1L : 10L) * 1024 * 1024;
    std::printf("%6s %6s %10s %10s %12s %10s %10s\n", "MB", "block", "push MB/s", "pull MB/s", "ceiling MB/s",
        "push/ceil", "pull/ceil");
    int failures = 0;
    // Each block size gets a fresh agent and its own ceiling run.
    for (const long block : { 512L, 4096L }) {
        const auto [push, pull] = ThroughThePlugin(root, bytes, block);
        const long long ceiling = Ceiling(bytes, block);
        // The comparisons are bool, so one block size adds at most 1 however many of its three
        // measures failed.
        failures += push < 0 || pull < 0 || ceiling < 0;
        const double ceilingRate = Rate(bytes, ceiling);
        std::printf("%6ld %6ld %10.2f %10.2f %12.2f %10.2f %10.2f\n", bytes / (1024 * 1024), block,
            Rate(bytes, push), Rate(bytes, pull), ceilingRate,
            ceilingRate > 0 ? Rate(bytes, push) / ceilingRate : 0.0,
            ceilingRate > 0 ? Rate(bytes, pull) / ceilingRate : 0.0);
        std::fflush(stdout);
    }
    fs::remove_all(root);
    fs::remove_all(plugins);
    // Exit code 1 when any measure failed or the temporary folder could not be made.
    return failures == 0 ? 0 : 1;
}
