// The variable instructions (mnemonics beginning with "V"): copy, length,
// insert, delete, substrings, fields, search, replace, extraction between
// delimiters, number and text formatting, code pages and expressions.
//
// Arguments are the statement's tokens after escapes and "&" references were
// expanded; a "variable" argument names a variable, a "text" argument is the
// token's bytes. Positions are 1-based. Argument counts below are arguments
// (tokens less the mnemonic); a failed count check is
// TXCeptInterpreterBadParamsNumber, a destination that names no writable
// variable TXCeptInterpreterBadParam with its argument number.
//
// Created by CreateVariableFunction on the interpreter thread, run once by
// the execute loop, then destroyed by it. The classes share this header: each
// is a count check and an Execute; the larger ones have a source file of
// their own, the others live in TVekFctVariable.cpp.
#pragma once

#include "interpreter/TVekFunction.h"
#include "interpreter/TVekInstructionFamily.h"
#include "interpreter/TVekStatementArgs.h"

#include <cstdint>
#include <string_view>

class TVekVariableTable;
class TVekTokenList;

class TVekFctVariable : public TVekFunction {
public:
    using TVekFunction::TVekFunction;

protected:
    // Argument i's bytes; TException when the statement lacks it.
    [[nodiscard]] std::string_view Arg(uint32_t i) const
    {
        const TVekToken* arg = FindArg(i);
        if (arg == nullptr)
            ThrowMissing();
        return arg->View();
    }
    // Argument i's bytes, or empty when the statement lacks it.
    [[nodiscard]] std::string_view ArgOrEmpty(uint32_t i) const;
    // The writable variable argument i names; TXCeptInterpreterBadParam(i)
    // when it names none.
    [[nodiscard]] std::unique_ptr<TVekVariable> Destination(uint32_t i) const;

private:
    // Arg's failure: TException.
    [[noreturn]] static void ThrowMissing();
};


// A new instruction for letters 2 and 3 of the mnemonic (the first high), or
// none for a code the family does not know.
[[nodiscard]] TVekFunction* CreateVariableFunction(uint16_t code, TVekTokenList& tokens, TVekVariableTable& variables);
// The family's descriptor of that code (TVekInstructionFamily.h): the maker
// of its class, its traits and argument count, and for VMV and VEV the
// direct runner and the binder of their compiled lines; empty for a code the
// family does not know.
[[nodiscard]] TVekInstructionDescriptor DescribeVariableInstruction(uint16_t code);


// VCP destination, text, target code page, source code page (at least 4).
class TVekFctVariableChangeCodePage final : public TVekFctVariable {
public:
    using TVekFctVariable::TVekFctVariable;
    static constexpr TVekArgCount kArgCount{5};

protected:
    void CheckParams() override { CheckCount(kArgCount); }
    int32_t Execute() override;
};

// VDL destination, text, position, count (at least 2).
class TVekFctVariableDelete final : public TVekFctVariable {
public:
    using TVekFctVariable::TVekFctVariable;
    static constexpr TVekArgCount kArgCount{3};

protected:
    void CheckParams() override { CheckCount(kArgCount); }
    int32_t Execute() override;
};

// VEV destination, expression (at least 2).
class TVekFctVariableEvaluate final : public TVekFctVariable {
public:
    using TVekFctVariable::TVekFctVariable;
    static constexpr TVekArgCount kArgCount{3};

protected:
    void CheckParams() override { CheckCount(kArgCount); }
    int32_t Execute() override;
};

// VEX text, separator, pairs of field number and variable (at least 4, even).
class TVekFctVariableExtract final : public TVekFctVariable {
public:
    using TVekFctVariable::TVekFctVariable;
    static constexpr TVekArgCount kArgCount{5, 2};

protected:
    void CheckParams() override { CheckCount(kArgCount); }
    int32_t Execute() override;
};

// VFM destination, value, mode, sign or options, fill, width, decimals (at least 2).
class TVekFctVariableFormatV3 final : public TVekFctVariable {
public:
    using TVekFctVariable::TVekFctVariable;
    static constexpr TVekArgCount kArgCount{3};

protected:
    void CheckParams() override { CheckCount(kArgCount); }
    int32_t Execute() override;
};

// VIN destination, text, inserted text, position (at least 3).
class TVekFctVariableInsert final : public TVekFctVariable {
public:
    using TVekFctVariable::TVekFctVariable;
    static constexpr TVekArgCount kArgCount{4};

protected:
    void CheckParams() override { CheckCount(kArgCount); }
    int32_t Execute() override;
};

// VIS start variable, end variable, text, search text, occurrence, from, to (at least 3).
class TVekFctVariableInString final : public TVekFctVariable {
public:
    using TVekFctVariable::TVekFctVariable;
    static constexpr TVekArgCount kArgCount{4};

protected:
    void CheckParams() override { CheckCount(kArgCount); }
    int32_t Execute() override;
};

// VLN destination, text (at least 2).
class TVekFctVariableLength final : public TVekFctVariable {
public:
    using TVekFctVariable::TVekFctVariable;
    static constexpr TVekArgCount kArgCount{3};

protected:
    void CheckParams() override { CheckCount(kArgCount); }
    int32_t Execute() override;
};

// VMV pairs of variable and text (at least 2, even).
class TVekFctVariableMove final : public TVekFctVariable {
public:
    using TVekFctVariable::TVekFctVariable;
    static constexpr TVekArgCount kArgCount{3, 2};

protected:
    void CheckParams() override { CheckCount(kArgCount); }
    int32_t Execute() override;
};

// VPS destination, end variable, text, start and end delimiters, length,
// occurrence, from, to (at least 5).
class TVekFctVariableParseString final : public TVekFctVariable {
public:
    using TVekFctVariable::TVekFctVariable;
    static constexpr TVekArgCount kArgCount{6};

protected:
    void CheckParams() override { CheckCount(kArgCount); }
    int32_t Execute() override;
};

// VRP destination, text, search text, replacement, mode, from, to (at least 3).
class TVekFctVariableReplace final : public TVekFctVariable {
public:
    using TVekFctVariable::TVekFctVariable;
    static constexpr TVekArgCount kArgCount{4};

protected:
    void CheckParams() override { CheckCount(kArgCount); }
    int32_t Execute() override;
};

// VSS text, then triples of start, length and variable (1 + 3k, k at least 1).
class TVekFctVariableSubstring final : public TVekFctVariable {
public:
    using TVekFctVariable::TVekFctVariable;
    static constexpr TVekArgCount kArgCount{5, 3, 1};

protected:
    void CheckParams() override { CheckCount(kArgCount); }
    int32_t Execute() override;
};

