// The file-transfer plug-in's per-connection record under threads: the
// inactivity timer (on the platform's timer thread, driven by the manual
// clock), the host's blocks (the host receiver) and a reset (the send
// thread) meet on one session while a file comes in.
#include "hostfiles/TQuarlinPlugin.h"

#include "platform/Clock.h"
#include "platform/TerminalRoot.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

namespace {

using namespace VekAgent;
namespace fs = std::filesystem;

// A connection that hands the plug-in one request at a time and keeps the
// answers.
class HostConnection final : public IConnection {
public:
    TCommand Request(TQuarlinPlugin& plugin, const std::string& data)
    {
        {
            std::lock_guard lock(m_lock);
            m_current = std::make_unique<TProtocol::TPacket>(TCommand("TF"),
                reinterpret_cast<const uint8_t*>(data.data()), static_cast<int32_t>(data.size()), false);
            m_answer = TCommand("--");
        }
        (void)plugin.OnCommand(this);
        std::lock_guard lock(m_lock);
        return m_answer;
    }
    TProtocol::TPacket* GetCurrentPacket() override
    {
        std::lock_guard lock(m_lock);
        return m_current.get();
    }
    TProtocol::TPacket* GetReceivedPacket() override { return nullptr; }
    void ClearReceivedPacket() override { }
    int32_t Reply(TCommand command, const uint8_t*, int32_t) override
    {
        std::lock_guard lock(m_lock);
        m_answer = command;
        return 1;
    }
    bool Send(TCommand, const uint8_t*, int32_t, bool) override { return false; }
    bool PostReceived(std::unique_ptr<TProtocol::TPacket>) override { return false; }
    int32_t GetBlockSize() override { return 512; }
    void SetStatus(const wchar_t*, const wchar_t*, int32_t, int32_t) override { }

private:
    std::mutex m_lock;
    std::unique_ptr<TProtocol::TPacket> m_current;
    TCommand m_answer;
};

class QuarlinSession : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_root = fs::temp_directory_path() / ("vek-quarlin-session-" + std::to_string(::getpid()));
        m_folder = m_root / "Program Files" / "VEK" / "Projects" / "Default";
        fs::create_directories(m_folder);
        Platform::SetTerminalRoot(m_root);
        Platform::UseManualClock(100000);
        m_paths.SetAlias("DEFAULT", "\\Program Files\\VEK\\Projects\\Default\\");
    }
    void TearDown() override
    {
        Platform::UseRealClock();
        std::error_code error;
        fs::remove_all(m_root, error);
    }
    std::string Read(const std::string& name) const
    {
        std::ifstream in(m_folder / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    size_t Entries() const
    {
        return static_cast<size_t>(std::distance(fs::directory_iterator(m_folder), fs::directory_iterator()));
    }

    fs::path m_root;
    fs::path m_folder;
    TQuarlinPaths m_paths;
};

// A host that stops half way is given up after 15 s of silence: its partial
// file goes, the old target stays, and the next block is out of sequence.
TEST_F(QuarlinSession, TheInactivityTimerGivesUpAHalfReceivedFile)
{
    std::ofstream(m_folder / "t.bin") << "old";
    TQuarlinPlugin plugin(m_paths);
    HostConnection host;
    plugin.AddSession(&host);
    ASSERT_EQ(host.Request(plugin, "#F|9|t.bin|abc"), TCommand("AK"));
    ASSERT_EQ(host.Request(plugin, "#0|def"), TCommand("AK"));
    EXPECT_EQ(Entries(), 2u) << "the target and the temporary";
    Platform::AdvanceClock(TQuarlinPlugin::kInactivityMs - 1);
    ASSERT_EQ(host.Request(plugin, "#1|ghi"), TCommand("AK")) << "each block restarts the timer";
    Platform::AdvanceClock(TQuarlinPlugin::kInactivityMs);
    // The abort runs on the timer thread.
    for (int wait = 0; wait < 20000 && Entries() != 1u; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(Entries(), 1u);
    EXPECT_EQ(host.Request(plugin, "#L|9|t.bin"), TCommand("RJ"));
    EXPECT_EQ(Read("t.bin"), "old");
    plugin.RemoveSession(&host);
}

// Blocks, timer aborts, direct aborts and resets of one session from four
// threads at once: every block is answered, nothing is torn, and the target
// is the old file or a whole new one.
TEST_F(QuarlinSession, BlocksAbortsAndResetsFromSeveralThreadsLeaveAWholeFile)
{
    std::ofstream(m_folder / "t.bin") << "old";
    TQuarlinPlugin plugin(m_paths);
    HostConnection host;
    plugin.AddSession(&host);
    std::atomic<bool> done { false };
    std::thread clock([&] {
        while (!done.load()) {
            Platform::AdvanceClock(TQuarlinPlugin::kInactivityMs);
            std::this_thread::yield();
        }
    });
    std::thread aborts([&] {
        while (!done.load()) {
            (void)plugin.OnAbort(&host);
            (void)plugin.ResetSession(&host);
            (void)plugin.IsBusy(&host);
            std::this_thread::yield();
        }
    });
    int completed = 0;
    for (int push = 0; push < 200; ++push) {
        const std::string content = std::string(20, static_cast<char>('a' + push % 26));
        if (!(host.Request(plugin, "#F|20|t.bin|" + content.substr(0, 10)) == TCommand("AK")))
            continue;
        if (!(host.Request(plugin, "#0|" + content.substr(10)) == TCommand("AK")))
            continue;
        completed += host.Request(plugin, "#L|20|t.bin") == TCommand("AK") ? 1 : 0;
    }
    done.store(true);
    clock.join();
    aborts.join();
    plugin.RemoveSession(&host);
    const std::string final = Read("t.bin");
    EXPECT_TRUE(
        final == "old" || (final.size() == 20 && final.find_first_not_of(final[0]) == std::string::npos))
        << final;
    EXPECT_EQ(Entries(), 1u) << "no temporary is left";
    EXPECT_EQ(completed > 0, final != "old");
}

} // namespace
