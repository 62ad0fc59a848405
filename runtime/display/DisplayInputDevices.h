// The terminal's devices as the input controls ask for them: the scanner and
// RFID reader the script loaded (its wrappers, taken anew at every call, so
// a library loaded after the field was made is the one switched) and the
// soft input panel. One for the process; user-interface thread.
#pragma once

#include "screen/CVekInputDevices.h"

[[nodiscard]] IVekInputDevices& GetInputDevices();
