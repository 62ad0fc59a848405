#include "interpreter/TVekFctBranchOnKeyPressed.h"

#include "interpreter/IVekInterpreterHost.h"
#include "interpreter/TVekInterpreter.h"
#include "interpreter/TVekToken.h"

#include "foundation/TException.h"
#include "shell/CHotKeys.h"
#include "shell/IVekHotKeyHost.h"
#include "shell/KeyCodes.h"

#include <string>

namespace {

// The statement a key or the time-out runs: a skip to the target.
std::string MakeSkipStatement(std::string_view target)
{
    std::string statement("BSK|");
    statement.append(target);
    return statement;
}

} // namespace

int32_t TVekFctBranchOnKeyPressed::Execute()
{
    TVekInterpreter& interpreter = Interpreter();
    CHotKeys* keys = interpreter.GetHost().GetKeyboardWaitKeys();
    if (keys == nullptr)
        throw TException(); // no runtime to wait in: the script would never go on
    interpreter.SetReadyToFetch(false);
    GetArgNumberList(*keys, m_count);
    IVekHotKeyHost& host = keys->GetHost();
    if (!host.IsForeignDialogAbove())
        host.BringToFront();
    keys->ArmTimeout();
    // A terminal already in its cradle reports the power key at once, so a
    // script waiting for "PW" goes on.
    if (host.IsOnAcPower())
        (void)host.DoHotKeys(kKeyAcPower, 0);
    return 0;
}

void TVekFctBranchOnKeyPressed::GetArgNumberList(CHotKeys& keys, uint32_t end) const
{
    keys.RemoveAll();
    for (uint32_t i = 1; i < end; i += 2) {
        const TVekToken* target = FindArg(i + 1);
        if (target == nullptr)
            throw TException();
        std::string statement = MakeSkipStatement(target->View());
        bool isNumber = true;
        int32_t intervalMs = 0;
        try {
            intervalMs = GetArgUInt(i);
        } catch (const TXCeptInterpreterBadParam&) {
            isNumber = false;
        }
        if (isNumber) {
            if (intervalMs != 0)
                keys.SetTimeoutCommand(static_cast<uint32_t>(intervalMs), std::move(statement));
            continue;
        }
        // Only a two-byte argument can be a key name; any other length reads
        // as no name.
        const std::string_view name = ArgOrEmpty(i);
        const std::wstring wideName = name.size() == 2 ? AnsiToCString(name.data(), 2) : std::wstring();
        if (!keys.AddKey(wideName, std::move(statement)))
            throw TXCeptInterpreterBadParam(static_cast<int32_t>(i));
    }
}
