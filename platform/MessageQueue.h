// Per-thread message queues and window-target handles: the core the window
// system builds on.
//
// Every thread has at most one queue, made on demand (for a Platform::Thread:
// at its creation) and ended when the thread ends. A message is {target,
// number, word parameter, long parameter}; numbers are the callers' own (the
// quit message 18 alone means something here).
//
// Window handles: RegisterWindow hands out a handle owned by the calling
// thread with a handler; PostMessage queues to the owner's queue, the owner
// takes it with GetMessage/PeekMessage and passes it to DispatchMessage, which
// calls the handler on the owner thread. Handles are never reused within a
// process; a message for a handle that has gone is dropped.
//
// Order: messages sent by other threads are handled first; then a thread
// takes its posted messages, then input (keys, characters, stylus), then one
// paint message for the first window marked as needing paint, then one timer
// message for the timer that has been due longest. While a thread waits in
// SendMessage it keeps handling messages sent to it, so two threads that send
// to each other do not deadlock.
//
// Paint and timer messages are never queued: they are made when taken, so a
// window has at most one pending paint and one pending timer message per
// timer id, however often it is invalidated or however long a timer was
// overdue. A paint message is taken again and again until the window's paint
// mark is cleared (the window system clears it when the window has painted).
//
// Every call may be made from any thread unless it says otherwise.
#pragma once

#include "platform/Result.h"
#include "platform/Wait.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace Platform {

enum class WindowHandle : uintptr_t { None = 0 };

// Ends a GetMessage loop (GetMessage returns false when it takes it).
constexpr uint32_t kQuitMessage = 18;
// Made for a window marked with SetWindowPaintPending.
constexpr uint32_t kPaintMessage = 0x000F;
// Made for a due timer: WParam is the timer id, LParam 0.
constexpr uint32_t kTimerMessage = 0x0113;

// Numbers handed out by RegisterWindowMessage.
constexpr uint32_t kFirstRegisteredMessage = 0xC000;
constexpr uint32_t kLastRegisteredMessage = 0xFFFF;

// A queue holds at most this many posted messages; further posts fail, as on
// the terminal, rather than grow memory without end (the quit message alone
// is still taken, so a flooded thread can be stopped).
constexpr size_t kMaxPostedMessages = 10000;

struct Message {
    WindowHandle Target = WindowHandle::None; // None for thread messages
    uint32_t Number = 0;
    uintptr_t WParam = 0;
    intptr_t LParam = 0;
};

// What a window handle dispatches to. Runs on the owner thread only.
class MessageHandler {
public:
    virtual ~MessageHandler() = default;
    virtual intptr_t HandleMessage(const Message& message) = 0;
};

// A new handle owned by the calling thread. The handler must outlive the
// registration; unregister before destroying it.
[[nodiscard]] WindowHandle RegisterWindow(MessageHandler& handler);
// Owner thread only (false elsewhere or for an unknown handle): afterwards
// posts to it fail and queued messages for it are dropped.
bool UnregisterWindow(WindowHandle window);
// The owner's thread id; 0 for an unknown or unregistered handle.
[[nodiscard]] uint32_t GetWindowThreadId(WindowHandle window);

// The number of a message known by name to every thread of the process: the
// same name (compared without regard to ASCII case) always gives the same
// number, from kFirstRegisteredMessage up; 0 for an empty name or when every
// number is taken.
[[nodiscard]] uint32_t RegisterWindowMessage(std::string_view name);

// False for None, an unknown or unregistered handle, or a full queue.
bool PostMessage(WindowHandle window, uint32_t number, uintptr_t wParam, intptr_t lParam);
// False when no thread of that id has a queue, or the queue is full.
bool PostThreadMessage(uint32_t threadId, uint32_t number, uintptr_t wParam, intptr_t lParam);
// Posts the quit message to the calling thread (exit code in WParam).
void PostQuitMessage(uint32_t exitCode);
// Queues an input message (key, character, stylus) for the window's owner;
// taken after its posted messages. False as PostMessage.
bool PostInputMessage(WindowHandle window, uint32_t number, uintptr_t wParam, intptr_t lParam);

// Marks or clears a window as needing paint; while marked, its owner takes
// kPaintMessage for it once nothing else waits. False for an unknown handle.
bool SetWindowPaintPending(WindowHandle window, bool pending);

// Timers: the window's owner takes kTimerMessage (WParam = id) once the
// timer is due on the one clock, whichever thread armed it; taking it
// re-arms the timer for the next period. Setting an existing id replaces its
// period and restarts it. A period of 0 counts as 1 ms. Ends with KillTimer
// or with the window. False for an unknown handle or (KillTimer) id.
bool SetTimer(WindowHandle window, uintptr_t id, uint32_t periodMs);
bool KillTimer(WindowHandle window, uintptr_t id);

// Waits until every thread that owns a window is blocked waiting for
// messages with nothing to take (no sent, posted or input message, no paint
// mark, no due timer). The calling thread's own queue does not count: when
// it owns windows it handles its messages meanwhile and dispatches them.
// Blocks for at most timeoutMs of real time (the manual clock stands still
// while a test waits); false on time-out.
[[nodiscard]] bool WaitForIdle(uint32_t timeoutMs);

// Has the owner thread handle the message and answers its result; blocks
// until then (or until cancelled: Error::OperationAborted). Sent to a window
// of the calling thread, it calls the handler at once. Error::InvalidHandle
// for an unknown handle, or when the window or its thread goes before the
// message was handled.
[[nodiscard]] Result<intptr_t> SendMessage(WindowHandle window, uint32_t number, uintptr_t wParam,
                                           intptr_t lParam, const CancelToken* cancel = nullptr);

// Takes the next posted message, handling sent messages meanwhile. False for
// the quit message (then in message) and when cancelled.
bool GetMessage(Message& message, const CancelToken* cancel = nullptr);

enum class PeekMode { Keep, Remove };
// Handles pending sent messages, then looks at the next posted one without
// blocking. False when there is none.
bool PeekMessage(Message& message, PeekMode mode);

// Waits until a posted message is waiting (Signaled), handling sent messages
// meanwhile; Timeout or Cancelled otherwise.
WaitResult WaitMessage(uint32_t timeoutMs, const CancelToken* cancel = nullptr);

// Calls the handler of the message's target when the calling thread owns it;
// answers 0 otherwise (thread messages and handles that have gone).
intptr_t DispatchMessage(const Message& message);

} // namespace Platform
