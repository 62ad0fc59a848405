// A variable a bound line reads or writes (TVekStatementArgs.h, "Bound
// lines"): a numbered one of the user range in the interpreter's table, or a
// local one ("a0".."z9") of whatever procedure context is current when the
// line runs. A local is found by its number in the context at each run, as a
// procedure's lines run in many contexts one after the other; one the
// context has not made yet is refused (the direct runner makes it).
//
// Used by the binders of the V and B families on the interpreter thread.
#pragma once

#include "interpreter/TVekStatementArgs.h"
#include "interpreter/Tokenize.h"

#include "foundation/TVekUserVar.h"
#include "foundation/TVekVariable.h"
#include "foundation/TVekVariableTable.h"

#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

struct TVekBoundVariable {
    uint16_t Number = 0; // TVekVariableTable::PlainNumber, or LocalNumber when Local
    bool Local = false;

    // A constant naming a numbered variable of the user range or a local one
    // (a destination); false for any other token.
    [[nodiscard]] static bool FromName(const TVekBindToken& name, TVekBoundVariable& variable)
    {
        if (name.Shape != TVekBindToken::Form::Constant)
            return false;
        uint32_t number = 0;
        if (TVekVariableTable::PlainNumber(name.Text, number) && number >= TVekVariable::kFirstUserNumber) {
            variable = {static_cast<uint16_t>(number), false};
            return true;
        }
        if (TVekVariableTable::LocalNumber(name.Text, number)) {
            variable = {static_cast<uint16_t>(number), true};
            return true;
        }
        return false;
    }
    // The variable a reference token reads.
    [[nodiscard]] static TVekBoundVariable FromReference(const TVekBindToken& token)
    {
        return {token.Number, token.Local};
    }
    [[nodiscard]] static TVekBoundVariable FromReference(const TVekBindPiece& piece)
    {
        return {piece.Number, piece.Local};
    }

    // Its value block: none for a numbered variable never used or of a
    // dynamic class, a local one the current context has not made, or no
    // current context. A runner bound to numbered variables alone says so
    // (kMayBeLocal false) and skips the test.
    template <bool kMayBeLocal = true>
    [[nodiscard]] const TMemStatic* Block(const TVekVariableTable& variables) const
    {
        if (kMayBeLocal && Local)
            return variables.PeekLocalBlock(Number);
        return variables.PeekBlock(Number);
    }
    // Its value as a view of its block; false as Block answers none.
    template <bool kMayBeLocal = true>
    [[nodiscard]] bool Peek(const TVekVariableTable& variables, std::span<const uint8_t>& value) const
    {
        if (!kMayBeLocal || !Local)
            return variables.PeekNumber(Number, value);
        const TMemStatic* block = variables.PeekLocalBlock(Number);
        return block != nullptr && ViewValueBlock(*block, value);
    }
    // Whether Store would write value (nothing changed).
    [[nodiscard]] bool CanStore(const TVekVariableTable& variables, std::string_view value) const
    {
        return Local ? RoomFor(variables, value) != nullptr : variables.CanSetUserValue(Number, value);
    }
    // A local's block when it is made and has room for value in place (what
    // Store writes into); none otherwise.
    [[nodiscard]] TMemStatic* RoomFor(const TVekVariableTable& variables, std::string_view value) const
    {
        TMemStatic* block = variables.PeekLocalBlock(Number);
        if (block == nullptr || block->GetData() == nullptr || block->GetSize() < kVekValueLengthBytes
            || value.size() > block->GetSize() - kVekValueLengthBytes)
            return nullptr;
        return block;
    }
    // Writes value into a local's block that RoomFor answered.
    static void StoreInto(TMemStatic& block, std::string_view value)
    {
        uint8_t* data = block.GetData();
        const auto length = static_cast<uint32_t>(value.size());
        std::memcpy(data, &length, kVekValueLengthBytes);
        // A value moved onto itself is its own bytes at the same place; a
        // short one is copied without a call into the C library.
        if (length <= 16)
            TokenizeDetail::CopyBytes(data + kVekValueLengthBytes, reinterpret_cast<const uint8_t*>(value.data()), length);
        else
            std::memmove(data + kVekValueLengthBytes, value.data(), length);
    }
    // Writes value as its variable object's Set would: true. False, nothing
    // written, when that needs more (a long value, a block not made yet or
    // too short for it).
    bool Store(TVekVariableTable& variables, std::string_view value) const
    {
        if (!Local)
            return variables.SetUserValue(Number, value);
        // A procedure's locals are the interpreter thread's alone: written
        // in place when the block has room.
        TMemStatic* block = RoomFor(variables, value);
        if (block == nullptr)
            return false;
        StoreInto(*block, value);
        return true;
    }
};
