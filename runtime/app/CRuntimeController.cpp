#include "app/CRuntimeController.h"

#include "app/CMainForm.h"
#include "app/CVekRuntime.h"

#include "comms/TDevice.h"
#include "interpreter/TVekInterpreter.h"

#include "foundation/MainWindow.h"
#include "platform/Clock.h"
#include "platform/MessageQueue.h"
#include "platform/Text.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

CRuntimeController::CRuntimeController() = default;

CRuntimeController::~CRuntimeController()
{
    Stop();
}

uint16_t CRuntimeController::GetConfiguredPort()
{
    if (const char* text = std::getenv("VEK_CONTROLLER_PORT")) {
        char* end = nullptr;
        const unsigned long port = std::strtoul(text, &end, 10);
        if (end != text && *end == '\0' && port > 0 && port <= 0xFFFF)
            return static_cast<uint16_t>(port);
    }
    return kDefaultPort;
}

bool CRuntimeController::Start(uint16_t port)
{
    if (m_thread)
        return true;
    if (port == 0)
        port = GetConfiguredPort();
    m_cancel.Reset();
    LocalCommandServer::Protocol protocol;
    protocol.ReadRequest = [](Platform::Socket& client) -> std::optional<std::string> {
        char command[kMaxCommandBytes];
        auto received = client.Receive(command, sizeof command);
        if (!received.Ok() || received.Value() == 0)
            return std::nullopt;
        return std::string(command, received.Value());
    };
    protocol.Answer = [this](const std::string& command) { return Dispatch(command); };
    m_server = std::make_unique<LocalCommandServer>(std::move(protocol), kClientWaitMs);
    // Listened on here: the thread is started only with a port to serve.
    std::unique_ptr<Platform::Socket> listener = Listen(port);
    if (!listener)
        return true; // the port is taken: the runtime runs on without it
    m_listener = std::move(listener);
    auto thread = Platform::Thread::Create([this] { return Run(); }, Platform::Thread::StartMode::Running);
    if (!thread.Ok()) {
        m_listener.reset();
        return false;
    }
    m_listeningPort = m_listener->GetLocalPort();
    m_thread = std::move(thread.Value());
    return true;
}

void CRuntimeController::Stop()
{
    if (!m_thread)
        return;
    m_cancel.Cancel();
    m_listener->Cancel();
    (void)m_thread->Join(kStopWaitMs); // ends at once: its accept is cancelled
    m_thread.reset();
    m_listener.reset();
    // The commands still running end soon: the sends to the main window are
    // cancelled. One that would not is left to end on its own after 10 s.
    (void)m_server->Close(kStopWaitMs);
    m_listeningPort = 0;
}

std::unique_ptr<Platform::Socket> CRuntimeController::Listen(uint16_t port)
{
    auto created = Platform::Socket::Create(Platform::Socket::Kind::Tcp);
    if (!created.Ok())
        return nullptr;
    std::unique_ptr<Platform::Socket> listener = std::move(created.Value());
    (void)listener->SetReuseAddress(true);
    if (!listener->Bind("127.0.0.1", port).Ok() || !listener->Listen(kBacklog).Ok())
        return nullptr;
    return listener;
}

uint32_t CRuntimeController::Run()
{
    m_server->Serve(*m_listener);
    return 0;
}

std::string CRuntimeController::Dispatch(std::string_view command)
{
    const std::string upper = Platform::AnsiToUpper(command);
    if (upper == "GETIDLETIMER") {
        // A line the script ran and a write to a link device both count as
        // use of the terminal; the later of the two is the last.
        const uint32_t now = Platform::GetTickCount();
        uint32_t sinceUse = now - TVekInterpreter::GetLastActivityTime();
        if (const uint32_t write = TDevice::GetLastActivityTick(); write != 0)
            sinceUse = std::min(sinceUse, now - write);
        const auto idle = static_cast<int32_t>(sinceUse);
        char reply[32];
        std::snprintf(reply, sizeof reply, "OK|%d", idle);
        return reply;
    }
    CVekRuntime* runtime = CVekRuntime::Get();
    if (upper == "SETFOCUS") {
        const Platform::WindowHandle window = GetMainWindowHandle();
        if (window != Platform::WindowHandle::None)
            (void)Platform::SendMessage(window, CMainForm::GetMaximizeMessage(), 0, 0, &m_cancel);
        return "OK";
    }
    if (runtime == nullptr || runtime->GetInterpreter() == nullptr)
        return "OK"; // no script runs: nothing to stop, pause or restart
    if (upper == "STOP")
        runtime->RunControlRequest(CVekRuntime::ControlRequest::Stop, &m_cancel);
    else if (upper == "PAUSE")
        runtime->RunControlRequest(CVekRuntime::ControlRequest::Pause, &m_cancel);
    else if (upper == "RESTART")
        runtime->RunControlRequest(CVekRuntime::ControlRequest::Restart, &m_cancel);
    return "OK";
}
