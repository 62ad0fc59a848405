// The base of every script instruction: the calling protocol (check the
// argument count, then execute) and the argument accessors every family
// reads its arguments with.
//
// Argument i is token i of the interpreter's token list (token 0 is the
// mnemonic), tested against the list's current count. Strict accessors turn
// a missing or unconvertible argument into TXCeptInterpreterBadParam(i),
// which the execute loop reports as "Invalid parameter #i"; defaulting
// accessors answer the caller's default and never fail.
//
// Count rules (on the count at creation, mnemonic included): none, "at least
// N tokens" (CheckAtLeast), "an odd number of tokens" (CheckOddCount) or the
// rule a family declares in an instruction's descriptor (TVekArgCount,
// CheckCount); a failure is TXCeptInterpreterBadParamsNumber before anything
// is executed.
//
// Created by a family factory on the interpreter thread, run once by the
// execute loop (on the interpreter thread or, through UM_EXECUTE_FUNCTION, on
// the user-interface thread) and then destroyed by it. An instruction owns
// nothing but its own fields. A family may also offer a maker per code
// (TVekInstructionMaker), which builds the instruction in a block the caller
// recycles (kPlaceSize bytes, aligned to kPlaceAlign); the caller then ends it
// with its destructor instead of delete (Dispose).
#pragma once

#include "interpreter/TVekTokenList.h"

#include "foundation/TVekUserVar.h"
#include "foundation/TVekVariable.h"
#include "foundation/TVekVariableTable.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

class TMemStatic;
class TVekFunction;
struct TVekFamilyArguments;

// The argument count an instruction's family declares for it in its
// descriptor (TVekInstructionFamily.h): at least AtLeast tokens, mnemonic
// included, and the arguments after the mnemonic and Lead leading ones in
// whole groups of Group (0 or 1: any number). The dispatcher checks a line's count by it before
// the line runs any way, with the error the instruction's own check gives
// (TXCeptInterpreterBadParamsNumber), and the instruction's CheckParams
// checks the same rule for a caller that runs the object itself. No rule
// declared (the default): the instruction checks its count alone.
struct TVekArgCount {
    uint8_t AtLeast = 0;
    uint8_t Group = 0;
    uint8_t Lead = 0;

    [[nodiscard]] constexpr bool IsDeclared() const { return AtLeast != 0 || Group > 1; }
    // count: tokens, mnemonic included.
    [[nodiscard]] constexpr bool Fits(uint32_t count) const
    {
        return count >= AtLeast && (Group <= 1 || (count >= 1u + Lead && (count - 1u - Lead) % Group == 0));
    }
};

// Builds one instruction class: in place when place is given (a block of
// TVekFunction::kPlaceSize bytes aligned to kPlaceAlign), else on the heap
// (a class too large for the block is always made on the heap).
using TVekInstructionMaker = TVekFunction* (*)(void* place, TVekTokenList& tokens, TVekVariableTable& variables,
    const TVekFamilyArguments& arguments);
// A family's resolver: the maker of the class that code (letters 2 and 3 of
// the mnemonic, the first high) selects, or none for a code the family does
// not know. The dispatcher asks once per mnemonic and keeps the answer.
using TVekFamilyResolver = TVekInstructionMaker (*)(uint16_t code);

// A variable that an argument names, found without allocating when it is a
// plain numbered variable (its slot kept here, a view of it made on first
// use), otherwise the object of the look-up. Lives on the caller's stack.
class TVekArgVariable {
public:
    TVekArgVariable() = default;
    TVekArgVariable(const TVekArgVariable&) = delete;
    TVekArgVariable& operator=(const TVekArgVariable&) = delete;

    explicit operator bool() const { return m_slot != nullptr || m_variable != nullptr; }
    TVekVariable* operator->() { return m_variable != nullptr ? m_variable : ViewSlot(); }

    // Sets the value as the variable's Set does; a plain numbered variable's
    // is written in its slot, without a variable object.
    void Set(std::string_view bytes)
    {
        if (m_variable == nullptr)
            m_variables->SetPlainValue(m_number, *m_slot, bytes);
        else
            m_variable->Set(bytes.data(), static_cast<uint32_t>(bytes.size()));
    }

private:
    friend class TVekFunction;
    TVekVariable* ViewSlot()
    {
        m_variable = &m_plain.emplace(m_number, m_slot, &m_variables->GetSharedValues());
        return m_variable;
    }

    TVekVariableTable* m_variables = nullptr;
    TMemStatic* m_slot = nullptr; // a plain numbered variable's block, or none
    uint32_t m_number = 0;
    std::optional<TVekUserVar> m_plain;
    std::unique_ptr<TVekVariable> m_object;
    TVekVariable* m_variable = nullptr; // m_object, m_plain once made, or none
};

class TVekFunction {
public:
    // Every statement makes and frees one instruction: freed blocks are kept
    // (a few of each size, per thread) for the instructions that follow.
    static void* operator new(size_t size);
    static void operator delete(void* block, size_t size) noexcept;

    // The block a maker builds in (see TVekInstructionMaker).
    static constexpr size_t kPlaceSize = 256;
    static constexpr size_t kPlaceAlign = 16;
    // Builds T in place when it fits the block, else on the heap.
    template <typename T, typename... Args>
    static TVekFunction* MakeAt(void* place, Args&&... args)
    {
        if constexpr (sizeof(T) <= kPlaceSize && alignof(T) <= kPlaceAlign) {
            if (place != nullptr)
                return ::new (place) T(std::forward<Args>(args)...);
        }
        return new T(std::forward<Args>(args)...);
    }
    // Ends an instruction made at place (its destructor) or on the heap.
    static void Dispose(TVekFunction* function, const void* place) noexcept
    {
        if (function != nullptr && function == place)
            function->~TVekFunction();
        else
            delete function;
    }

    TVekFunction(TVekTokenList& tokens, TVekVariableTable& variables)
        : m_tokens(&tokens)
        , m_variables(&variables)
        , m_count(tokens.GetCount())
    {
    }
    TVekFunction(const TVekFunction&) = delete;
    TVekFunction& operator=(const TVekFunction&) = delete;
    virtual ~TVekFunction() = default;

    // Checks the argument count (TXCeptInterpreterBadParamsNumber), then
    // executes; answers Execute's result.
    int32_t Run()
    {
        CheckParams();
        return Execute();
    }
    // Executes an instruction whose count the dispatcher has checked by the
    // rule its family declares (TVekArgCount); answers Execute's result.
    int32_t RunCounted() { return Execute(); }

    // True when the execute loop must run the object on the user-interface
    // thread (display and reserved families set it in their factories).
    [[nodiscard]] bool RunsOnUserInterfaceThread() const { return m_userInterfaceThread; }
    void SetRunsOnUserInterfaceThread(bool value) { m_userInterfaceThread = value; }
    // What escaped Run on the user-interface thread: the main window keeps
    // it here and the execute loop, once the send returned, throws it again
    // on the interpreter thread, where it is reported like any other failure.
    void SetUserInterfaceFailure(std::exception_ptr failure) { m_userInterfaceFailure = std::move(failure); }
    [[nodiscard]] std::exception_ptr TakeUserInterfaceFailure() { return std::exchange(m_userInterfaceFailure, nullptr); }

    [[nodiscard]] uint32_t GetCount() const { return m_count; }

    // --- Argument accessors --------------------------------------------------
    // 0..65535 (empty: 0); BadParam(i) when missing, unparsable or out of range.
    [[nodiscard]] uint32_t GetArgUInt16(uint32_t i) const;
    [[nodiscard]] uint32_t GetArgUInt16Or(uint32_t i, uint32_t defaultValue) const;
    // ParseInteger's signed 32-bit value (empty: 0); BadParam(i) otherwise.
    [[nodiscard]] int32_t GetArgUInt(uint32_t i) const;
    [[nodiscard]] int32_t GetArgUIntOr(uint32_t i, int32_t defaultValue) const;
    // Argument 4 in 0..4294967295 (empty: 0); BadParam(4) otherwise.
    [[nodiscard]] uint32_t GetFifthArgUInt() const;
    // Argument i in 0..4294967295; 500 when missing, empty or unconvertible.
    [[nodiscard]] uint32_t GetArgUIntOr500(uint32_t i) const;
    // Argument 3 as a signed 64-bit value; -1 when missing, empty or bad.
    [[nodiscard]] int64_t GetFourthArgInt64() const;
    // Argument 2 as a double ("," read as "."; longest valid prefix, 0 when
    // none; empty: 0.0); BadParam(2) when missing.
    [[nodiscard]] double GetThirdArgDouble() const;
    [[nodiscard]] double GetArgDouble(uint32_t i, double defaultValue) const;
    // The first byte; BadParamsNumber when missing, BadParam(i) when empty.
    [[nodiscard]] char GetArgLetter(uint32_t i) const;
    [[nodiscard]] char GetArgLetterOr(uint32_t i, char defaultValue) const;
    // True when the argument is exactly the byte c; false when empty;
    // BadParam(i) when missing or longer than one byte.
    [[nodiscard]] bool GetArgSingleLetter(uint32_t i, char c) const;
    // True when the first byte is c; defaultValue when missing or empty.
    [[nodiscard]] bool ArgIsLetter(uint32_t i, char c, bool defaultValue) const;
    // 1 for "Y", "E", "y", "e", "1"; 2 for "N", "D", "n", "d", "0" (first
    // byte); 0 otherwise, missing and empty included.
    [[nodiscard]] int32_t GetArgYesNo(uint32_t i) const;
    // The argument in wide text (code page of the interpreter); BadParam(i)
    // when missing.
    [[nodiscard]] std::wstring GetArgWide(uint32_t i) const;
    // The argument in wide text, or defaultValue when missing or empty.
    [[nodiscard]] std::wstring GetArgWideString(uint32_t i, std::wstring_view defaultValue) const;
    // A copy of argument 2; empty when missing.
    [[nodiscard]] std::string CopyThirdArg() const;
    // n bytes in wide text, in the interpreter's code page.
    [[nodiscard]] static std::wstring AnsiToCString(const char* bytes, uint32_t n);

    // Copies arguments first..last joined by "|" into buffer: false as soon
    // as the next argument or separator would pass size (the buffer holds
    // what fitted). No terminating zero. TException for an index at or beyond
    // the count.
    bool JoinArgs(char* buffer, uint32_t size, uint32_t first, uint32_t last, uint32_t& length) const;

    // The variable argument i names; none when missing, empty, "?", no
    // variable, or a failed look-up; with writable, none for the system
    // range (below 100).
    [[nodiscard]] std::unique_ptr<TVekVariable> GetArgVariable(uint32_t i, bool writable) const;
    // The same for an argument's bytes text.
    [[nodiscard]] static std::unique_ptr<TVekVariable> ViewVariable(
        TVekVariableTable& variables, std::string_view text, bool writable);
    // The same variable into variable; false (variable empty) when there is
    // none.
    bool FindArgVariable(uint32_t i, bool writable, TVekArgVariable& variable) const
    {
        const TVekToken* arg = FindArg(i);
        if (arg == nullptr)
            return false;
        return FindViewVariable(*m_variables, arg->View(), arg->GetMemo(), writable, variable);
    }
    // The value block of the plain numbered variable argument i names
    // ("00".."Z9" of no dynamic class; with writable, 100 and up) and its
    // number, the name read once per line (the token's memo); none for every
    // other argument, which FindArgVariable answers with its rules.
    [[nodiscard]] TMemStatic* FindArgSlot(uint32_t i, bool writable, uint32_t& number) const
    {
        const TVekToken* arg = FindArg(i);
        if (arg == nullptr)
            return nullptr;
        return FindViewSlot(*m_variables, arg->View(), arg->GetMemo(), writable, number);
    }
    // FindArgVariable and FindArgSlot of an argument's bytes text and its
    // memo (none: read as it stands).
    static bool FindViewVariable(TVekVariableTable& variables, std::string_view text, TVekTokenMemo* memo,
        bool writable, TVekArgVariable& variable)
    {
        uint32_t number = 0;
        TMemStatic* slot = FindViewSlot(variables, text, memo, false, number);
        if (slot == nullptr)
            return FindViewObject(variables, text, writable, variable);
        if (writable && TVekVariable::IsSystem(number))
            return false;
        variable.m_variables = &variables;
        variable.m_slot = slot;
        variable.m_number = number;
        return true;
    }
    [[nodiscard]] static TMemStatic* FindViewSlot(TVekVariableTable& variables, std::string_view text,
        TVekTokenMemo* memo, bool writable, uint32_t& number)
    {
        if (memo == nullptr || memo->PlainNameState != TVekTokenMemo::kKnown)
            return FindNameSlot(variables, text, memo, writable, number);
        number = memo->PlainNumber;
        return FindNumberSlot(variables, number, writable);
    }
    // The writable variable argument i names; TXCeptInterpreterBadParam(i)
    // when there is none (the result argument of most instructions).
    [[nodiscard]] std::unique_ptr<TVekVariable> GetArgDestination(uint32_t i) const;
    // Argument i's bytes as they stand in the statement; empty when the
    // statement lacks it.
    [[nodiscard]] std::string_view GetArgBytes(uint32_t i) const;

    // --- Results (TVekFunctionResults.cpp) -------------------------------------
    // Variable 99 := "0".
    void SetSuccess() { m_variables->SetValue(99, "0"); }
    // Variable 99 := "1"; with a message (terminated) also variable 98 := it.
    void SetError(const char* message);
    static void SetErrorResult(TVekVariableTable& variables, const char* message);
    // Variable n := the bytes of a terminated text.
    void SetVarText(uint32_t n, const char* text);
    // Variable n := "%06d" / "%06ld" of value (42 is 000042, -42 is -00042).
    void SetVarInt(uint32_t n, int32_t value);
    void SetVarLong(uint32_t n, int32_t value);
    // Variable n := FormatNumber(value, 'B', 'N', -1, 5).
    void SetVarNumber(uint32_t n, double value);
    // Variable n := the wide text in the interpreter's code page.
    void SetVarString(uint32_t n, std::wstring_view text);

protected:
    // Fails with TXCeptInterpreterBadParamsNumber when it does not fit.
    virtual void CheckParams() = 0;
    virtual int32_t Execute() = 0;

    // The shared count rules.
    void CheckAtLeast(uint32_t tokens) const
    {
        if (m_count < tokens)
            ThrowBadParamsNumber();
    }
    void CheckOddCount() const
    {
        if (m_count % 2 == 0)
            ThrowBadParamsNumber();
    }
    // The rule the instruction's family declares in its descriptor.
    void CheckCount(TVekArgCount rule) const
    {
        if (!rule.Fits(m_count))
            ThrowBadParamsNumber();
    }
    [[noreturn]] static void ThrowBadParamsNumber();

    // Argument i, or none when i is at or beyond the list's count.
    [[nodiscard]] const TVekToken* FindArg(uint32_t i) const
    {
        return i < m_tokens->GetCount() ? &m_tokens->GetToken(i) : nullptr;
    }

    TVekTokenList* m_tokens; // not owned: the interpreter's list
    TVekVariableTable* m_variables; // not owned
    uint32_t m_count; // token count at creation, mnemonic included

private:
    // FindViewVariable for an argument that names no plain numbered variable.
    static bool FindViewObject(
        TVekVariableTable& variables, std::string_view text, bool writable, TVekArgVariable& variable);
    // FindViewSlot for a name already turned into its number.
    [[nodiscard]] static TMemStatic* FindNumberSlot(TVekVariableTable& variables, uint32_t number, bool writable)
    {
        if (!writable)
            return variables.FindPlainSlot(number);
        return TVekVariable::IsSystem(number) ? nullptr : variables.FindUserSlot(number);
    }
    // FindViewSlot for a name not known yet to be plain.
    [[nodiscard]] static TMemStatic* FindNameSlot(
        TVekVariableTable& variables, std::string_view text, TVekTokenMemo* memo, bool writable, uint32_t& number);

    bool m_userInterfaceThread = false;
    std::exception_ptr m_userInterfaceFailure;
};
