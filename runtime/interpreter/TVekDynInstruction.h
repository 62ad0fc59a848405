// A statement built at run time ("BSK|+1" of a screen object or of the
// communication completion step, a hot key's command, a line of the RPC text
// server): it keeps its own copy of the text, so the poster may free its
// buffer at once. IsTransient is true: the execute loop frees it right after
// tokenizing it, and the interpreter frees one that it refuses or replaces.
//
// Made by any thread, then owned by the interpreter once it is posted.
#pragma once

#include "interpreter/TVekInstruction.h"

#include <cstdint>
#include <memory>
#include <string_view>

class TVekDynInstruction final : public TVekInstruction {
public:
    // Copies length bytes of text (kMeasureLength: up to its zero byte).
    // TXCeptMemory code 0 when the copy cannot be allocated.
    TVekDynInstruction(const char* text, uint32_t length);
    explicit TVekDynInstruction(std::string_view text);

    [[nodiscard]] bool IsTransient() const override { return true; }
    // TXCeptMemory code 1 when the copy is missing.
    [[nodiscard]] const char* GetText() const override;

private:
    std::unique_ptr<char[]> m_copy; // length + 1 bytes, terminated
};
