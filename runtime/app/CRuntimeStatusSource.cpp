#include "app/CRuntimeStatusSource.h"

#include "app/CVekRuntime.h"

#include "comms/TCommThread.h"
#include "interpreter/TVekInterpreter.h"
#include "screen/CVekStatusElementWifi.h"
#include "shell/CVekWLan.h"

#include "platform/Text.h"

#include <cstdio>

namespace {

TVekInterpreter* RunningInterpreter()
{
    CVekRuntime* runtime = CVekRuntime::Get();
    return runtime != nullptr ? runtime->GetInterpreter() : nullptr;
}

} // namespace

bool CRuntimeStatusSource::GetLink(TStatusLink& link)
{
    TVekInterpreter* interpreter = RunningInterpreter();
    auto* thread = interpreter != nullptr ? dynamic_cast<TCommThread*>(interpreter->GetCommThread()) : nullptr;
    if (thread == nullptr)
        return false;
    const TLinkStatus status = thread->GetLinkStatus();
    link.State = status.State;
    link.Name = status.Text;
    link.Percent = status.Total != 0 ? static_cast<uint32_t>(uint64_t{status.Count} * 100 / status.Total) : 101;
    // An exchange that has not yet moved a frame shows as sending.
    link.Active = thread->IsBusy() || status.State != 0;
    if (link.Active && link.State == 0)
        link.State = 1;
    return true;
}

bool CRuntimeStatusSource::IsClock12Hour()
{
    TVekInterpreter* interpreter = RunningInterpreter();
    return interpreter != nullptr && interpreter->GetClockDisplay() == 2;
}

std::wstring CRuntimeStatusSource::GetInfoText()
{
    // Variable 71 is the terminal's identifier as the communication worker
    // keeps it (the agent is not asked from here: a paint never waits on it).
    TVekInterpreter* interpreter = RunningInterpreter();
    IVekCommThread* thread = interpreter != nullptr ? interpreter->GetCommThread() : nullptr;
    if (thread == nullptr)
        return {};
    wchar_t text[16];
    std::swprintf(text, 16, L"%03u", thread->GetTerminalID());
    return text;
}

std::wstring CRuntimeStatusSource::GetPositionText()
{
    TVekInterpreter* interpreter = RunningInterpreter();
    if (interpreter == nullptr)
        return {};
    // As the last statement left it: the interpreter publishes its position
    // for other threads when a statement ends.
    const TVekInterpreterPosition::TPosition position = interpreter->GetPosition();
    wchar_t text[200];
    std::swprintf(text, 200, L"'%ls' @ %u %ls", position.Program.c_str(), position.Line,
        Platform::AnsiToWide(position.Mnemonic).c_str());
    return text;
}

int32_t CRuntimeStatusSource::GetWlanLevel()
{
    CVekRuntime* runtime = CVekRuntime::Get();
    const std::shared_ptr<CVekWLan> wlan = runtime != nullptr ? runtime->GetDevices().GetWLan() : nullptr;
    if (!wlan)
        return -1;
    if (const auto bars = wlan->GetEntries().GetNumberOfBars)
        return bars();
    if (wlan->GetEntries().GetSignalStrength)
        return CVekStatusElementWifi::LevelFromStrength(wlan->GetSignalStrength());
    return -1;
}
