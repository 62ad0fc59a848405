/*
 * Runs the agent-generation network instructions on the interpreter thread by calling the
 * communication manager directly and recording each outcome in script variables. CNC, CNI, CNO and
 * CNS start with Prepare. It closes the classic link, fetches the manager, asks it for the host's
 * device type and releases the auxiliary devices of that type. A null result from Prepare means
 * the failure is already reported. Outcomes go through Report or ReportFailure, which set 99 and a
 * text variable from the agent's error object. CNI, CNO and CNS end their exchanges with
 * Activity(false, 1), and a kTimeout result in CNI or CNS runs the keyboard wait's time-out.
 */
#include "instructions/CommAgentInstructions.h"

#include "comms/IVekAuxDeviceList.h"
#include "comms/IVekCommunicationManager.h"
#include "comms/TCommThread.h"
#include "interpreter/IVekInterpreterHost.h"
#include "interpreter/TVekInterpreter.h"
#include "shell/CHotKeys.h"

#include "foundation/TLogicalFiles.h"
#include "foundation/TVekVariable.h"
#include "platform/Text.h"

#include <array>
#include <cstdint>

namespace {

constexpr const char* kNoManager = "Communication Manager missing";
// Used by CNO when the joined data arguments do not fit kBufferSize; it goes through SetError, not
// through 99 and 95.
constexpr const char* kNoRoom = "Not enough buffer space";

// The runtime's communication time-out for the agent's receives: 0, no limit
// (a script ends a wait with a hot key, which aborts the agent's exchange).
constexpr uint32_t kReceiveTimeoutMs = 0;

} // namespace

// Callers need only test for null and return, because the failure is already in 99 and 95.
IVekCommunicationManager* TVekFctCommsAgent::Manager()
{
    IVekCommunicationManager* manager = Interpreter().GetAgentCtrl();
    if (manager == nullptr) {
        SetVarText(99, "1");
        SetVarText(95, kNoManager);
    }
    return manager;
}

IVekCommunicationManager* TVekFctCommsAgent::Prepare(std::wstring_view host, bool* hasManager)
{
    // A classic link may hold the port the agent is about to use.
    if (m_thread != nullptr)
        m_thread->CloseLink(1);
    // hasManager lets CNC tell a missing manager (no jump) from a failed device-type question
    // (jump to its failure line).
    IVekCommunicationManager* manager = Manager();
    if (hasManager != nullptr)
        *hasManager = manager != nullptr;
    if (manager == nullptr)
        return nullptr;
    if (m_thread != nullptr)
        m_thread->RepaintStatusBar();
    std::wstring type;
    // The device type is needed below to release the script's auxiliary devices of the same type
    // before the agent uses it.
    if (manager->GetHostDeviceType(host, &type) != IVekCommunicationManager::kOk) {
        // The question hands out no error: the text is empty.
        SetVarText(99, "1");
        // Clearing 95 keeps a failure text from an earlier instruction from standing as this
        // one's.
        SetVarText(95, "");
        return nullptr;
    }
    // When the interpreter has no auxiliary device list, nothing is released and the manager is
    // still returned.
    if (IVekAuxDeviceList* devices = Interpreter().GetAuxDevices())
        devices->ReleaseForType(type);
    return manager;
}

// Does nothing without a communication thread; the instructions pass (true, 0) before an exchange
// and (false, 1) after it.
void TVekFctCommsAgent::Activity(bool on, uint32_t value)
{
    if (m_thread != nullptr)
        m_thread->SetCommsActivity(on, value);
}

// A null error stores an empty string, so variable n is overwritten on every failure.
void TVekFctCommsAgent::ReportFailure(uint32_t n, const std::unique_ptr<VekAgentError>& error)
{
    SetVarText(99, "1");
    SetVarString(n, error ? std::wstring_view(error->GetText()) : std::wstring_view());
}

// Only kOk is success; every other code, kTimeout included, goes to ReportFailure. The bool lets
// CNC choose its jump target.
bool TVekFctCommsAgent::Report(int32_t result, uint32_t n, const std::unique_ptr<VekAgentError>& error)
{
    if (result != IVekCommunicationManager::kOk) {
        ReportFailure(n, error);
        return false;
    }
    SetVarText(99, "0");
    return true;
}

// When the host has no keyboard-wait keys nothing happens; the handler's result is not used.
void TVekFctCommsAgent::RunTimeout()
{
    if (CHotKeys* keys = Interpreter().GetHost().GetKeyboardWaitKeys())
        (void)keys->OnTimeout();
}

std::string TVekFctCommsAgent::Command(uint32_t i, std::string_view fallback) const
{
    const std::string_view text = GetArgBytes(i);
    std::string command(text.empty() ? fallback : text.substr(0, 2));
    command.resize(2, '\0');
    return command;
}

int32_t TVekFctCommsNetworkConnectV4::Execute()
{
    const std::wstring host = GetArgWideString(1, L"Default");
    bool hasManager = false;
    IVekCommunicationManager* manager = Prepare(host, &hasManager);
    if (manager == nullptr) {
        // A host the agent does not know fails to connect: its line is due.
        if (hasManager)
            JumpTo(3);
        return 0;
    }
    std::unique_ptr<VekAgentError> error;
    // Report fills 99 and, on failure, 98; its result picks argument 2 (success line) or argument
    // 3 (failure line).
    JumpTo(Report(manager->Connect(host, L"", &error), 98, error) ? 2 : 3);
    return 0;
}

int32_t TVekFctCommsNetworkDisconnectV4::Execute()
{
    const std::wstring host = GetArgWideString(1, L"Default");
    // CND skips Prepare, so the classic link and auxiliary devices stay as they are and no
    // device-type question is asked; its failure text goes to 95.
    IVekCommunicationManager* manager = Manager();
    if (manager == nullptr)
        return 0;
    if (m_thread != nullptr)
        m_thread->RepaintStatusBar();
    std::unique_ptr<VekAgentError> error;
    (void)Report(manager->Disconnect(host, &error), 95, error);
    return 0;
}

int32_t TVekFctCommsNetworkInputV4::Execute()
{
    const std::wstring host = GetArgWideString(1, L"Default");
    IVekCommunicationManager* manager = Prepare(host);
    if (manager == nullptr)
        return 0;
    Activity(true, 0);
    std::array<uint8_t, kBufferSize> buffer {};
    // length goes in as the capacity and comes back as the byte count; the std::min below keeps
    // the view inside the buffer whatever count comes back.
    size_t length = buffer.size();
    std::unique_ptr<VekAgentError> error;
    const int32_t received = manager->Receive(host, Command(2, "??"), buffer, &length, kReceiveTimeoutMs, &error);
    if (received != IVekCommunicationManager::kOk) {
        ReportFailure(95, error);
        // Only a time-out runs the keyboard time-out; every failure still ends the activity.
        if (received == IVekCommunicationManager::kTimeout)
            RunTimeout();
        Activity(false, 1);
        return 0;
    }
    SetVarText(99, "0");
    // Fields to arguments 3 .. n-1 while "|" is found; the rest to the
    // argument where the splitting stopped. System variables are skipped.
    std::string_view data(reinterpret_cast<const char*>(buffer.data()), std::min(length, buffer.size()));
    uint32_t i = 3;
    // Example with arguments host, filter, A, B (count 5) and data "x|y|z": A gets "x", the loop
    // stops because 4 + 1 is not below 5, and B gets "y|z". With data "x", A gets "x" and B is
    // untouched.
    for (; i + 1 < GetCount(); ++i) {
        const size_t bar = data.find('|');
        if (bar == std::string_view::npos)
            break;
        // When no writable variable comes back the field is still consumed, so later fields keep
        // their positions.
        if (auto variable = GetArgVariable(i, true))
            variable->SetBytes(data.substr(0, bar));
        data.remove_prefix(bar + 1);
    }
    // False only when there is no variable argument at all (count 3); the received data is then
    // dropped.
    if (i < GetCount()) {
        if (auto variable = GetArgVariable(i, true))
            variable->SetBytes(data);
    }
    Activity(false, 1);
    return 0;
}

int32_t TVekFctCommsNetworkOutputV4::Execute()
{
    Activity(true, 0);
    // The guard's destructor ends the activity on every return path, including a failed Prepare
    // and stack unwinding.
    struct EndActivity {
        TVekFctCommsNetworkOutputV4& Self;
        ~EndActivity() { Self.Activity(false, 1); }
    } end { *this };

    const std::wstring host = GetArgWideString(1, L"");
    IVekCommunicationManager* manager = Prepare(host);
    if (manager == nullptr)
        return 0;
    TVekInterpreter& interpreter = Interpreter();
    // With an empty fallback, a missing command becomes two zero bytes.
    const std::string command = Command(2, "");
    std::string data;
    // Example: TF with arguments 3 "a.txt" and 4 "B" sends "<full path of a.txt>|B"; FR sends
    // "<argument 3>|<full path of argument 4>". The terminal's file always comes first in the
    // script's argument order as argument 3 for TF and 4 for FR.
    if (command == "FR" || command == "TF") {
        // The host's name as it is, the terminal's as a full path.
        TLogicalFiles& files = interpreter.GetLogicalFiles();
        // Closes the script's logical files so none of them is open during the transfer.
        files.CloseAll();
        const bool toHost = command == "TF";
        const std::wstring own = files.GetFullPath(GetArgWideString(toHost ? 3 : 4, L""), false);
        const std::wstring other = GetArgWideString(toHost ? 4 : 3, L"");
        const unsigned codePage = interpreter.GetCodePage();
        data = Platform::WideToAnsi(toHost ? own : other, codePage) + "|"
            + Platform::WideToAnsi(toHost ? other : own, codePage);
    } else if (GetCount() > 3) {
        std::array<char, kBufferSize> joined {};
        uint32_t length = 0;
        // When the joined text would not fit kBufferSize, nothing is sent and 99 is not set.
        if (!JoinArgs(joined.data(), static_cast<uint32_t>(joined.size()), 3, GetCount() - 1, length)) {
            SetError(kNoRoom);
            return 0;
        }
        data.assign(joined.data(), length);
    }
    std::unique_ptr<VekAgentError> error;
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
    (void)Report(manager->Send(host, command, { bytes, data.size() }, &error), 98, error);
    return 0;
}

int32_t TVekFctCommsNetworkStartV4::Execute()
{
    const std::wstring host = GetArgWideString(1, L"Default");
    IVekCommunicationManager* manager = Prepare(host);
    if (manager == nullptr)
        return 0;
    std::unique_ptr<VekAgentError> error;
    // A failed Connect skips the receive and falls to the shared outcome handling below.
    int32_t outcome = manager->Connect(host, L"", &error);
    if (outcome == IVekCommunicationManager::kOk) {
        Interpreter().GetLogicalFiles().CloseAll();
        Activity(true, 0);
        // Returns when the host ends its session with "QX"; the data is not
        // used.
        std::array<uint8_t, kBufferSize> buffer {};
        size_t length = buffer.size();
        // Returns only for a packet whose command is "QX", so the host drives the session until
        // then.
        outcome = manager->Receive(host, "QX", buffer, &length, kReceiveTimeoutMs, &error);
        if (outcome == IVekCommunicationManager::kOk)
            SetVarText(99, "0");
    }
    // A time-out from Connect or the receive runs the keyboard time-out without setting 99 or 98;
    // any other failure goes to 98.
    if (outcome == IVekCommunicationManager::kTimeout)
        RunTimeout();
    else if (outcome != IVekCommunicationManager::kOk)
        ReportFailure(98, error);
    // Runs even when Connect failed and the activity was never started.
    Activity(false, 1);
    return 0;
}
