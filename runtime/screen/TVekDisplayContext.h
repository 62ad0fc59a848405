// The display context: eight words that the interpreter creates zeroed and
// hands to every display instruction. The screen objects give the words
// their meaning:
//   0  the current screen (a TVekScreen, made by the first display
//      instruction, released at shutdown);
//   1  the form number the start-of-form instruction set (0: none), which
//      the screen-number variable shows;
//   6  the blocking screen object that waits for input (none: 0), which the
//      interpreter cancels when it stops or a wait ends. Set through
//      SetWaitingObject, which also keeps a flag that any thread may read.
// The other words are not used.
//
// Owned by the interpreter; used on the interpreter thread and, for display
// instructions run there, on the user-interface thread (which runs while the
// interpreter thread waits in its send).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

struct TVekDisplayContext {
    static constexpr uint32_t kCurrentScreen = 0;
    static constexpr uint32_t kFormNumber = 1;
    static constexpr uint32_t kWaitingObject = 6;

    std::array<uintptr_t, 8> Words{};
    // Whether word 6 names an object: the interpreter thread asks it at the
    // end of every wait without a send to the user-interface thread.
    std::atomic<bool> InputWaits{false};

    [[nodiscard]] uintptr_t GetCurrentScreen() const { return Words[kCurrentScreen]; }
    [[nodiscard]] uintptr_t GetFormNumber() const { return Words[kFormNumber]; }
    [[nodiscard]] uintptr_t GetWaitingObject() const { return Words[kWaitingObject]; }
    [[nodiscard]] bool HasWaitingObject() const { return InputWaits.load(std::memory_order_acquire); }
    void SetWaitingObject(uintptr_t object)
    {
        Words[kWaitingObject] = object;
        InputWaits.store(object != 0, std::memory_order_release);
    }
};
