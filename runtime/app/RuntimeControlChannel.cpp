#include "app/RuntimeControlChannel.h"

#include "input/TesterInput.h"

#include "platform/Clock.h"
#include "platform/MessageQueue.h"
#include "platform/ReplaceFile.h"
#include "platform/TerminalRoot.h"
#include "platform/Text.h"
#include "platform/ui/Display.h"
#include "platform/ui/Dump.h"
#include "platform/ui/Input.h"
#include "platform/terminal/RuntimeChannelClient.h"

#include <cstdlib>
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

// A key by number or name; 0 for an unknown one.
uint32_t ParseKey(std::string_view text)
{
    uint64_t number = 0;
    if (ParseNumber(text, number))
        return number > 0 && number < 256 ? static_cast<uint32_t>(number) : 0;
    const std::string name = Platform::AnsiToUpper(text);
    if (name.size() == 1 && ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= '0' && name[0] <= '9')))
        return static_cast<uint8_t>(name[0]);
    static constexpr struct {
        const char* Name;
        uint32_t Key;
    } kNames[] = {{"RETURN", Ui::VK_RETURN}, {"ENTER", Ui::VK_RETURN}, {"ESCAPE", Ui::VK_ESCAPE},
        {"LEFT", Ui::VK_LEFT}, {"UP", Ui::VK_UP}, {"RIGHT", Ui::VK_RIGHT}, {"DOWN", Ui::VK_DOWN},
        {"BACK", Ui::VK_BACK}, {"TAB", Ui::VK_TAB}, {"SPACE", Ui::VK_SPACE}, {"DELETE", Ui::VK_DELETE}};
    for (const auto& entry : kNames) {
        if (name == entry.Name)
            return entry.Key;
    }
    if (name.size() >= 2 && name[0] == 'F') {
        uint64_t function = 0;
        if (ParseNumber(name.substr(1), function) && function >= 1 && function <= 24)
            return Ui::VK_F1 + static_cast<uint32_t>(function) - 1;
    }
    return 0;
}

} // namespace

RuntimeControlChannel::RuntimeControlChannel(Ui::HeadlessPresenter& presenter) : m_presenter(presenter) {}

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
        (void)m_thread->Join(Platform::kInfinite);
    if (m_wrotePortFile) {
        std::error_code error;
        std::filesystem::remove(GetPortFilePath(), error);
    }
}

uint32_t RuntimeControlChannel::Run()
{
    while (!m_stopping.load()) {
        auto accepted = m_listener->Accept();
        if (!accepted.Ok()) {
            if (m_listener->IsCancelled())
                break;
            continue;
        }
        Platform::Socket& client = *accepted.Value();
        std::string line;
        char buffer[512];
        while (line.find('\n') == std::string::npos && line.size() < kMaxCommandBytes) {
            auto received = client.Receive(buffer, sizeof buffer);
            if (!received.Ok() || received.Value() == 0)
                break;
            line.append(buffer, received.Value());
        }
        const size_t end = line.find('\n');
        const std::string reply = end == std::string::npos ? Fail("no command line") : Execute(line.substr(0, end));
        (void)client.SendAll(reply.data(), reply.size());
        client.ShutdownBoth();
    }
    return 0;
}

std::string RuntimeControlChannel::Execute(std::string_view line)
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
    if (command == "idle")
        return Platform::WaitForIdle(kIdleTimeoutMs) ? Ok() : Fail("not idle within 30 s");
    if (command == "dump") {
        (void)Platform::WaitForIdle(kIdleTimeoutMs);
        return Ok(Ui::DumpWindows());
    }
    if (command == "screenshot") {
        if (argument.empty())
            return Fail("screenshot needs a file");
        (void)Platform::WaitForIdle(kIdleTimeoutMs);
        // Composed whole, leaving the damage to the window that shows it.
        const Gfx::Size screen = Ui::Display::GetScreenSize();
        m_presenter.Present(Ui::Display::Compose(), {0, 0, screen.Width, screen.Height});
        const auto written = m_presenter.WritePng(std::filesystem::path(std::string(argument)));
        return written.Ok() ? Ok() : Fail(written.GetError());
    }
    if (command == "key") {
        const uint32_t key = ParseKey(argument);
        if (key == 0)
            return Fail("unknown key");
        return Ui::InjectKeystroke(key) ? Ok() : Fail("no window takes keys");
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
        const bool down = Ui::InjectStylus(Ui::StylusAction::Down, {x, y});
        (void)Ui::InjectStylus(Ui::StylusAction::Up, {x, y});
        return down ? Ok() : Fail("nothing there");
    }
    if (std::optional<std::string> reply = ExecuteTesterCommand(command, argument))
        return *reply;
    return Fail("unknown command");
}

std::string RuntimeControlClient::Send(const std::filesystem::path& root, std::string_view command)
{
    return Platform::SendRuntimeCommand(root, command);
}
