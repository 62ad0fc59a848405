// The interpreter's variables: the 360 numbered value blocks, the current
// procedure context that local names reach, and the look-ups by number, name
// and statement token that every instruction, the tokenizer, the expression
// evaluator and the RPC text server use.
//
// Names (a statement names a variable by 2 or 5 characters):
//   "00".."99", "A0".."Z9"  numbered: 10 x v(first) + digit, v("A") = 10, so
//                           "A0" = 100 and "Z9" = 359
//   "a0".."z9"              local to the current procedure context:
//                           100 + 26 x (letter - "a") + digit ("b0" = 126)
//   "CU012"                 field variable: field 12 (index 11) of data file
//                           CU; two capitals, "0", then the field number
// Every look-up returns a new variable object that the caller owns, or none.
//
// Script errors: a numbered name with a bad character, a local name without a
// current procedure and a name or token of a length other than 0, 2 or 5 throw
// TException, which the execute loop reports and the script goes on. Numbers
// beyond 359 are refused the same way; field numbers of 0, beyond 64 or beyond
// a defined description's field count give none (nothing is addressed past a
// record's layout).
//
// Owned by the interpreter, alive as long as it. The interpreter thread, the
// user-interface thread (instructions it runs for the interpreter) and the RPC
// text server use it; a slot's block is created once under the table's lock
// and then shared without one (values are the script's, as on the terminal).
#pragma once

#include "foundation/IVekDynamicVariables.h"
#include "platform/CriticalSection.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

class CVekProcedureContext;
class TLogicalFiles;
class TMemStatic;
class TVekVariable;

class TVekVariableTable {
public:
    static constexpr uint32_t kSlotCount = 360;

    TVekVariableTable();
    ~TVekVariableTable();
    TVekVariableTable(const TVekVariableTable&) = delete;
    TVekVariableTable& operator=(const TVekVariableTable&) = delete;

    // --- What the look-ups reach (not owned; set by the interpreter) --------
    // The context of local names; none until the interpreter makes its root
    // context at start.
    void SetCurrentContext(CVekProcedureContext* context) { m_currentContext = context; }
    [[nodiscard]] CVekProcedureContext* GetCurrentContext() const { return m_currentContext; }
    // The maker of dynamic variables; none: every number is a plain one.
    void SetDynamicVariables(IVekDynamicVariables* dynamic) { m_dynamic = dynamic; }
    // The logical-file table of field variables; none: field names give none.
    void SetLogicalFiles(TLogicalFiles* files) { m_logicalFiles = files; }
    [[nodiscard]] TLogicalFiles* GetLogicalFiles() const { return m_logicalFiles; }

    // --- Look-ups -------------------------------------------------------------
    // The variable of number 0..359: a dynamic one when number has a dynamic
    // class, otherwise the slot's block (created empty on first use).
    // TException beyond 359.
    [[nodiscard]] std::unique_ptr<TVekVariable> GetVariable(uint32_t number);
    // The number of a two-character numbered name; TException for any other.
    [[nodiscard]] static uint32_t GetVariableNumber(std::string_view name);
    // A name of 2 or 5 characters (see above); none for a five-character name
    // that is no field variable; TException for other lengths and bad names.
    [[nodiscard]] std::unique_ptr<TVekVariable> GetVariableByName(std::string_view name);
    // A statement token: none when empty or starting with "?"; otherwise as
    // GetVariableByName (TException for a length other than 2 or 5).
    [[nodiscard]] std::unique_ptr<TVekVariable> GetVariableFromToken(std::string_view token);
    // Counted bytes: none when empty; otherwise as GetVariableByName (no "?"
    // rule here).
    [[nodiscard]] std::unique_ptr<TVekVariable> GetVariableFromBytes(std::string_view bytes);

    // The value of a plain numbered variable ("00".."Z9" of no dynamic class)
    // as a view of its slot's bytes, without making a variable object: the
    // tokenizer copies these bytes for every "&" of a statement. The view is
    // valid until the variable next changes. False for every other name and
    // for a slot whose block is unusable: GetVariableByName answers those,
    // with its errors.
    [[nodiscard]] bool PeekUserVariable(std::string_view name, std::span<const uint8_t>& bytes);

    // The value block of a plain numbered variable ("00".."Z9" of no dynamic
    // class) and its number, created empty on first use: a variable object
    // over it (TVekUserVar) can live on the caller's stack. None for every
    // other name: GetVariableByName answers those, with its errors.
    [[nodiscard]] TMemStatic* FindPlainSlot(std::string_view name, uint32_t& number);
    // Sets the value of number as GetVariable(number)->Set does, without a
    // variable object when no dynamic class may claim it (results 98, 99).
    void SetValue(uint32_t number, std::string_view bytes);

    // Deletes every slot's block (values become empty on next use).
    void ClearVariables();

private:
    [[nodiscard]] TMemStatic* Slot(uint32_t number);
    [[nodiscard]] bool MayBeDynamic(uint32_t number) const
    {
        return m_dynamic != nullptr && number >= 1 && number <= IVekDynamicVariables::kLastDynamicNumber;
    }
    [[nodiscard]] std::unique_ptr<TVekVariable> GetFieldVariable(std::string_view name);

    Platform::CriticalSection m_slotLock; // guards creating and clearing blocks
    std::array<std::atomic<TMemStatic*>, kSlotCount> m_slots {}; // owned blocks or null
    CVekProcedureContext* m_currentContext = nullptr;
    IVekDynamicVariables* m_dynamic = nullptr;
    TLogicalFiles* m_logicalFiles = nullptr;
};
