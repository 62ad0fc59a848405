#include "instructions/CommParamInstructions.h"

#include "comms/ClassicCommParameters.h"
#include "comms/TCommThread.h"
#include "interpreter/TVekInterpreter.h"

#include "foundation/TException.h"
#include "foundation/TVekVariable.h"

#include <string>

namespace {

TCommThread& ThreadOf(TVekInterpreter& interpreter)
{
    auto* thread = dynamic_cast<TCommThread*>(interpreter.GetCommThread());
    if (thread == nullptr)
        throw TException();
    return *thread;
}

void Store(std::unique_ptr<TVekVariable> variable, std::wstring_view text, unsigned codePage)
{
    if (variable)
        variable->SetText(std::wstring(text), codePage);
}

} // namespace

void TVekFctParamsCommConnection::Set()
{
    TCommThread& thread = ThreadOf(GetInterpreter());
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
    if (text->Type)
        Store(FindAny(3), *text->Type, codePage);
    Store(FindAny(4), text->Device, codePage);
    Store(FindAny(5), text->Parameters, codePage);
}

void TVekFctParamsCommHost::Set()
{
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

namespace {

bool ClassicRoad()
{
    TVekInterpreter* interpreter = TVekInterpreter::GetRunning();
    // FIXME: with the agent flag set these are the agent generation's, which
    // comes with the agent's instructions.
    return interpreter != nullptr && !interpreter->GetAgentFlag();
}

} // namespace

TVekFctParams* MakeCommConnectionParams(
    TVekTokenList& tokens, TVekVariableTable& variables, bool hasMode, TVekFctParams::CountRule rule)
{
    return ClassicRoad() ? new TVekFctParamsCommConnection(tokens, variables, hasMode, rule) : nullptr;
}

TVekFctParams* MakeCommHostParams(
    TVekTokenList& tokens, TVekVariableTable& variables, bool hasMode, TVekFctParams::CountRule rule)
{
    return ClassicRoad() ? new TVekFctParamsCommHost(tokens, variables, hasMode, rule) : nullptr;
}

TVekFctParams* MakeCommProtocolParams(
    TVekTokenList& tokens, TVekVariableTable& variables, bool hasMode, TVekFctParams::CountRule rule)
{
    return ClassicRoad() ? new TVekFctParamsCommProtocol(tokens, variables, hasMode, rule) : nullptr;
}
