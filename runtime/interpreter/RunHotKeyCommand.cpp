#include "interpreter/RunHotKeyCommand.h"

#include "interpreter/TVekDynInstruction.h"
#include "interpreter/TVekInterpreter.h"

bool RunHotKeyCommand(TVekInterpreter& interpreter, std::string_view statement, bool inputMode)
{
    // FIXME: while the communication thread runs an exchange, an input key
    // must interrupt it (forced post, counted) and a keyboard-wait key must be
    // dropped; the communication worker has no busy flag to tell yet. The
    // input mode's screen-object steps wait for the screen objects as well.
    (void)inputMode;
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
