// BKP pairs of (key name or time-out in ms, target): an even number of
// arguments. The script waits for a key or the time-out: the runtime's
// keyboard-wait table is filled from the pairs and armed, and the key's (or
// the time-out's) statement "BSK|<target>" moves the script on, with
// variable 97 "KB" and 98 the key's name, or 97 "TO" after the time-out.
//
// A pair whose first member reads as a number sets the time-out (0 skips the
// pair; a later one replaces an earlier one); any other first member is a
// two-character key name, and a name the table does not know is bad
// parameter of that member. Created and run like every branch instruction,
// on the interpreter thread.
#pragma once

#include "interpreter/TVekFctBranch.h"

class CHotKeys;

class TVekFctBranchOnKeyPressed final : public TVekFctBranch {
public:
    using TVekFctBranch::TVekFctBranch;
    static constexpr TVekArgCount kArgCount{1, 2};

protected:
    void CheckParams() override { CheckCount(kArgCount); }
    int32_t Execute() override;

private:
    // Empties keys and fills it from the argument pairs below end.
    void GetArgNumberList(CHotKeys& keys, uint32_t end) const;
};
