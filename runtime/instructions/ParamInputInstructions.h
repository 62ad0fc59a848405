// The input parameters, both set-only (no mode letter):
//
//   PKM|table|mode|from|to|from|to|...   fills one of the runtime's two key
//       maps with pairs of two-character key names (ParseKeyName). Table "P"
//       (the default) is the map that key lookups use, "S" the defined map it
//       is rebuilt from; mode "R" (the default) empties the table first, "U"
//       (table "S" only) empties it and rebuilds the translations from it,
//       "A" adds. "TG" as a source is stored as the code of "MT"'s neighbour
//       0x80220000. An unknown name is TXCeptInterpreterBadParam for its
//       argument (earlier pairs stay); the token count must be odd.
//   PIN|interval|label|interval|label|...  clears the parametrised input's
//       hot-key table and sets its time-out: the last pair with a non-zero
//       interval (milliseconds) gives the interval and the statement
//       "BSK|" label that runs when the armed time-out expires.
//
// Without the application's keys (a runtime that has none) both change
// nothing.
#pragma once

#include "instructions/ParamInstruction.h"

class TVekFctParamsKeyboardMapping final : public TVekFctParams {
public:
    using TVekFctParams::TVekFctParams;

    // What "TG" (0x80200000) becomes as a source of a key map.
    static constexpr uint32_t kMappedToggle = 0x80220000;

protected:
    void Set() override;
};

class TVekFctParamsInputHotKeys final : public TVekFctParams {
public:
    using TVekFctParams::TVekFctParams;

protected:
    void Set() override;
};
