#include "app/RuntimeControlChannel.h"

#include "app/CMainForm.h"

#include "input/TesterInput.h"
#include "screen/StatusWindows.h"

#include "platform/Clock.h"
#include "platform/MessageQueue.h"
#include "platform/ReplaceFile.h"
#include "platform/TerminalRoot.h"
#include "platform/Text.h"
#include "platform/ui/Display.h"
#include "platform/ui/Dump.h"
#include "platform/ui/Input.h"
#include "platform/ui/gfx/PngCodec.h"
#include "platform/terminal/RuntimeChannelClient.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <sstream>
#include <vector>

namespace {

std::string Ok(std::string_view output = {})
{
    return "OK\n" + std::string(output);
}

std::string Fail(std::string_view why)
{
    return "ERR " + std::string(why) + "\n";
}

// A number: decimal or 0x hex; false for anything else.
bool ParseNumber(std::string_view text, uint64_t& value)
{
    if (text.empty() || text.size() > 18)
        return false;
    const std::string copy(text);
    char* end = nullptr;
    const int base = copy.rfind("0x", 0) == 0 || copy.rfind("0X", 0) == 0 ? 16 : 10;
    value = std::strtoull(copy.c_str(), &end, base);
    return end != copy.c_str() && *end == '\0' && copy[0] != '-';
}

// A file as the host names it: the same entry, not changed since, has the
// same identity.
struct FileIdentity {
    dev_t Device = 0;
    ino_t Inode = 0;
    int64_t ModifiedNs = 0;
    int64_t SizeBytes = 0;

    auto operator<=>(const FileIdentity&) const = default;
};

FileIdentity IdentityOf(const struct stat& status)
{
    return {status.st_dev, status.st_ino,
        int64_t(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec, int64_t(status.st_size)};
}

// The command line of a connection, up to its line feed (or what came
// before the peer closed its side); none when the connection failed.
std::optional<std::string> ReadCommandLine(Platform::Socket& client)
{
    std::string line;
    char buffer[512];
    while (line.find('\n') == std::string::npos && line.size() < RuntimeControlChannel::kMaxCommandBytes) {
        auto received = client.Receive(buffer, sizeof buffer);
        if (!received.Ok())
            return std::nullopt;
        if (received.Value() == 0)
            break;
        line.append(buffer, received.Value());
    }
    return line;
}

} // namespace

// The commands, shared by the channel and the threads of its connections:
// a command that runs on after Stop finds the presenter gone and fails.
class RuntimeControlChannel::Commands {
public:
    explicit Commands(Ui::HeadlessPresenter& presenter) : m_presenter(&presenter) {}

    std::string Execute(std::string_view line);
    // From now on no command touches the presenter, and the waits of the
    // commands that run end within a slice.
    void Close();

private:
    static constexpr uint32_t kWaitSliceMs = 200;
    static constexpr uint32_t kMaxWaitInputMs = 3600000; // as the tester module bounds it

    // Runs wait (true once satisfied within the real milliseconds it is
    // given) in slices until it is satisfied, timeoutMs of real time have
    // passed or the channel closes: no command holds up the runtime's exit.
    bool WaitInSlices(uint32_t timeoutMs, const std::function<bool(uint32_t sliceMs)>& wait);
    std::string WaitForInput(std::string_view argument);
    std::string WaitForTimer(std::string_view argument);

    // The screenshot's file: a new one is created, never over an entry that
    // appeared meanwhile; an existing one is replaced only when it is a
    // screenshot this runtime wrote and nobody has changed since. A symbolic
    // link is never followed nor replaced. So a client that names any file
    // cannot make the runtime overwrite it.
    std::string Screenshot(const std::filesystem::path& file);

    std::atomic<bool> m_closed{false}; // set by Close
    Platform::CancelToken m_cancel;    // cancelled by Close
    std::mutex m_lock; // one screenshot at a time
    Ui::HeadlessPresenter* m_presenter; // guarded by m_lock; null once closed
    std::set<FileIdentity> m_written;   // guarded by m_lock: the screenshot files as written
};

void RuntimeControlChannel::Commands::Close()
{
    m_closed = true;
    m_cancel.Cancel(); // a wait on the main window's answer ends too: its thread is ending
    std::lock_guard guard(m_lock);
    m_presenter = nullptr;
}

bool RuntimeControlChannel::Commands::WaitInSlices(
    uint32_t timeoutMs, const std::function<bool(uint32_t sliceMs)>& wait)
{
    using Clock = std::chrono::steady_clock;
    using std::chrono::milliseconds;
    const Clock::time_point deadline = Clock::now() + milliseconds(timeoutMs);
    for (;;) {
        const int64_t leftMs = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
        if (m_closed.load() || leftMs <= 0)
            return false;
        if (wait(static_cast<uint32_t>(std::min<int64_t>(leftMs, kWaitSliceMs))))
            return true;
    }
}

// The tester module answers each slice (and refuses a bad argument).
std::string RuntimeControlChannel::Commands::WaitForInput(std::string_view argument)
{
    const std::string text(argument);
    char* end = nullptr;
    const unsigned long ms = std::strtoul(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0')
        return *ExecuteTesterCommand("wait-input", argument, &m_cancel);
    std::string reply;
    const auto waitedFor = [&](uint32_t sliceMs) {
        reply = *ExecuteTesterCommand("wait-input", std::to_string(sliceMs), &m_cancel);
        return Platform::IsRuntimeReplyOk(reply) || reply.rfind("ERR error box", 0) == 0;
    };
    if (WaitInSlices(static_cast<uint32_t>(std::min<unsigned long>(ms, kMaxWaitInputMs)), waitedFor))
        return reply;
    if (m_closed.load())
        return Fail("the runtime is stopping");
    return reply.empty() ? *ExecuteTesterCommand("wait-input", "0", &m_cancel) : reply;
}

// The main window's wait timer armed (the script's wait instruction), with
// every window thread idle: its delay.
std::string RuntimeControlChannel::Commands::WaitForTimer(std::string_view argument)
{
    uint64_t ms = kIdleTimeoutMs;
    if (!argument.empty() && !ParseNumber(argument, ms))
        return Fail("wait-timer needs milliseconds");
    uint32_t armed = 0;
    const auto waitedFor = [&](uint32_t sliceMs) {
        if (!Platform::WaitForIdle(sliceMs))
            return false;
        armed = CMainForm::GetArmedWaitMs();
        if (armed != 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2)); // the script is busy: look again shortly
        return false;
    };
    if (WaitInSlices(static_cast<uint32_t>(std::min<uint64_t>(ms, kMaxWaitInputMs)), waitedFor))
        return Ok(std::to_string(armed) + "\n");
    return Fail(m_closed.load() ? "the runtime is stopping" : "the script did not wait on a timer in time");
}

std::string RuntimeControlChannel::Commands::Screenshot(const std::filesystem::path& file)
{
    std::lock_guard guard(m_lock);
    if (m_presenter == nullptr)
        return Fail("the runtime is stopping");
    struct stat status {};
    const bool exists = ::lstat(file.c_str(), &status) == 0;
    if (exists && S_ISLNK(status.st_mode))
        return Fail(file.string() + " is a symbolic link");
    if (exists && (!S_ISREG(status.st_mode) || !m_written.contains(IdentityOf(status))))
        return Fail(file.string() + " exists and is no screenshot of this runtime");
    // Composed whole, leaving the damage to the window that shows it.
    const Gfx::Size screen = Ui::Display::GetScreenSize();
    m_presenter->Present(Ui::Display::Compose(), {0, 0, screen.Width, screen.Height});
    const auto encoded = Gfx::EncodePng(m_presenter->GetScreen());
    if (!encoded)
        return Fail(encoded.GetError());
    Platform::ReplaceOptions options;
    options.KeepExisting = !exists; // a file that appeared meanwhile stays
    const std::vector<uint8_t>& bytes = encoded.Value();
    const Platform::Status written = Platform::ReplaceFile(
        file, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), options);
    if (!written.Ok()) {
        return Fail(written.GetError() == Platform::Error::FileExists
                ? file.string() + " exists and is no screenshot of this runtime"
                : "cannot write " + file.string() + ": error " +
                      std::to_string(static_cast<uint32_t>(written.GetError())));
    }
    if (exists)
        m_written.erase(IdentityOf(status));
    if (::lstat(file.c_str(), &status) == 0 && S_ISREG(status.st_mode))
        m_written.insert(IdentityOf(status));
    return Ok();
}

RuntimeControlChannel::RuntimeControlChannel(Ui::HeadlessPresenter& presenter)
    : m_commands(std::make_shared<Commands>(presenter)),
      m_server(
          {
              .ReadRequest = ReadCommandLine,
              .Answer =
                  [commands = m_commands](const std::string& line) {
                      const size_t end = line.find('\n');
                      if (end == std::string::npos)
                          return Fail("no command line");
                      return commands->Execute(std::string_view(line).substr(0, end));
                  },
          },
          kCommandLineTimeoutMs)
{
}

RuntimeControlChannel::~RuntimeControlChannel()
{
    Stop();
}

std::filesystem::path RuntimeControlChannel::GetPortFilePath()
{
    return Platform::GetRunFolder() / kPortFileName;
}

bool RuntimeControlChannel::Start()
{
    auto created = Platform::Socket::Create(Platform::Socket::Kind::Tcp);
    if (!created.Ok())
        return false;
    m_listener = std::move(created.Value());
    if (!m_listener->Bind("127.0.0.1", 0).Ok() || !m_listener->Listen(4).Ok())
        return false;
    const std::string port = std::to_string(m_listener->GetLocalPort()) + "\n";
    Platform::ReplaceOptions options;
    options.Durable = false; // gone with this run
    if (!Platform::ReplaceFile(GetPortFilePath(), port, options).Ok())
        return false;
    m_wrotePortFile = true;
    auto thread = Platform::Thread::Create([this] { return Run(); }, Platform::Thread::StartMode::Running);
    if (!thread.Ok())
        return false;
    m_thread = std::move(thread.Value());
    return true;
}

void RuntimeControlChannel::Stop()
{
    if (m_stopping.exchange(true))
        return;
    if (m_listener)
        m_listener->Cancel();
    if (m_thread)
        (void)m_thread->Join(Platform::kInfinite); // ends at once: its accept is cancelled
    m_commands->Close();
    (void)m_server.Close(kStopWaitMs);
    if (m_wrotePortFile) {
        std::error_code error;
        std::filesystem::remove(GetPortFilePath(), error);
    }
}

uint32_t RuntimeControlChannel::Run()
{
    m_server.Serve(*m_listener);
    return 0;
}

std::string RuntimeControlChannel::Execute(std::string_view line)
{
    return m_commands->Execute(line);
}

std::string RuntimeControlChannel::Commands::Execute(std::string_view line)
{
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    const size_t space = line.find(' ');
    const std::string_view command = line.substr(0, space);
    const std::string_view argument = space == std::string_view::npos ? std::string_view{} : line.substr(space + 1);

    if (command == "tick")
        return Ok(std::to_string(Platform::GetTickCount()) + "\n");
    if (command == "advance") {
        uint64_t ms = 0;
        if (!ParseNumber(argument, ms))
            return Fail("advance needs milliseconds");
        if (!Platform::IsManualClock())
            return Fail("the clock is not manual (--manual-clock)");
        Platform::AdvanceClock(ms);
        return Ok();
    }
    if (command == "idle") {
        if (WaitInSlices(kIdleTimeoutMs, Platform::WaitForIdle))
            return Ok();
        return Fail(m_closed.load() ? "the runtime is stopping" : "not idle within 30 s");
    }
    if (command == "dump") {
        (void)WaitInSlices(kIdleTimeoutMs, Platform::WaitForIdle);
        return Ok(Ui::DumpWindows());
    }
    if (command == "screenshot") {
        if (argument.empty())
            return Fail("screenshot needs a file");
        (void)WaitInSlices(kIdleTimeoutMs, Platform::WaitForIdle);
        return Screenshot(std::filesystem::path(std::string(argument)));
    }
    if (command == "wait-input")
        return WaitForInput(argument);
    if (command == "key") {
        // A virtual-key name or number, else the terminal's key names of
        // "veksim key" (EN, F1, ^A ...): both tools take both.
        const uint32_t key = VirtualKeyOfName(argument);
        if (key == 0)
            return *ExecuteTesterCommand("press", argument);
        return Ui::InjectKeystroke(key) ? Ok() : Fail("no window takes keys");
    }
    if (command == "wait-timer")
        return WaitForTimer(argument);
    if (command == "sip") {
        // As the panel's own button would: shown or hidden, and every window
        // told that the panel changed.
        if (argument != "show" && argument != "hide")
            return Fail("sip needs show or hide");
        return ShowSoftInputPanel(argument == "show") ? Ok() : Fail("the terminal has no soft input panel");
    }
    if (command == "text") {
        return Ui::InjectText(Platform::Utf8ToWide(argument)) ? Ok() : Fail("no window takes keys");
    }
    if (command == "tap") {
        int x = 0;
        int y = 0;
        std::istringstream in{std::string(argument)};
        if (!(in >> x >> y))
            return Fail("tap needs X Y");
        // A window takes the stylus at the down and lets it go at the up;
        // the tap is answered once both are taken, so that the next input
        // goes where the screen then points it, as a user's next touch does
        // (a window picked while it still held the stylus would take it).
        const bool down = Ui::InjectStylus(Ui::StylusAction::Down, {x, y});
        (void)WaitInSlices(kIdleTimeoutMs, Platform::WaitForIdle);
        (void)Ui::InjectStylus(Ui::StylusAction::Up, {x, y});
        (void)WaitInSlices(kIdleTimeoutMs, Platform::WaitForIdle);
        return down ? Ok() : Fail("nothing there");
    }
    if (command == "stroke") {
        // The stylus down at the first point, drawn through the others, up at the last.
        std::vector<Gfx::Point> points;
        std::istringstream in{std::string(argument)};
        for (int x = 0, y = 0; in >> x >> y;)
            points.push_back({x, y});
        if (points.size() < 2 || !in.eof())
            return Fail("stroke needs X Y X Y ...");
        // Each step is taken before the next is given: the queue keeps only
        // the newest of the moves that wait in it, and the window captures
        // the stylus when it takes the first.
        const bool down = Ui::InjectStylus(Ui::StylusAction::Down, points.front());
        for (size_t i = 1; i < points.size() && down; ++i) {
            (void)WaitInSlices(kIdleTimeoutMs, Platform::WaitForIdle);
            (void)Ui::InjectStylus(Ui::StylusAction::Move, points[i]);
        }
        (void)WaitInSlices(kIdleTimeoutMs, Platform::WaitForIdle);
        (void)Ui::InjectStylus(Ui::StylusAction::Up, points.back());
        return down ? Ok() : Fail("nothing there");
    }
    if (std::optional<std::string> reply = ExecuteTesterCommand(command, argument, &m_cancel))
        return *reply;
    return Fail("unknown command");
}

std::string RuntimeControlClient::Send(const std::filesystem::path& root, std::string_view command)
{
    return Platform::SendRuntimeCommand(root, command);
}
