// Divisions: the communication thread; "receive"; "append".
//
// The host's requests go straight to the communication thread's dispatcher,
// as its server mode hands them over once a frame has checked out; without a
// link its answers go nowhere. What the dispatcher does with the files is the
// same as with a host on the line.
#include "CrashWriters.h"

#include "comms/TCommFrame.h"
#include "comms/TCommThread.h"
#include "foundation/TFile.h"
#include "foundation/TLogicalFiles.h"
#include "foundation/TPathAliases.h"
#include "platform/ReplaceFile.h"
#include "platform/TerminalPath.h"
#include "platform/Text.h"

#include <stdexcept>

namespace CrashCheck {
namespace {

namespace fs = std::filesystem;

constexpr int kWrites = 12;
constexpr size_t kLongestReceived = 3500; // one "#S" packet holds it
constexpr size_t kLongestAppended = 2000;

// --- The communication thread -----------------------------------------------------

// The terminal path of a logical name, as the host's requests name files.
std::wstring TerminalPathOf(TLogicalFiles& files, const char* name)
{
    return TFile::MakeAbsolutePath(files.GetFullPath(Platform::AnsiToWide(name), true));
}

// The communication thread with the runtime's logical files, started so that
// it can be ended, and the host's requests.
class Host {
public:
    Host()
        : m_files(m_aliases)
        , m_thread(m_files, m_completion, [] {})
    {
        if (!m_thread.Start())
            throw std::runtime_error("the communication thread does not start");
    }
    ~Host()
    {
        m_thread.PostQuit();
        static_cast<void>(m_thread.GetThreadHandle().Join(10000));
    }
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    void Request(std::string_view command, std::string_view data)
    {
        TCommFrame frame;
        frame.SetCommand(command);
        if (!frame.SetData(data))
            throw std::runtime_error("a request too long for a frame");
        static_cast<void>(m_thread.DispatchHostCommand(frame, "??"));
    }

    [[nodiscard]] std::wstring PathOf(const char* name) { return TerminalPathOf(m_files, name); }

private:
    TPathAliases m_aliases;
    TLogicalFiles m_files;
    TCommCompletion m_completion;
    TCommThread m_thread;
};

fs::path HostPathOf(const char* name)
{
    TPathAliases aliases;
    TLogicalFiles files(aliases);
    Platform::Result<fs::path> path = Platform::ToHostPath(TerminalPathOf(files, name));
    if (!path)
        throw std::runtime_error("no host path for a logical name");
    return path.Value();
}

fs::path ProjectFolder()
{
    return HostPathOf("RCV").parent_path();
}

// --- receive ------------------------------------------------------------------------

// Write n: the host sends the file "RCV" whole in one "#S" packet.
void ReceiveWrite(int write, uint64_t seed)
{
    const std::string content
        = WriteText(static_cast<int64_t>(seed % 100000) * kWrites + write, kLongestReceived);
    Host host;
    host.Request("TF", "#S|" + std::to_string(content.size()) + "|RCV|" + content);
}

bool ReceiveCheck(std::string& reason, bool& /*rolledBack*/)
{
    std::string content;
    if (!ReadHostFile(HostPathOf("rcv"), content))
        return true; // killed before the first commit
    if (WriteNumberOf(content, kLongestReceived) < 0) {
        reason = "RCV is not whole (" + std::to_string(content.size()) + " bytes)";
        return false;
    }
    return true;
}

// --- append -------------------------------------------------------------------------

// Write n: the file "SRC" holds the piece of write n; the host has it
// appended to "DST".
void AppendWrite(int write, uint64_t seed)
{
    Host host;
    const std::string piece
        = WriteText(static_cast<int64_t>(seed % 100000) * kWrites + write, kLongestAppended) + "\n";
    if (!Platform::ReplaceTerminalFile(host.PathOf("SRC"), piece).Ok())
        throw std::runtime_error("SRC cannot be written");
    host.Request("FA", "SRC|DST");
}

// "DST" is whole pieces, each ended by a line end.
bool AppendCheck(std::string& reason, bool& /*rolledBack*/)
{
    std::string content;
    if (!ReadHostFile(HostPathOf("DST"), content))
        return true; // killed before the first append
    size_t pieces = 0;
    for (size_t at = 0; at < content.size(); ++pieces) {
        const size_t end = content.find('\n', at);
        if (end == std::string::npos || WriteNumberOf(content.substr(at, end - at), kLongestAppended) < 0) {
            reason = "DST is not whole: piece " + std::to_string(pieces) + " at byte " + std::to_string(at)
                + " of " + std::to_string(content.size());
            return false;
        }
        at = end + 1;
    }
    return true;
}

} // namespace

Writer ReceiveWriter()
{
    Writer writer;
    writer.Kind = "receive";
    writer.Folder = &ProjectFolder;
    writer.Setup = [] { fs::create_directories(ProjectFolder()); };
    writer.Write = &ReceiveWrite;
    writer.Check = &ReceiveCheck;
    return writer;
}

Writer AppendWriter()
{
    Writer writer;
    writer.Kind = "append";
    writer.Folder = &ProjectFolder;
    writer.Setup = [] { fs::create_directories(ProjectFolder()); };
    writer.Write = &AppendWrite;
    writer.Check = &AppendCheck;
    writer.KillCalls = 90;
    return writer;
}

} // namespace CrashCheck
