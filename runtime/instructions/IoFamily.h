// The input/output family (I): the terminal's beeper and lights through the
// hardware abstraction library, sound files, and sound recording.
//
//   IBP duration|frequency|repetitions|mode[|duration|frequency|repetitions|-]...
//                    beeps, four arguments a beep (the fourth of the first
//                    group is the mode: "B" background, the default; any
//                    other letter waits until the beeps have sounded);
//                    99 "0" when the library played them, else "1"
//   ILD led|mode|on ms|off ms
//                    a light by number, or by name when argument 1 is no
//                    whole number; mode "E"/"1" on (the default), "D"/"0"
//                    off, "B" blinking; nothing without arguments
//   IPS file|mode    plays a WAV file: "F" to its end (the default), "B" in
//                    the background, "L" looping until the next IPS; without
//                    arguments stops the sound; 99 "0" played, else "1"
//   IRS file|rate|bits
//                    records into a WAV file through the voice recorder
//                    window (rate 11025 and 16 bits unless given); 99 "0"
//                    when a recording was made, else "1"
//
// IRS runs on the user-interface thread: the recorder window is modal over
// the main window while the interpreter waits.
#pragma once

#include <cstdint>

class TVekFunction;
class TVekTokenList;
class TVekVariableTable;

// A new instruction for letters 2 and 3 of the mnemonic (the second letter in
// the high byte; compared exactly), or none for a code the family does not know.
[[nodiscard]] TVekFunction* CreateIOFunction(uint16_t code, TVekTokenList& tokens, TVekVariableTable& variables);
// True for the codes whose instruction runs on the user-interface thread.
[[nodiscard]] bool IOFunctionRunsOnUserInterface(uint16_t code);
