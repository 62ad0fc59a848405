/*
 * Implements the set and get halves of the communication parameter instructions in two
 * generations. The classic classes edit the communication thread's lists through the SetClassic
 * and GetClassic helpers, and the V4 classes pass the same arguments to the agent's manager. A get
 * writes its results into the variables from argument 3 on. A classic get that finds nothing sets
 * 99 "1", and a V4 call sets 99 and, on failure, 98 through Report. The device parameters use one
 * class that updates the classic lists, the script's auxiliary devices and the agent in turn. The
 * Make functions choose a class from the running interpreter's agent flag when the instruction is
 * made.
 */
#include "instructions/CommParamInstructions.h"

#include "comms/ClassicCommParameters.h"
#include "comms/IVekAuxDeviceList.h"
#include "comms/IVekCommunicationManager.h"
#include "comms/TCommThread.h"
#include "interpreter/TVekInterpreter.h"

#include "foundation/TException.h"
#include "foundation/TVekVariable.h"

#include <string>

namespace {

TCommThread& ThreadOf(TVekInterpreter& interpreter)
{
    // A missing thread, or one of another type, throws a plain TException, so no classic
    // instruction runs without the thread's lists.
    auto* thread = dynamic_cast<TCommThread*>(interpreter.GetCommThread());
    if (thread == nullptr)
        throw TException();
    return *thread;
}

void Store(std::unique_ptr<TVekVariable> variable, std::wstring_view text, unsigned codePage)
{
    // A null variable is skipped, so a result argument that gives no variable is allowed.
    if (variable)
        variable->SetText(std::wstring(text), codePage);
}

} // namespace

void TVekFctParamsCommConnection::Set()
{
    TCommThread& thread = ThreadOf(GetInterpreter());
    // Rejected values are reported by throwing for argument 3, not through 99.
    if (!SetClassicConnection(thread.GetLists(), GetArgWideString(2, L""), GetArgWideString(3, L""),
            GetArgWideString(4, L""), GetArgWideString(5, L"")))
        throw TXCeptInterpreterBadParam(3);
}

void TVekFctParamsCommConnection::Get()
{
    TVekInterpreter& interpreter = GetInterpreter();
    auto text = GetClassicConnection(ThreadOf(interpreter).GetLists(), GetArgWideString(2, L""));
    if (!text) {
        SetVarText(99, "1");
        return;
    }
    const unsigned codePage = interpreter.GetCodePage();
    // The type is optional; when absent, argument 3 keeps its value.
    if (text->Type)
        Store(FindAny(3), *text->Type, codePage);
    Store(FindAny(4), text->Device, codePage);
    Store(FindAny(5), text->Parameters, codePage);
}

void TVekFctParamsCommHost::Set()
{
    // No result is checked here, so nothing is thrown or set in 99.
    SetClassicHost(ThreadOf(GetInterpreter()), GetArgWideString(2, L""), GetArgWideString(3, L""),
        GetArgWideString(4, L""), GetArgWideString(5, L""), GetArgWideString(6, L""),
        GetArgWideString(7, L""));
}

void TVekFctParamsCommHost::Get()
{
    TVekInterpreter& interpreter = GetInterpreter();
    auto text = GetClassicHost(ThreadOf(interpreter).GetLists(), GetArgWideString(2, L""));
    if (!text) {
        SetVarText(99, "1");
        return;
    }
    const unsigned codePage = interpreter.GetCodePage();
    // Results go to arguments 3 to 7 as address pair, protocol, connection, address and extra
    // text.
    Store(FindWritable(3), text->AddressPair, codePage);
    Store(FindWritable(4), text->Protocol, codePage);
    Store(FindWritable(5), text->Connection, codePage);
    Store(FindWritable(6), text->Address, codePage);
    Store(FindWritable(7), text->Extra, codePage);
}

void TVekFctParamsCommProtocol::Set()
{
    TCommThread& thread = ThreadOf(GetInterpreter());
    if (!SetClassicProtocol(
            thread.GetLists(), GetArgWideString(2, L""), GetArgWideString(3, L""), GetArgWideString(4, L"")))
        throw TXCeptInterpreterBadParam(3);
}

void TVekFctParamsCommProtocol::Get()
{
    TVekInterpreter& interpreter = GetInterpreter();
    auto text = GetClassicProtocol(ThreadOf(interpreter).GetLists(), GetArgWideString(2, L""));
    if (!text) {
        SetVarText(99, "1");
        return;
    }
    const unsigned codePage = interpreter.GetCodePage();
    Store(FindWritable(3), text->Type, codePage);
    Store(FindWritable(4), text->Settings, codePage);
}

// --- Agent generation -----------------------------------------------------------

IVekCommunicationManager* TVekFctParamsCommAgent::Manager()
{
    IVekCommunicationManager* manager = GetInterpreter().GetAgentCtrl();
    if (manager == nullptr) {
        SetVarText(99, "1");
        SetVarText(95, "Communication Manager missing");
    }
    return manager;
}

void TVekFctParamsCommAgent::Report(int32_t result, const char* failure)
{
    if (result == IVekCommunicationManager::kOk) {
        SetVarText(99, "0");
        return;
    }
    // The parameter operations hand out no error text: the instruction's own.
    SetVarText(99, "1");
    // 98, not 95, takes the failure text, as in CNC, CNO and CNS.
    SetVarText(98, failure);
}

void TVekFctParamsCommAgent::StoreAll(uint32_t first, std::initializer_list<const std::wstring*> texts)
{
    const unsigned codePage = GetInterpreter().GetCodePage();
    // Example: first 3 with three texts fills arguments 3, 4 and 5 in list order.
    uint32_t i = first;
    for (const std::wstring* text : texts)
        Store(FindWritable(i++), *text, codePage);
}

void TVekFctParamsCommConnectionV4::Set()
{
    if (IVekCommunicationManager* manager = Manager())
        Report(manager->SetConnectionParams(GetArgWideString(2, L""), GetArgWideString(3, L""),
                   GetArgWideString(4, L""), GetArgWideString(5, L"")),
            "SetConnectionParams failed");
}

void TVekFctParamsCommConnectionV4::Get()
{
    IVekCommunicationManager* manager = Manager();
    if (manager == nullptr)
        return;
    std::wstring type;
    std::wstring device;
    std::wstring settings;
    const int32_t result = manager->GetConnectionParams(GetArgWideString(2, L""), &type, &device, &settings);
    Report(result, "GetConnectionParams failed");
    // On failure nothing is stored and the result arguments keep their values.
    if (result == IVekCommunicationManager::kOk)
        StoreAll(3, { &type, &device, &settings });
}

void TVekFctParamsCommHostV4::Set()
{
    // Argument 7 (the classic host's extra text) is not sent.
    if (IVekCommunicationManager* manager = Manager())
        Report(manager->SetHostParams(GetArgWideString(2, L""), GetArgWideString(4, L""),
                   GetArgWideString(6, L""), GetArgWideString(5, L""), GetArgWideString(3, L"")),
            "SetHostParams failed");
}

void TVekFctParamsCommHostV4::Get()
{
    IVekCommunicationManager* manager = Manager();
    if (manager == nullptr)
        return;
    std::wstring protocol;
    std::wstring address;
    std::wstring interfaceName;
    std::wstring pair;
    const int32_t result
        = manager->GetHostParams(GetArgWideString(2, L""), &protocol, &address, &interfaceName, &pair);
    Report(result, "GetHostParams failed");
    if (result == IVekCommunicationManager::kOk)
        StoreAll(3, { &pair, &protocol, &interfaceName, &address });
}

void TVekFctParamsCommProtocolV4::Set()
{
    // Here the protocol name defaults to "Default"; the classic instruction defaults to an empty
    // name.
    if (IVekCommunicationManager* manager = Manager())
        Report(manager->SetProtocolParams(
                   GetArgWideString(2, L"Default"), GetArgWideString(3, L""), GetArgWideString(4, L"")),
            "SetProtocolParams failed");
}

void TVekFctParamsCommProtocolV4::Get()
{
    IVekCommunicationManager* manager = Manager();
    if (manager == nullptr)
        return;
    std::wstring type;
    std::wstring settings;
    const int32_t result = manager->GetProtocolParams(GetArgWideString(2, L"Default"), &type, &settings);
    Report(result, "GetProtocolParams failed");
    if (result == IVekCommunicationManager::kOk)
        StoreAll(3, { &type, &settings });
}

void TVekFctParamsCommDeviceV4::Set()
{
    TVekInterpreter& interpreter = GetInterpreter();
    const std::wstring name = GetArgWideString(2, L"");
    const std::wstring type = GetArgWideString(3, L"");
    std::wstring settings = GetArgWideString(4, L"");
    // A BTVCOMM device with no settings takes the interpreter's default Bluetooth address.
    if (type == L"BTVCOMM" && settings.empty())
        settings = interpreter.GetDefaultBluetoothAddress();
    // 99 is set to "0" first; only the agent's Report can change it, since the classic and
    // device-list results are ignored.
    SetVarText(99, "0");
    // On the classic road the device can carry a link too.
    if (!interpreter.GetAgentFlag()) {
        if (auto* thread = dynamic_cast<TCommThread*>(interpreter.GetCommThread()))
            (void)SetClassicDevice(thread->GetLists(), name, type, settings);
    }
    // A type the runtime's own devices do not know makes none.
    if (IVekAuxDeviceList* devices = interpreter.GetAuxDevices())
        (void)devices->Create(name, type, settings);
    // Without the agent nothing more is done, and nothing is reported.
    if (IVekCommunicationManager* manager = interpreter.GetAgentCtrl())
        Report(manager->SetDeviceParams(name, type, settings), "SetDeviceParams failed");
}

void TVekFctParamsCommDeviceV4::Get()
{
    TVekInterpreter& interpreter = GetInterpreter();
    const std::wstring name = GetArgWideString(2, L"");
    const unsigned codePage = interpreter.GetCodePage();
    // The classic lists come first: a device found there is returned without asking the agent and
    // without touching 99.
    if (auto* thread = dynamic_cast<TCommThread*>(interpreter.GetCommThread())) {
        if (auto text = GetClassicDevice(thread->GetLists(), name)) {
            Store(FindAny(3), text->Type, codePage);
            Store(FindAny(4), text->Parameters, codePage);
            return;
        }
    }
    IVekCommunicationManager* manager = interpreter.GetAgentCtrl();
    // With no classic entry and no manager, nothing is stored or reported.
    if (manager == nullptr)
        return;
    std::wstring type;
    std::wstring settings;
    const int32_t result = manager->GetDeviceParams(name, &type, &settings);
    Report(result, "GetDeviceParams failed");
    if (result == IVekCommunicationManager::kOk)
        StoreAll(3, { &type, &settings });
}

namespace {

bool AgentRoad()
{
    TVekInterpreter* interpreter = TVekInterpreter::GetRunning();
    // With no running interpreter the agent classes are chosen.
    return interpreter == nullptr || interpreter->GetAgentFlag();
}

template <typename Classic, typename Agent>
TVekFctParams* MakeFor(TVekTokenList& tokens, TVekVariableTable& variables, bool hasMode, TVekFctParams::CountRule rule)
{
    // The choice is fixed when the instruction is made; a later change of the agent flag does not
    // affect it.
    if (AgentRoad())
        return new Agent(tokens, variables, hasMode, rule);
    return new Classic(tokens, variables, hasMode, rule);
}

} // namespace

TVekFctParams* MakeCommConnectionParams(
    TVekTokenList& tokens, TVekVariableTable& variables, bool hasMode, TVekFctParams::CountRule rule)
{
    return MakeFor<TVekFctParamsCommConnection, TVekFctParamsCommConnectionV4>(tokens, variables, hasMode, rule);
}

TVekFctParams* MakeCommHostParams(
    TVekTokenList& tokens, TVekVariableTable& variables, bool hasMode, TVekFctParams::CountRule rule)
{
    return MakeFor<TVekFctParamsCommHost, TVekFctParamsCommHostV4>(tokens, variables, hasMode, rule);
}

TVekFctParams* MakeCommProtocolParams(
    TVekTokenList& tokens, TVekVariableTable& variables, bool hasMode, TVekFctParams::CountRule rule)
{
    return MakeFor<TVekFctParamsCommProtocol, TVekFctParamsCommProtocolV4>(tokens, variables, hasMode, rule);
}

TVekFctParams* MakeCommDeviceParams(
    TVekTokenList& tokens, TVekVariableTable& variables, bool hasMode, TVekFctParams::CountRule rule)
{
    // The flag is not consulted here because the class itself checks it in Set.
    return new TVekFctParamsCommDeviceV4(tokens, variables, hasMode, rule);
}
