// The math instructions (mnemonics beginning with "M"): decimal arithmetic
// with a fixed output layout, integer remainders, byte and hexadecimal
// conversions, checksums of texts and files, calendar arithmetic on dates
// read from text, and random numbers.
//
// Every instruction writes its result into the writable variable of argument
// 1 (a system variable or none there is TXCeptInterpreterBadParam(1)) and
// reports success in variable 99 ("0") or failure ("1"); variable 98 holds
// the sign of the last MOP result, 91 to 93 the day, month and year of the
// last date MDC converted. Argument errors are exceptions for the
// interpreter's error report; failures of the computation (a bad date, a
// division by zero, a missing file) go into the variables and the script
// goes on.
//
// Created by CreateMathFunction on the interpreter thread, run once by the
// execute loop, then destroyed by it. The classes share this header: each is
// a count check and an Execute; checksums, conversions, dates, the two
// arithmetic instructions and the random numbers have a source file each.
#pragma once

#include "interpreter/TVekFunction.h"

#include <cstdint>

// MCS result, algorithm, source letter, text or file name (at least 4).
class TVekFctMathChecksum final : public TVekFunction {
public:
    using TVekFunction::TVekFunction;

protected:
    void CheckParams() override;
    int32_t Execute() override;
};

// MCV result, mode number, value (at least 3).
class TVekFctMathConvert final : public TVekFunction {
public:
    using TVekFunction::TVekFunction;

protected:
    void CheckParams() override;
    int32_t Execute() override;
};

// MDA result, date, amount, output pattern, unit letter, input pattern (at
// least 3).
class TVekFctMathDateAddition final : public TVekFunction {
public:
    using TVekFunction::TVekFunction;

protected:
    void CheckParams() override;
    int32_t Execute() override;
};

// MDC result, date, output format code, input format code (at least 4).
class TVekFctMathDateConvert final : public TVekFunction {
public:
    using TVekFunction::TVekFunction;

protected:
    void CheckParams() override;
    int32_t Execute() override;
};

// MDD result, first date, second date, output pattern, pattern, pattern of
// the first date (at least 3).
class TVekFctMathDateDifference final : public TVekFunction {
public:
    using TVekFunction::TVekFunction;

protected:
    void CheckParams() override;
    int32_t Execute() override;
};

// MDF result, date, output pattern, input pattern (at least 2).
class TVekFctMathDateFormat final : public TVekFunction {
public:
    using TVekFunction::TVekFunction;

protected:
    void CheckParams() override;
    int32_t Execute() override;
};

// MMD result, dividend, divisor (at least 3).
class TVekFctMathModulo final : public TVekFunction {
public:
    using TVekFunction::TVekFunction;

protected:
    void CheckParams() override;
    int32_t Execute() override;
};

// MOP result, operator, first operand, second operand, sign letter, fill
// letter, width, decimals (at least 4).
class TVekFctMathOperation final : public TVekFunction {
public:
    using TVekFunction::TVekFunction;

protected:
    void CheckParams() override;
    int32_t Execute() override;
};

// MRN result, low bound, high bound (at least 1).
class TVekFctMathRandomNumber final : public TVekFunction {
public:
    using TVekFunction::TVekFunction;

protected:
    void CheckParams() override;
    int32_t Execute() override;
};
