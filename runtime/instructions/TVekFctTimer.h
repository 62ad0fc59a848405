// The timer instructions (mnemonics beginning with "T"): start a stopwatch
// clock, read the time since a clock was started, and pause the script.
//
// A pause below 1000 ms sleeps the interpreter thread on the platform clock.
// A longer one stops the script fetching lines and hands the resumption to
// the main window's wait timer (IVekInterpreterHost::SetWaitTimer), which
// posts "BSK|+1" when it fires, so that the user interface stays live
// meanwhile. A host without a main window makes the thread sleep instead.
//
// No instruction of the family writes variable 99; a clock number outside
// 0 to 9 or a wait time that is no number is TXCeptInterpreterBadParam(1),
// a result argument that names no writable variable TXCeptInterpreterBadParam(2).
//
// Created by CreateTimerFunction on the interpreter thread, run once by the
// execute loop, then destroyed by it.
#pragma once

#include "interpreter/TVekFunction.h"

#include <cstdint>

// TTZ clock number (optional: without it clocks 0 to 8 start).
class TVekFctTimerClockStart final : public TVekFunction {
public:
    using TVekFunction::TVekFunction;

protected:
    void CheckParams() override {}
    int32_t Execute() override;
};

// TTR clock number, result variable, duration pattern (at least 2).
class TVekFctTimerClockRead final : public TVekFunction {
public:
    using TVekFunction::TVekFunction;

protected:
    void CheckParams() override;
    int32_t Execute() override;
};

// TWT time in milliseconds (at least 1).
class TVekFctTimerWait final : public TVekFunction {
public:
    using TVekFunction::TVekFunction;

    // Waits from this length on go to the main window's wait timer.
    static constexpr uint32_t kMainWindowWaitMs = 1000;

protected:
    void CheckParams() override;
    int32_t Execute() override;
};
