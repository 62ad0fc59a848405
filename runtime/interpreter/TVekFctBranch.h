// The branch instructions (mnemonics beginning with "B"): conditional jumps,
// the counting loop, pattern tests, sub-routines, sub-programs, procedures
// with parameters and return values, leaving or restarting programs and
// starting processes.
//
// A target is a jump destination of the program the instruction was created
// in: "+n"/"-n" relative ("+1" the next statement, "+0" no jump), an unsigned
// number an absolute line, a name a label. A target the program cannot use is
// TXCeptInterpreterBadParam with the target's argument number. Argument
// counts below are arguments (tokens less the mnemonic).
//
// Created by CreateBranchFunction on the interpreter thread with the current
// program, run once by the execute loop, then destroyed by it. They change
// the interpreter's current program, call stack and procedure contexts, all
// of which only the interpreter thread touches.
#pragma once

#include "interpreter/TVekFunction.h"
#include "interpreter/TVekInstructionFamily.h"
#include "interpreter/TVekStatementArgs.h"

#include <cstdint>
#include <string>
#include <string_view>

class TVekInterpreter;
class TVekSourceCache;
class TVekSourceCode;
class TVekTokenList;
class TVekVariableTable;

// A statement's arguments as their bytes alone (token 0 the mnemonic), what
// a call or a return reads of them: a bound line's values viewed where they
// stand.
struct TVekArgTexts {
    uint32_t Count = 0;
    const std::string_view* Texts = nullptr;
};

class TVekFctBranch : public TVekFunction {
public:
    TVekFctBranch(TVekTokenList& tokens, TVekVariableTable& variables, TVekSourceCode* program)
        : TVekFunction(tokens, variables), m_program(program)
    {
    }

    // Moves program's next line to argument i of args (nothing without a
    // program); BadParam(i) when it is missing or names no line.
    static void Jump(TVekSourceCode* program, const TVekStatementArgs& args, uint32_t i);
    // Argument i of args, or empty when the statement lacks it.
    [[nodiscard]] static std::string_view ViewOrEmpty(const TVekStatementArgs& args, uint32_t i)
    {
        return i < args.Count ? args.Args[i].Text : std::string_view();
    }
    // The first byte of argument i of args; defaultValue when missing or empty.
    [[nodiscard]] static char LetterOr(const TVekStatementArgs& args, uint32_t i, char defaultValue)
    {
        return i < args.Count && !args.Args[i].Text.empty() ? args.Args[i].Text[0] : defaultValue;
    }

protected:
    // The running interpreter; TException when there is none.
    [[nodiscard]] static TVekInterpreter& Interpreter();
    // Argument i's bytes, or empty when the statement lacks it.
    [[nodiscard]] std::string_view ArgOrEmpty(uint32_t i) const;
    // Moves program's next line to argument i (nothing without a program).
    void Jump(TVekSourceCode* program, uint32_t i) const;
    static void JumpTo(TVekSourceCode& program, std::string_view target, TVekTokenMemo* memo, uint32_t i);
    // The full call stack: the "Stack Overflow" box, then the start program
    // runs again from its first line.
    static void StackOverflow();
    // Ends the runtime: no current program, no fetching, quit to the main window.
    static void EndRuntime();
    // The wide name of the program that bytes name (the script's code page);
    // the last few names are kept converted, as a call names its program
    // again and again. Valid until the next call.
    [[nodiscard]] static const std::wstring& ProgramName(std::string_view bytes);
    // cache.GetProgram(ProgramName(bytes)), the cache's answer kept with the
    // converted name (TVekSourceCache::Lookup).
    [[nodiscard]] static TVekSourceCode* FindProgram(TVekSourceCache& cache, std::string_view bytes);

    TVekSourceCode* m_program; // current when created; none for a statement outside programs
};

// A new instruction for letters 2 and 3 of the mnemonic (the first high), or
// none for a code the family does not know.
[[nodiscard]] TVekFunction* CreateBranchFunction(
    uint16_t code, TVekTokenList& tokens, TVekVariableTable& variables, TVekSourceCode* program);
// The family's descriptor of that code (TVekInstructionFamily.h): the maker
// of its class, its traits and argument count, for BIF and BLP the direct
// runner and the binder of their compiled lines, for the calls and returns
// their direct runner; empty for a code the family does not know.
[[nodiscard]] TVekInstructionDescriptor DescribeBranchInstruction(uint16_t code);

// The direct runners of the calls and returns (BSR, BPE, BPX, BPP, BPR,
// BQX): each runs its class's Run on a compiled line's arguments. BSR, BPE,
// BPX and BQX change the current program (or unload it): they are not
// quick, and a run of direct lines ends after them (or goes on in the
// program a call or return made current); BPP and BPR only write
// variables.
void DirectSubRoutine(const TVekStatementArgs& args, const TVekDirectContext& context);
void DirectProcedureExecute(const TVekStatementArgs& args, const TVekDirectContext& context);
void DirectProcedureExit(const TVekStatementArgs& args, const TVekDirectContext& context);
void DirectProcedureGetParameters(const TVekStatementArgs& args, const TVekDirectContext& context);
void DirectProcedureGetReturn(const TVekStatementArgs& args, const TVekDirectContext& context);
// "BPP|F|variable|default..." and "BPR|F|variable..." of constants naming
// numbered variables of the user range or local ones are bound: the values
// are written straight into the variables (TVekBoundVariable).
TVekBoundRunner BindProcedureExecute(const TVekBindLine& line, TVekBoundState& state);
TVekBoundRunner BindProcedureExit(const TVekBindLine& line, TVekBoundState& state);
TVekBoundRunner BindProcedureGetParameters(const TVekBindLine& line, TVekBoundState& state);
TVekBoundRunner BindProcedureGetReturn(const TVekBindLine& line, TVekBoundState& state);
void DirectQuitProgram(const TVekStatementArgs& args, const TVekDirectContext& context);

// BIF groups of operand, operator, operand, target if true, target if false (a multiple of 5).
class TVekFctBranchIf final : public TVekFctBranch {
public:
    using TVekFctBranch::TVekFctBranch;
    static constexpr TVekArgCount kArgCount{1, 5};

protected:
    void CheckParams() override { CheckCount(kArgCount); }
    int32_t Execute() override;
};

// BLP variable, step, operator, limit, target if true [, target if false] (at least 5).
class TVekFctBranchLoop final : public TVekFctBranch {
public:
    using TVekFctBranch::TVekFctBranch;
    static constexpr TVekArgCount kArgCount{6};

protected:
    void CheckParams() override { CheckCount(kArgCount); }
    int32_t Execute() override;
};

// BCP text, mask, target if matching, target if not (at least 4).
class TVekFctBranchPattern final : public TVekFctBranch {
public:
    using TVekFctBranch::TVekFctBranch;
    static constexpr TVekArgCount kArgCount{5};

protected:
    void CheckParams() override { CheckCount(kArgCount); }
    int32_t Execute() override;
};

// BSK target (at least 1): jumps and ends a keyboard wait.
class TVekFctBranchSkip final : public TVekFctBranch {
public:
    using TVekFctBranch::TVekFctBranch;
    static constexpr TVekArgCount kArgCount{2};

protected:
    void CheckParams() override { CheckCount(kArgCount); }
    int32_t Execute() override;
};

// BSR target [, program] (at least 1).
class TVekFctBranchSubRoutine final : public TVekFctBranch {
public:
    using TVekFctBranch::TVekFctBranch;
    // Runs the statement of args (its direct runner runs it too).
    static void Run(const TVekStatementArgs& args, TVekVariableTable& variables, TVekSourceCode* program);
    static constexpr TVekArgCount kArgCount{2};

protected:
    void CheckParams() override { CheckCount(kArgCount); }
    int32_t Execute() override;
};

// BRM program [, start line] (at least 1).
class TVekFctBranchRunProgram final : public TVekFctBranch {
public:
    using TVekFctBranch::TVekFctBranch;
    static constexpr TVekArgCount kArgCount{2};

protected:
    void CheckParams() override { CheckCount(kArgCount); }
    int32_t Execute() override;
};

// BPE program, call kind, parameters... (at least 1).
class TVekFctBranchProcedureExecute final : public TVekFctBranch {
public:
    using TVekFctBranch::TVekFctBranch;
    // Runs the statement of args (its direct runner runs it too), or of its
    // arguments' bytes alone (its bound runner).
    static void Run(const TVekStatementArgs& args, TVekVariableTable& variables, TVekSourceCode* program);
    static void Run(const TVekArgTexts& args, TVekVariableTable& variables, TVekSourceCode* program);
    static constexpr TVekArgCount kArgCount{2};

protected:
    void CheckParams() override { CheckCount(kArgCount); }
    int32_t Execute() override;

private:
    template <typename Args>
    static void RunOn(const Args& args, TVekVariableTable& variables, TVekSourceCode* program);
};

// BPX [value 1 [, value 2 [, return values...]]] (no check).
class TVekFctBranchProcedureExit final : public TVekFctBranch {
public:
    using TVekFctBranch::TVekFctBranch;
    // Runs the statement of args (its direct runner runs it too), or of its
    // arguments' bytes alone (its bound runner).
    static void Run(const TVekStatementArgs& args, TVekVariableTable& variables, TVekSourceCode* program);
    static void Run(const TVekArgTexts& args, TVekVariableTable& variables, TVekSourceCode* program);
    static constexpr TVekArgCount kArgCount{};

protected:
    void CheckParams() override { CheckCount(kArgCount); }
    int32_t Execute() override;

private:
    template <typename Args>
    static void RunOn(const Args& args, TVekVariableTable& variables, TVekSourceCode* program);
};

// BPP mode, then by mode (at least 2).
class TVekFctBranchProcedureGetParameters final : public TVekFctBranch {
public:
    using TVekFctBranch::TVekFctBranch;
    // Runs the statement of args (its direct runner runs it too).
    static void Run(const TVekStatementArgs& args, TVekVariableTable& variables, TVekSourceCode* program);
    static constexpr TVekArgCount kArgCount{3};

protected:
    void CheckParams() override { CheckCount(kArgCount); }
    int32_t Execute() override;
};

// BPR mode, then by mode (at least 2).
class TVekFctBranchProcedureGetReturn final : public TVekFctBranch {
public:
    using TVekFctBranch::TVekFctBranch;
    // Runs the statement of args (its direct runner runs it too).
    static void Run(const TVekStatementArgs& args, TVekVariableTable& variables, TVekSourceCode* program);
    static constexpr TVekArgCount kArgCount{3};

protected:
    void CheckParams() override { CheckCount(kArgCount); }
    int32_t Execute() override;
};

// BQX mode (no check): 0 reload, 1 return, 2 stop, other restart.
class TVekFctBranchQuitProgram final : public TVekFctBranch {
public:
    using TVekFctBranch::TVekFctBranch;
    // Runs the statement of args (its direct runner runs it too).
    static void Run(const TVekStatementArgs& args, TVekVariableTable& variables, TVekSourceCode* program);
    static constexpr TVekArgCount kArgCount{};

protected:
    void CheckParams() override { CheckCount(kArgCount); }
    int32_t Execute() override;
};

// BRP program file, wait flag, command line (at least 1).
class TVekFctBranchRunProcess final : public TVekFctBranch {
public:
    using TVekFctBranch::TVekFctBranch;
    static constexpr TVekArgCount kArgCount{2};

protected:
    void CheckParams() override { CheckCount(kArgCount); }
    int32_t Execute() override;
};
