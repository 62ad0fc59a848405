#include "interpreter/RunHotKeyCommand.h"

#include "interpreter/TVekDynInstruction.h"
#include "interpreter/TVekInterpreter.h"

#include "comms/IVekCommThread.h"

bool RunHotKeyCommand(TVekInterpreter& interpreter, std::string_view statement, bool inputMode)
{
    // While an exchange runs, an input key ends it: its statement is posted
    // forced, to run once the exchange has given up, and the abort counted;
    // a keyboard-wait key is dropped.
    // FIXME: the input mode's screen-object, agent and cancel-list steps.
    if (IVekCommThread* thread = interpreter.GetCommThread(); thread != nullptr && thread->IsBusy()) {
        if (!inputMode)
            return false;
        auto* statementObject = new TVekDynInstruction(statement);
        const bool posted = interpreter.PostInstruction(statementObject, true, false);
        thread->RequestAbort();
        return posted;
    }
    if (interpreter.IsHotKeyPosted())
        return false;
    interpreter.GetStopRecordingEvent().Set();
    // Made before the post so that a failed allocation throws here, not on
    // the interpreter thread; the interpreter owns it from the post on.
    auto* statementObject = new TVekDynInstruction(statement);
    // Marked before the post: the interpreter clears the mark when it takes
    // the statement, which may happen before PostInstruction returns.
    interpreter.SetHotKeyPosted(true);
    const bool posted = interpreter.PostInstruction(statementObject, false, true);
    if (!posted)
        interpreter.SetHotKeyPosted(false);
    return posted;
}
