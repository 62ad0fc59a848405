// "push": the agent's file-transfer plug-in receiving a file that a host
// pushes block by block ("TF" with "#F", "#0".., "#L"), killed during the
// push. The plug-in runs in this process as in the agent, behind a connection
// of our own that hands it the host's blocks; what it does with the file is
// the same as with a host on the line.
#include "CrashWriters.h"

#include "core/IConnection.h"
#include "hostfiles/TQuarlinPlugin.h"
#include "platform/TerminalPath.h"

#include <memory>
#include <stdexcept>

namespace CrashCheck {
namespace {

namespace fs = std::filesystem;
using VekAgent::IConnection;
using VekAgent::TCommand;
using VekAgent::TProtocol;
using VekAgent::TQuarlinPaths;
using VekAgent::TQuarlinPlugin;

constexpr int kPushes = 12;
constexpr size_t kLongestPushed = 6000;
constexpr size_t kPushBlock = 700; // file bytes per block: several blocks per push
constexpr wchar_t kPushTarget[] = L"\\Program Files\\VEK\\Projects\\Default\\PSH.dat";

// A connection that hands the plug-in one request at a time and keeps its
// last answer.
class PushConnection final : public IConnection {
public:
    TCommand Request(const std::string& data)
    {
        m_current = std::make_unique<TProtocol::TPacket>(TCommand("TF"),
            reinterpret_cast<const uint8_t*>(data.data()), static_cast<int32_t>(data.size()), false);
        m_answer = TCommand("--");
        return m_answer;
    }
    TProtocol::TPacket* GetCurrentPacket() override { return m_current.get(); }
    TProtocol::TPacket* GetReceivedPacket() override { return nullptr; }
    void ClearReceivedPacket() override { }
    int32_t Reply(TCommand command, const uint8_t*, int32_t) override
    {
        m_answer = command;
        return 1;
    }
    bool Send(TCommand, const uint8_t*, int32_t, bool) override { return false; }
    bool PostReceived(std::unique_ptr<TProtocol::TPacket>) override { return false; }
    int32_t GetBlockSize() override { return 512; }
    void SetStatus(const wchar_t*, const wchar_t*, int32_t, int32_t) override { }
    [[nodiscard]] TCommand GetAnswer() const { return m_answer; }

private:
    std::unique_ptr<TProtocol::TPacket> m_current;
    TCommand m_answer;
};

TQuarlinPaths PushPaths()
{
    TQuarlinPaths paths;
    paths.SetAlias("DEFAULT", "\\Program Files\\VEK\\Projects\\Default\\");
    return paths;
}

fs::path PushTargetPath()
{
    Platform::Result<fs::path> path = Platform::ToHostPath(kPushTarget);
    if (!path)
        throw std::runtime_error("no host path for the pushed file");
    return path.Value();
}

fs::path PushFolder()
{
    return PushTargetPath().parent_path();
}

// Write n: the host pushes the text of write n as "PSH.dat" in blocks.
void PushWrite(int write, uint64_t seed)
{
    const std::string content
        = WriteText(static_cast<int64_t>(seed % 100000) * kPushes + write, kLongestPushed);
    TQuarlinPlugin plugin(PushPaths());
    PushConnection connection;
    plugin.AddSession(&connection);
    const std::string head = std::to_string(content.size()) + "|PSH.dat";
    auto push = [&](const std::string& data) {
        connection.Request(data);
        if (!plugin.OnCommand(&connection) || !(connection.GetAnswer() == TCommand("AK")))
            throw std::runtime_error("a block of the push was refused");
    };
    push("#F|" + head + "|" + content.substr(0, kPushBlock));
    char sequence = '0';
    for (size_t at = kPushBlock; at < content.size(); at += kPushBlock) {
        push(std::string("#") + sequence + "|" + content.substr(at, kPushBlock));
        sequence = sequence == '9' ? '0' : static_cast<char>(sequence + 1);
    }
    push("#L|" + head);
    plugin.RemoveSession(&connection);
}

bool PushCheck(std::string& reason, bool& /*rolledBack*/)
{
    std::string content;
    if (!ReadHostFile(PushTargetPath(), content))
        return true; // killed before the first push was whole
    if (WriteNumberOf(content, kLongestPushed) < 0) {
        reason = "PSH.dat is not whole (" + std::to_string(content.size()) + " bytes)";
        return false;
    }
    return true;
}

} // namespace

Writer PushWriter()
{
    Writer writer;
    writer.Kind = "push";
    writer.Folder = &PushFolder;
    writer.Setup = [] { fs::create_directories(PushFolder()); };
    writer.Write = &PushWrite;
    writer.Check = &PushCheck;
    writer.KillCalls = 90;
    return writer;
}

} // namespace CrashCheck
