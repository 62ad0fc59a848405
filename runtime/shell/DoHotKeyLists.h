// The part of the runtime's key handler that offers a key to the hot-key
// lists: the keyboard-wait table (the key itself, then its any-key entry)
// and then the parametrised-input table. The application object's DoHotKeys
// runs the key actions (trigger, voice, volume ...) first and hands every
// key they leave to this.
//
// Called on the thread that delivers the key (the user-interface thread, or
// the interpreter thread for the key-wait instruction's AC power key).
#pragma once

#include <cstdint>

class CHotKeys;

// Offers code to the lists; letters 'a'..'z' match the upper-case entries.
// The AC power key never takes the any-key entry. On a hit the script sees
// variable 97 "KB" and 98 the name of code as it came in ("??" when it has
// none) before the entry's statement is posted, and the keyboard wait ends.
// Non-zero when a list took the key.
int32_t DoHotKeyLists(uint32_t code, CHotKeys& keyboardWaitKeys, CHotKeys* inputKeys);
