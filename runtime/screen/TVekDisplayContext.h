// The display context: eight words that the interpreter creates zeroed and
// hands to every display instruction. The screen objects give the words
// their meaning; the interpreter itself reads only two of them, through the
// application shell: the current screen (for showing windows that were
// created hidden) and the screen object that waits for input (cancelled when
// the interpreter stops).
//
// Owned by the interpreter; used on the interpreter thread and, for display
// instructions run there, on the user-interface thread.
#pragma once

#include <array>
#include <cstdint>

struct TVekDisplayContext {
    static constexpr uint32_t kCurrentScreen = 1;
    static constexpr uint32_t kWaitingObject = 6;

    std::array<uintptr_t, 8> Words{};

    [[nodiscard]] uintptr_t GetCurrentScreen() const { return Words[kCurrentScreen]; }
    [[nodiscard]] uintptr_t GetWaitingObject() const { return Words[kWaitingObject]; }
};
