// FTP transfers of a 10 MB file over loopback: the communication thread's
// "FR" and "TF" requests on an FTP link (the road CNO takes) against curl's
// own command-line client fetching and sending the same file from the same
// server (vsftpd, else pyftpdlib) in the same run. Bytes per second; the
// ratios are printed after the table (goal: at least 0.9).
#include "RateReporter.h"

#include "comms/tests/FtpPeers.h"

#include "comms/FtpClient.h"
#include "comms/TCommThread.h"

#include "foundation/TLogicalFiles.h"
#include "foundation/TPathAliases.h"
#include "platform/TerminalRoot.h"
#include "platform/Text.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

// Used both as the size of the two test files and, in Finish, as the bytes each round is credited
// with, so the rates are exactly 10 MiB per round.
constexpr size_t kFileBytes = 10 * 1024 * 1024;

// The shared set-up: Ready turns true only at the end of the constructor when Connect returns 0,
// and every early return leaves it false, so each benchmark then skips with "no FTP server".
struct Bench {
    std::filesystem::path Folder;
    std::filesystem::path TerminalRoot;
    std::filesystem::path ServerRoot;
    std::unique_ptr<FtpPeers::ServerProcess> Server;
    TPathAliases Aliases;
    TLogicalFiles Files { Aliases };
    TCommCompletion Completion;
    std::unique_ptr<TCommThread> Thread;
    bool Ready = false;

    Bench()
    {
        std::string folder = (std::filesystem::temp_directory_path() / "vek-ftpbench-XXXXXX").string();
        // mkdtemp fills in the XXXXXX of the string in place; on failure Folder stays empty and
        // Ready stays false.
        if (::mkdtemp(folder.data()) == nullptr)
            return;
        Folder = folder;
        TerminalRoot = Folder / "root";
        ServerRoot = Folder / "server";
        std::filesystem::create_directories(TerminalRoot / "My Documents");
        std::filesystem::create_directories(ServerRoot);
        // The byte at i is the low 8 bits of (i * 131) >> 3, e.g. 0 at i = 0, 16 at i = 1 and 32
        // at i = 2, so the content is deterministic and not all one byte.
        std::string content(kFileBytes, '\0');
        for (size_t i = 0; i < content.size(); ++i)
            content[i] = static_cast<char>((i * 131) >> 3);
        // The same bytes go to the server's big.bin, which FR fetches, and to the terminal's
        // out.bin, which TF sends.
        std::ofstream(ServerRoot / "big.bin", std::ios::binary).write(content.data(), static_cast<long>(content.size()));
        std::ofstream(TerminalRoot / "My Documents" / "out.bin", std::ios::binary)
            .write(content.data(), static_cast<long>(content.size()));
        Server = FtpPeers::ServerProcess::StartVsftpd(Folder / "vsftpd", ServerRoot);
        // The fallback server is pyftpdlib with the user "anonymous" and an empty password.
        if (!Server)
            Server = FtpPeers::ServerProcess::StartPyftpd(ServerRoot, "anonymous", "");
        if (!Server)
            return;
        // The terminal root is set before the thread exists; the requests' "\My Documents\..."
        // paths name the folder made under TerminalRoot above.
        Platform::SetTerminalRoot(TerminalRoot);
        Thread = std::make_unique<TCommThread>(Files, Completion, [] {});
        if (!Thread->Start())
            return;
        TProtocolEntry protocol;
        protocol.Name = L"F";
        protocol.Kind = TProtocolEntry::kFileTransfer;
        protocol.Parameters = L";;;Y";
        Thread->GetLists().Protocols.AddOrUpdate(protocol);
        // The link "L" refers to the protocol entry "F" by name and points at the address of
        // whichever server started.
        TLinkEntry link;
        link.Name = L"L";
        link.Protocol = L"F";
        link.Address = Platform::AnsiToWide(Server->GetAddress());
        Thread->GetLists().Links.AddOrUpdate(link);
        Ready = Thread->Connect(L"L", L"") == 0;
    }
    ~Bench()
    {
        // The thread is dropped before the server and the folder, so the FTP link ends while its
        // peer still runs; remove_all takes an error_code so a failed removal does not throw.
        Thread.reset();
        Server.reset();
        std::error_code error;
        std::filesystem::remove_all(Folder, error);
    }

    // Posts one send of the frame's command and data, then blocks on the completion event, so
    // requests never overlap; callers compare the status with kFrameGood, and it needs Ready,
    // since Thread may be null otherwise.
    int32_t Request(const char* command, const std::string& data)
    {
        Thread->GetFrame().SetCommand(command);
        Thread->GetFrame().SetData(data);
        Thread->PostCommand(TCommThread::kCmdSend);
        (void)Completion.Event.Wait(Platform::kInfinite);
        return Completion.Status.load();
    }
    // curl's command-line client with arguments; its exit status.
    int Curl(const std::string& arguments) const
    {
        // -s silences progress, -S still prints errors, and --ftp-pasv asks for passive mode;
        // std::system returns the shell's status, and anything non-zero counts as failure.
        const std::string command = "curl -s -S --ftp-pasv " + arguments + " >/dev/null";
        return std::system(command.c_str());
    }
    [[nodiscard]] std::string Url(const char* name) const { return "ftp://" + Server->GetAddress() + "/" + name; }
};

std::unique_ptr<Bench> g_bench; // made by the first benchmark, ended by main

// Made on the first call, so all four benchmarks share one server and one connection; a failed
// set-up is not retried.
Bench& Shared()
{
    if (!g_bench)
        g_bench = std::make_unique<Bench>();
    return *g_bench;
}

void Finish(benchmark::State& state)
{
    // For example, 5 rounds credit 5 * 10,485,760 = 52,428,800 bytes.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kFileBytes));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileBytes));
}

void BM_FtpGet_Runtime(benchmark::State& state)
{
    Bench& b = Shared();
    if (!b.Ready) {
        state.SkipWithError("no FTP server");
        return;
    }
    for (auto _ : state) {
        // The FR data is "remote name|local path", so each round writes in.bin again.
        if (b.Request("FR", "big.bin|\\My Documents\\in.bin") != kFrameGood)
            state.SkipWithError(("FR failed: " + FtpGetLastReply()).c_str());
    }
    Finish(state);
}

void BM_FtpGet_CurlTool(benchmark::State& state)
{
    Bench& b = Shared();
    if (!b.Ready) {
        state.SkipWithError("no FTP server");
        return;
    }
    const std::string target = (b.Folder / "curl-in.bin").string();
    for (auto _ : state) {
        if (b.Curl("-o '" + target + "' " + b.Url("big.bin")) != 0)
            state.SkipWithError("curl failed");
    }
    Finish(state);
}

void BM_FtpPut_Runtime(benchmark::State& state)
{
    Bench& b = Shared();
    if (!b.Ready) {
        state.SkipWithError("no FTP server");
        return;
    }
    for (auto _ : state) {
        // The TF data is the other way round, "local path|remote name".
        if (b.Request("TF", "\\My Documents\\out.bin|up.bin") != kFrameGood)
            state.SkipWithError(("TF failed: " + FtpGetLastReply()).c_str());
    }
    Finish(state);
}

void BM_FtpPut_CurlTool(benchmark::State& state)
{
    Bench& b = Shared();
    if (!b.Ready) {
        state.SkipWithError("no FTP server");
        return;
    }
    const std::string source = (b.TerminalRoot / "My Documents" / "out.bin").string();
    for (auto _ : state) {
        if (b.Curl("-T '" + source + "' " + b.Url("curl-up.bin")) != 0)
            state.SkipWithError("curl failed");
    }
    Finish(state);
}

// MinTime(2.0) and UseRealTime() make the run names end in "/min_time:2.000/real_time", which main
// looks up.
BENCHMARK(BM_FtpGet_Runtime)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_FtpGet_CurlTool)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_FtpPut_Runtime)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_FtpPut_CurlTool)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* kind : { "Get", "Put" }) {
        // Find yields null for a run that was skipped or missing, and that kind is then left out;
        // with 90 MB/s against curl's 100 MB/s the ratio is 0.90.
        const double* ours = reporter.Find(std::string("BM_Ftp") + kind + "_Runtime/min_time:2.000/real_time");
        const double* peer = reporter.Find(std::string("BM_Ftp") + kind + "_CurlTool/min_time:2.000/real_time");
        if (ours != nullptr && peer != nullptr)
            std::printf("FTP %s of 10 MB: %.1f MB/s, curl's client %.1f MB/s, ratio %.2f (goal 0.9)\n", kind,
                *ours / 1e6, *peer / 1e6, *ours / *peer);
    }
    // Reset before Shutdown, so the server process stops and the temporary folder is removed
    // before the program ends.
    g_bench.reset();
    benchmark::Shutdown();
    return 0;
}
