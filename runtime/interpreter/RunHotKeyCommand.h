// The interpreter's side of a hot-key table's command runner: what the
// application object's IVekHotKeyHost::PostHotKeyCommand does with the
// statement of a key or a time-out.
//
// Any thread (the user-interface thread for keys, the timer thread for
// time-outs).
#pragma once

#include <string_view>

class TVekInterpreter;

// Posts statement as a transient statement that wakes the interpreter,
// unless a hot key's statement is already waiting to run (a second key
// before the first was taken is dropped); stops a running recording first.
// True when the statement was posted.
bool RunHotKeyCommand(TVekInterpreter& interpreter, std::string_view statement, bool inputMode);
