// The base of the parameter instructions (mnemonics beginning with "P"):
// each reads (gets) or changes (sets) one group of terminal or runtime
// settings.
//
// Most of them take a mode letter as argument 1: "G" or "R" runs the get
// side, "S" or "W" the set side, a missing or empty argument counts as "S";
// any other letter (lower case included) is TXCeptInterpreterBadParam(1) and
// nothing changes. Their own arguments then begin at argument 2. The
// set-only instructions have no mode letter: Execute runs the set side and
// their arguments begin at argument 1.
//
// The argument-count rule of each mnemonic (a least count of tokens,
// mnemonic included, and for some an even or odd count) is given by the
// family's table (ParamFamily.cpp) when the object is made, and checked
// before anything runs (TXCeptInterpreterBadParamsNumber).
//
// Created by CreateParamsFunction on the interpreter thread, run once by the
// execute loop, then destroyed by it; the settings it changes live in the
// interpreter, the logger, the main window and the device libraries.
#pragma once

#include "interpreter/TVekFunction.h"

#include <cstdint>
#include <memory>
#include <string_view>

class CVekScanner;
class TVekInterpreter;

class TVekFctParams : public TVekFunction {
public:
    enum class CountParity : uint8_t { Any, Even, Odd };
    struct CountRule {
        uint32_t LeastTokens = 1;
        CountParity Parity = CountParity::Any;
    };

    TVekFctParams(TVekTokenList& tokens, TVekVariableTable& variables, bool hasMode, CountRule rule);

    [[nodiscard]] bool HasMode() const { return m_hasMode; }
    // Whether a statement of n tokens (mnemonic included) meets the rule.
    [[nodiscard]] bool AcceptsTokenCount(uint32_t n) const;

protected:
    void CheckParams() override;
    // The shared choice between the two sides (see above).
    int32_t Execute() override;

    virtual void Set() = 0;
    // Classes without a get side keep this one, which does nothing.
    virtual void Get() {}

    // The running interpreter (the one whose thread runs this instruction);
    // TException when none runs.
    [[nodiscard]] TVekInterpreter& GetInterpreter() const;
    // The variable argument i names when it is one a script may write
    // (100 and up); none otherwise, also when the argument is missing.
    [[nodiscard]] std::unique_ptr<TVekVariable> FindWritable(uint32_t i) const;
    // The variable argument i names, of any number; none when it names none
    // or is missing.
    [[nodiscard]] std::unique_ptr<TVekVariable> FindAny(uint32_t i) const;
    // The variable argument i names, of any number; TXCeptInterpreterBadParam(i)
    // when it names none.
    [[nodiscard]] std::unique_ptr<TVekVariable> RequireAny(uint32_t i) const;
    // Variable n := the text.
    void SetVariable(TVekVariable& variable, std::string_view text) const;
    // The scanner library the script loaded (its initialisation
    // instruction); none while it has loaded none or the runtime keeps no
    // device libraries.
    [[nodiscard]] static std::shared_ptr<CVekScanner> FindScanner();
    // A text of decimal digits only as a number; 0 for anything else, an
    // empty text and a number beyond 32 bits included.
    [[nodiscard]] static uint32_t DigitsOrZero(std::string_view text);

private:
    bool m_hasMode; // argument 1 is the mode letter
    CountRule m_rule;
};
