// The statement of a program line: an inline buffer of 1024 bytes that the
// line reader fills anew for every line fetched. There is one for the whole
// runtime, owned by the source cache; it is never copied nor freed by the
// execute loop (IsTransient is false), so fetching a line allocates nothing.
// A line found compiled when fetched is not copied at all: its text is then
// its template's (the same bytes, terminated).
//
// Interpreter thread only.
#pragma once

#include "interpreter/TVekInstruction.h"

#include <cstdint>

class TVekStaticInstruction final : public TVekInstruction {
public:
    static constexpr uint32_t kCapacity = 1024;

    TVekStaticInstruction() : TVekInstruction(kCapacity) { m_text[0] = 0; }

    [[nodiscard]] bool IsTransient() const override { return false; }
    [[nodiscard]] const char* GetText() const override
    {
        return GetCompiled() != nullptr ? GetCompiled()->Text.data() : m_text;
    }
    // The buffer the line reader writes into (kCapacity bytes). Whoever
    // writes it makes a text of unknown origin until it says otherwise.
    [[nodiscard]] char* GetBuffer()
    {
        SetOrigin(0, 0);
        return m_text;
    }

private:
    char m_text[kCapacity];
};
