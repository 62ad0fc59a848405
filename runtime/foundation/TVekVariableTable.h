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
// Threads. Owned by the interpreter, alive as long as it. The interpreter's
// own thread (the owner), and the user-interface thread while it runs an
// instruction for the interpreter, use every operation above and below.
// Any other thread (objects of the user interface that show or edit a
// variable while the script runs, the RPC text server) reads and writes
// numbered variables through GetShared and SetShared only.
//
// One lock, TValueLock, covers the table: the owner takes it for each change
// of a value that may reallocate a block (TVekUserVar holds it while it
// writes; short values that fit are written without it, see
// TVekSharedValues), never to read; a block is created under it; GetShared
// and SetShared hold it for their whole copy. The
// owner's reads stay lock-free because nothing but the owner ever changes a
// block in place: SetShared puts a new block into the slot and retires the
// old one, which stays readable, unchanged, until the owner can no longer
// hold a view of it. That is when it sleeps (SetOwnerIdle) or starts its next
// statement (ReleaseRetired); while the owner sleeps SetShared frees the old
// block at once. So a value written by both threads at the same moment keeps
// one of the two writes, and the owner may finish a statement reading the
// value the statement began with, but nothing is ever read half written or
// after it is freed.
#pragma once

#include "foundation/CVekProcedureContext.h"
#include "foundation/IVekDynamicVariables.h"
#include "foundation/TValueLock.h"
#include "foundation/TVekUserVar.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class TLogicalFiles;
class TVekVariable;

class TVekVariableTable {
public:
    static constexpr uint32_t kSlotCount = TVekSharedValues::kCount;

    TVekVariableTable();
    ~TVekVariableTable();
    TVekVariableTable(const TVekVariableTable&) = delete;
    TVekVariableTable& operator=(const TVekVariableTable&) = delete;

    // --- What the look-ups reach (not owned; set by the interpreter) --------
    // The context of local names; none until the interpreter makes its root
    // context at start.
    void SetCurrentContext(CVekProcedureContext* context) { m_currentContext = context; }
    [[nodiscard]] CVekProcedureContext* GetCurrentContext() const { return m_currentContext; }
    // The block of the local variable name ("a0".."z9") of the current
    // context, as GetVariableByName reaches it (TException without a
    // context); none for any other name.
    [[nodiscard]] TMemStatic* FindLocalBlock(std::string_view name, uint32_t& number);
    // The maker of dynamic variables; none: every number is a plain one.
    void SetDynamicVariables(IVekDynamicVariables* dynamic)
    {
        m_dynamic = dynamic;
        m_dynamicCount = dynamic != nullptr ? IVekDynamicVariables::kLastDynamicNumber : 0;
    }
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
    // valid until the variable next changes. False for every other name:
    // GetVariableByName answers those, with its errors.
    [[nodiscard]] bool PeekUserVariable(std::string_view name, std::span<const uint8_t>& bytes);
    // The same for a plain numbered name already turned into its number
    // (PlainNumber), and also false for a variable never used yet (which
    // PeekUserVariable creates).
    [[nodiscard]] bool PeekNumber(uint32_t number, std::span<const uint8_t>& bytes) const
    {
        const TMemStatic* block = PeekBlock(number);
        if (block == nullptr)
            return false;
        bytes = ViewSlot(*block);
        return true;
    }
    // The block of the same variables, none for the others (made by no one
    // here).
    [[nodiscard]] const TMemStatic* PeekBlock(uint32_t number) const
    {
        if (number >= kSlotCount || MayBeDynamic(number))
            return nullptr;
        return m_slots[number].load();
    }
    // The number of "00".."Z9", whether or not a dynamic class claims it;
    // false for any other name.
    [[nodiscard]] static bool PlainNumber(std::string_view name, uint32_t& number)
    {
        if (name.size() != 2 || name[1] < '0' || name[1] > '9')
            return false;
        const char first = name[0];
        if (first >= '0' && first <= '9')
            number = 10 * static_cast<uint32_t>(first - '0');
        else if (first >= 'A' && first <= 'Z')
            number = 10 * (10 + static_cast<uint32_t>(first - 'A')); // at most 350: "Z"
        else
            return false;
        number += static_cast<uint32_t>(name[1] - '0');
        return true;
    }

    // The number of a local name "a0".."z9" in its procedure context (see
    // above); false for any other name.
    static constexpr uint32_t kFirstLocalNumber = 100;
    static constexpr uint32_t kLocalLetterBlock = 26;
    [[nodiscard]] static bool LocalNumber(std::string_view name, uint32_t& number)
    {
        if (name.size() != 2 || name[0] < 'a' || name[0] > 'z' || name[1] < '0' || name[1] > '9')
            return false;
        number = kFirstLocalNumber + kLocalLetterBlock * static_cast<uint32_t>(name[0] - 'a')
            + static_cast<uint32_t>(name[1] - '0');
        return true;
    }
    // The block of the local variable of number LocalNumber gave, in the
    // current context: none without a current context or when the context
    // has not made it yet (it reads empty then). Made by no one here.
    [[nodiscard]] TMemStatic* PeekLocalBlock(uint32_t number) const
    {
        return m_currentContext != nullptr ? m_currentContext->FindLocal(number) : nullptr;
    }

    // The value block of a plain numbered variable ("00".."Z9" of no dynamic
    // class) and its number, created empty on first use: a variable object
    // over it (TVekUserVar) can live on the caller's stack. None for every
    // other name: GetVariableByName answers those, with its errors.
    [[nodiscard]] TMemStatic* FindPlainSlot(std::string_view name, uint32_t& number)
    {
        if (!PlainNumber(name, number) || MayBeDynamic(number))
            return nullptr; // a dynamic class may claim the number
        return Slot(number);
    }
    // The same for a number PlainNumber gave: none when it is past the table
    // or a dynamic class may claim it.
    [[nodiscard]] TMemStatic* FindPlainSlot(uint32_t number)
    {
        if (number >= kSlotCount || MayBeDynamic(number))
            return nullptr;
        return Slot(number);
    }
    // The same for a number of the user range (100 and up), which no dynamic
    // class claims: none past the table.
    [[nodiscard]] TMemStatic* FindUserSlot(uint32_t number)
    {
        static_assert(IVekDynamicVariables::kLastDynamicNumber < TVekVariable::kFirstUserNumber);
        return number < kSlotCount ? Slot(number) : nullptr;
    }
    // Sets the value of number as GetVariable(number)->Set does, without a
    // variable object when no dynamic class may claim it (results 98, 99).
    // Results are written after nearly every statement, mostly with the value
    // they hold already (success, "0"): such a write changes nothing.
    void SetValue(uint32_t number, std::string_view bytes)
    {
        if (number < kSlotCount && !MayBeDynamic(number)) {
            TMemStatic* block = m_slots[number].load();
            if (block != nullptr && (HoldsShortValue(*block, bytes) || WriteSlot(number, *block, bytes)))
                return;
        }
        SetValueLocked(number, bytes);
    }
    // Sets the value of the plain numbered variable number in block, the
    // slot FindPlainSlot answered, as a variable over it (TVekUserVar) does.
    void SetPlainValue(uint32_t number, TMemStatic& block, std::string_view bytes)
    {
        if (!WriteSlot(number, block, bytes))
            SetPlainValueLocked(number, block, bytes);
    }

    // SetPlainValue's change for the usual case, when it needs no more: true
    // when number is of the user range (100 and up, below kSlotCount), its
    // block is made already and bytes are short enough to go without the
    // lock; false, nothing written, for every other case.
    bool SetUserValue(uint32_t number, std::string_view bytes)
    {
        TMemStatic* block = UserBlockFor(number, bytes);
        if (block == nullptr)
            return false;
        m_shared.StoreShort(number, block->GetData(), bytes.data(), static_cast<uint32_t>(bytes.size()));
        return true;
    }
    // Whether SetUserValue would write bytes (nothing changed).
    [[nodiscard]] bool CanSetUserValue(uint32_t number, std::string_view bytes) const
    {
        return UserBlockFor(number, bytes) != nullptr;
    }

    // What a variable over a slot's block (TVekUserVar) changes it under.
    [[nodiscard]] TVekSharedValues& GetSharedValues() { return m_shared; }

    // Deletes every slot's block (values become empty on next use).
    void ClearVariables();

    // --- Shared access from other threads -------------------------------------
    // A copy of the value of a plain numbered variable, "00".."Z9" or 0..359,
    // taken under the table's lock: an unused variable reads as empty. False,
    // and value left alone, for a number past the table, a name of any other
    // form, and the numbers a dynamic class may claim (system values the
    // interpreter computes: its own thread reads those).
    [[nodiscard]] bool GetShared(uint32_t number, std::string& value);
    [[nodiscard]] bool GetShared(std::string_view name, std::string& value);
    // Replaces the value under the table's lock, with the same refusals as
    // GetShared. Callable from any thread, the owner's too.
    bool SetShared(uint32_t number, std::string_view value);
    bool SetShared(std::string_view name, std::string_view value);

    // --- The owner's side of the sharing (the interpreter thread) -------------
    // Whether the owner is asleep, holding no view of any value: true before
    // its thread runs and from the moment it waits until it wakes.
    void SetOwnerIdle(bool idle);
    // Frees the blocks SetShared replaced while the owner was awake; the owner
    // calls it where it holds no view of a value (before each statement).
    void ReleaseRetired()
    {
        if (m_retiredCount.load(std::memory_order_relaxed) != 0)
            FreeRetired();
    }

private:
    // The block SetUserValue writes bytes into; none when it would refuse.
    [[nodiscard]] TMemStatic* UserBlockFor(uint32_t number, std::string_view bytes) const
    {
        static_assert(IVekDynamicVariables::kLastDynamicNumber < TVekVariable::kFirstUserNumber);
        if (number - TVekVariable::kFirstUserNumber >= kSlotCount - TVekVariable::kFirstUserNumber
            || bytes.size() > TVekSharedValues::kLockFreeBytes)
            return nullptr;
        return m_slots[number].load();
    }
    // A slot's block always has memory from the C heap (aligned for any
    // word), at least kVekValueBlockSize bytes and a length word within it:
    // it is made by InitialiseValueBlock and changed only by TVekUserVar and
    // TVekSharedValues, which keep the length within the block and only ever
    // grow it. So the owner reads and writes a slot's value without checking
    // the block.
    [[nodiscard]] static std::span<const uint8_t> ViewSlot(const TMemStatic& block)
    {
        const uint8_t* data = block.GetData();
        uint32_t length = 0;
        std::memcpy(&length, data, kVekValueLengthBytes);
        return {data + kVekValueLengthBytes, length};
    }
    // The owner's lock-free change of a slot's short value (see
    // TVekSharedValues::WriteShort): false, nothing written, for a longer
    // value or a number that does not allow it.
    bool WriteSlot(uint32_t number, TMemStatic& block, std::string_view bytes)
    {
        static_assert(kVekValueLengthBytes + TVekSharedValues::WordBytes(TVekSharedValues::kLockFreeBytes)
            <= kVekValueBlockSize);
        const auto length = static_cast<uint32_t>(bytes.size());
        if (length > TVekSharedValues::kLockFreeBytes || !TVekSharedValues::AllowsLockFree(number))
            return false;
        m_shared.StoreShort(number, block.GetData(), bytes.data(), length);
        return true;
    }

    // Slots are read in sequentially consistent order: the owner's first read
    // of a slot after it wakes (SetOwnerIdle) must see a block SetShared put
    // there before it found the owner asleep.
    [[nodiscard]] TMemStatic* Slot(uint32_t number)
    {
        TMemStatic* block = m_slots[number].load();
        return block != nullptr ? block : CreateSlot(number);
    }
    [[nodiscard]] TMemStatic* CreateSlot(uint32_t number);
    // Whether a slot's block holds exactly bytes, for a short value (longer
    // ones are not compared).
    [[nodiscard]] static bool HoldsShortValue(const TMemStatic& block, std::string_view bytes)
    {
        constexpr size_t kCompared = 8;
        if (bytes.size() > kCompared)
            return false;
        const std::span<const uint8_t> held = ViewSlot(block);
        if (held.size() != bytes.size())
            return false;
        // A byte loop: a result is mostly a byte or none, which a call to
        // memcmp would cost several times over.
        for (size_t i = 0; i < bytes.size(); ++i) {
            if (held[i] != static_cast<uint8_t>(bytes[i]))
                return false;
        }
        return true;
    }
    void SetValueLocked(uint32_t number, std::string_view bytes);
    void SetPlainValueLocked(uint32_t number, TMemStatic& block, std::string_view bytes);
    // 1..m_dynamicCount (number 0 wraps past every count); the first test
    // settles a constant number at compile time.
    [[nodiscard]] bool MayBeDynamic(uint32_t number) const
    {
        return number <= IVekDynamicVariables::kLastDynamicNumber && number - 1 < m_dynamicCount;
    }
    [[nodiscard]] bool IsShareable(uint32_t number) const { return number < kSlotCount && !MayBeDynamic(number); }
    [[nodiscard]] std::unique_ptr<TVekVariable> GetFieldVariable(std::string_view name);
    void FreeRetired();

    // The lock (changes of values, creating, replacing and clearing blocks)
    // and the versions of lock-free changes.
    TVekSharedValues m_shared;
    std::array<std::atomic<TMemStatic*>, kSlotCount> m_slots {}; // owned blocks or null
    std::vector<TMemStatic*> m_retired;         // owned; guarded by the lock
    std::atomic<uint32_t> m_retiredCount {0};   // m_retired's size, read without the lock
    std::atomic<bool> m_ownerIdle {true};
    CVekProcedureContext* m_currentContext = nullptr;
    IVekDynamicVariables* m_dynamic = nullptr;
    uint32_t m_dynamicCount = 0; // the numbers m_dynamic may claim: 1..count
    TLogicalFiles* m_logicalFiles = nullptr;
};
