// A value block of a procedure's local variable: a TMemStatic laid out as a
// variable's storage (see TVekUserVar.h) that knows the variable number it
// belongs to. Owned by its CVekProcedureContext.
#pragma once

#include "foundation/TMemStatic.h"

#include <cstdint>

class TIndexedMemStatic : public TMemStatic {
public:
    // A fresh value block (length 0) for variable number; TXCeptMemory code 0
    // when the heap refuses.
    explicit TIndexedMemStatic(uint32_t number);

    [[nodiscard]] uint32_t GetIndex() const { return m_index; }

private:
    uint32_t m_index; // the variable number
};
