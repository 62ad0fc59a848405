// The communication completion step: after the communication worker has
// ended a host exchange, stores its results in script variables, decides
// where the script goes on and resumes it. The token list still holds the
// communication instruction that started the exchange.
//
// Codes: the two letters after the family letter of the mnemonic, as one
// 16-bit value, first letter high (NO, NI, NS, NK, DI, MD; RI and SI are
// compared too).
#include "interpreter/TVekInterpreter.h"

#include "interpreter/IVekInterpreterHost.h"
#include "interpreter/TVekDynInstruction.h"
#include "interpreter/TVekSourceCode.h"

#include "comms/IVekCommThread.h"
#include "foundation/TException.h"
#include "foundation/TVekVariable.h"
#include "platform/Clock.h"
#include "platform/Text.h"

#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

constexpr uint16_t Code(char high, char low) { return static_cast<uint16_t>((high << 8) | low); }

constexpr uint16_t kCodeNO = Code('N', 'O');
constexpr uint16_t kCodeNI = Code('N', 'I');
constexpr uint16_t kCodeNS = Code('N', 'S');
constexpr uint16_t kCodeNK = Code('N', 'K');
constexpr uint16_t kCodeDI = Code('D', 'I');
constexpr uint16_t kCodeMD = Code('M', 'D');
constexpr uint16_t kCodeRI = Code('R', 'I');
constexpr uint16_t kCodeSI = Code('S', 'I');

constexpr int32_t kStatusDone = 5;
constexpr int32_t kStatusInterrupted = 10;

// Stores bytes into the variable a token names, when it is a user variable.
void StoreIntoToken(TVekVariableTable& variables, const TVekToken& token, std::string_view bytes)
{
    std::unique_ptr<TVekVariable> variable;
    try {
        variable = variables.GetVariableFromToken(token.View());
    } catch (const TException&) {
        return; // no variable: the field is dropped
    }
    if (variable && !variable->IsSystem())
        variable->SetBytes(bytes);
}

void StoreIntoNumber(TVekVariableTable& variables, uint32_t number, std::string_view bytes)
{
    if (TVekVariable::IsSystem(number) || number >= TVekVariableTable::kSlotCount)
        return;
    if (auto variable = variables.GetVariable(number))
        variable->SetBytes(bytes);
}

} // namespace

void TVekInterpreter::RunCompletionJump(uint32_t tokenIndex)
{
    const TVekToken& target = m_tokens.GetToken(tokenIndex);
    try {
        if (m_currentProgram == nullptr)
            throw TException();
        SetJumpLine(*m_currentProgram, reinterpret_cast<const char*>(target.GetData()), target.GetLength());
    } catch (const TException&) {
        throw TXCeptInterpreterBadParam(static_cast<int32_t>(tokenIndex));
    }
}

void TVekInterpreter::CommunicationDone()
{
    SetStage("CommunicationDone", 550);
    m_host.EndParametrizedInputWait();

    TCommExchangeResults empty;
    TCommExchangeResults& results = m_commThread ? m_commThread->GetExchangeResults() : empty;
    results.StartTick = Platform::GetTickCount() - results.StartTick;

    m_completion->Event.Wait(Platform::kInfinite);
    const int32_t status = m_completion->Status.load();

    try {
        if (m_tokens.GetCount() == 0)
            throw TException();
        const TVekToken& mnemonic = m_tokens.GetToken(0);
        const uint8_t* m = mnemonic.GetData();
        const char family = mnemonic.GetLength() >= 1 ? static_cast<char>(m[0]) : 0;
        uint16_t code = 0;
        if (mnemonic.GetLength() == 3)
            code = static_cast<uint16_t>((m[1] << 8) | m[2]);
        else if (mnemonic.GetLength() >= 2)
            code = static_cast<uint16_t>((m[0] << 8) | m[1]);
        const uint32_t count = m_tokens.GetCount();

        if (code == kCodeNO || code == kCodeNI || code == kCodeNS) {
            if (auto v = m_variables.GetVariable(97))
                v->SetBytes(std::string_view(results.ResultCode, 2));
            char statistics[96];
            std::snprintf(statistics, sizeof statistics, "%ld;%d;%d;%d,%d", static_cast<long>(results.StartTick),
                static_cast<int>(results.Counters[0]), static_cast<int>(results.Counters[1]),
                static_cast<int>(results.Counters[2]), static_cast<int>(results.Counters[3]));
            if (auto v = m_variables.GetVariable(96))
                v->SetBytes(statistics);
            if (auto v = m_variables.GetVariable(95))
                v->SetBytes(results.ResultText);
        }

        if (status == kStatusDone) {
            if (code == kCodeNI || code == kCodeRI) {
                std::string_view data = results.Received;
                uint32_t i = 3;
                for (; i + 1 < count; ++i) {
                    const size_t bar = data.find('|');
                    if (bar == std::string_view::npos)
                        break;
                    StoreIntoToken(m_variables, m_tokens.GetToken(i), data.substr(0, bar));
                    data.remove_prefix(bar + 1);
                }
                if (i < count)
                    StoreIntoToken(m_variables, m_tokens.GetToken(i), data);
            } else if (code == kCodeSI || (code == kCodeDI && family == 'C')) {
                StoreIntoNumber(m_variables, results.BlockVariable, results.Received);
            } else if (code == kCodeMD) {
                if (auto v = m_variables.GetVariable(99))
                    v->SetSigned(results.ModemResult);
                if (auto v = m_variables.GetVariable(98))
                    v->SetBytes(results.Received);
            } else if (code == kCodeNK && count >= 3) {
                RunCompletionJump(2);
                EndWait();
                FetchInstruction();
                return;
            }
            if (m_reloadRequested || m_reloadKeepsStack) {
                ReloadProgram(m_reloadKeepsStack);
                m_reloadRequested = m_reloadKeepsStack = false;
                EndWait();
                FetchInstruction();
                return;
            }
            // The skip instruction ends the wait and goes on after the
            // communication instruction.
            auto* skip = new TVekDynInstruction("BSK|+1");
            if (ReplacePendingStatement(skip))
                Wake(kWakeExecute);
            return;
        }

        // A failed exchange leaves the number 1 ("00001"); the instructions
        // that fail before an exchange starts write "1" themselves.
        if (auto v = m_variables.GetVariable(99))
            v->SetSigned(1);
        if (results.LinkType == 4) {
            if (auto v = m_variables.GetVariable(98))
                v->SetText(Platform::AnsiToWide(results.LastLinkText, GetCodePage()), GetCodePage());
        }
        if (m_reloadRequested || m_reloadKeepsStack) {
            ReloadProgram(m_reloadKeepsStack);
            m_reloadRequested = m_reloadKeepsStack = false;
        }
        if (status == kStatusInterrupted) {
            Wake(kWakeExecute); // the hot key's statement runs next
            return;
        }
        if (code == kCodeNK && count >= 4) {
            if (auto v = m_variables.GetVariable(95))
                v->SetBytes("Host unreachable");
            RunCompletionJump(3);
            EndWait();
            FetchInstruction();
            return;
        }
        DropPendingStatement();
        EndWait();
        FetchInstruction();
    } catch (const TException& e) {
        // The step runs outside the execute loop: report as it would, and
        // let the script go on with the next line.
        if (dynamic_cast<const TXCeptInterpreterBadParam*>(&e) != nullptr)
            ReportScriptError(e);
        else
            ReportStatementException();
        EndWait();
        FetchInstruction();
    }
}
