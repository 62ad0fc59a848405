// The dynamic variables: numbers of the system range whose value the runtime
// computes when the script reads it (clock, identifiers, terminal state, the
// running program and line) and whose writing changes the terminal (clock,
// separators, language, identifiers, scanner settings) instead of storing
// bytes.
//
// Each number has a class TVekDynVar... (TVekDynVar.cpp); a read refreshes the
// value from its source, a write of a class without one is ignored. Missing
// libraries or exports give each class's stated default, never a failure.
//
// One process-wide maker, stateless; the variable table asks it on the thread
// that looks a variable up (the interpreter's).
#pragma once

#include "foundation/IVekDynamicVariables.h"

class TVekDynamicVariables final : public IVekDynamicVariables {
public:
    [[nodiscard]] static TVekDynamicVariables& Get();

    [[nodiscard]] std::unique_ptr<TVekVariable> CreateDynamicVariable(uint32_t number) override;
};

// The day of the year by the runtime's own rule (the calendar change of 1582
// included): (611 x month - 598) / 20 + day, a leap day after February, less 10
// from 5 October 1582 on.
[[nodiscard]] int32_t JulianDayOfYear(int32_t year, int32_t month, int32_t day);
