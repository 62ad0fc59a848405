// Named events and mutexes, shared by every thread and every process of one
// terminal.
//
// A name (case-sensitive, any bytes, 1 to 260 of them) is found by every
// process that uses the same terminal root: the object's state lives in a
// small file of the run folder (GetRunFolder()/named), mapped into each
// process, and a process waits on it without polling. Events and mutexes
// share one name space, as on the terminal: a name taken by the other kind
// answers Error::InvalidHandle.
//
// Lifetime: an object exists while any handle to it is open in any process.
// Each handle holds a shared lock on the object's file, so a process that
// crashes releases its handles with it; the next Create then finds no object
// and starts a fresh one.
//
// Handles may be used from any thread; the creator destroys its handle. Waits
// run on the one clock of the calling process and take a CancelToken.
#pragma once

#include "platform/Event.h"
#include "platform/Result.h"
#include "platform/Wait.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>

namespace Platform {

// The longest name, in bytes (the terminal's MAX_PATH).
constexpr size_t kMaxObjectNameLength = 260;

struct NamedObjectFile; // a handle's mapped object file

class NamedEvent {
public:
    // Creates the event, or opens it when it exists (then mode and initial
    // state are ignored, AlreadyExisted() is true and the thread's last error
    // is 183; otherwise the last error is 0).
    [[nodiscard]] static Result<std::unique_ptr<NamedEvent>> Create(std::string_view name,
                                                                    ResetMode mode,
                                                                    bool initiallySet);
    // Opens an existing event; Error::FileNotFound when none exists.
    [[nodiscard]] static Result<std::unique_ptr<NamedEvent>> Open(std::string_view name);

    ~NamedEvent();
    NamedEvent(const NamedEvent&) = delete;
    NamedEvent& operator=(const NamedEvent&) = delete;

    [[nodiscard]] bool AlreadyExisted() const { return m_alreadyExisted; }
    void Set();
    void Reset();
    // Signaled (consuming an auto-reset signal), Timeout or Cancelled.
    WaitResult Wait(uint32_t timeoutMs, const CancelToken* cancel = nullptr);

private:
    NamedEvent(std::shared_ptr<NamedObjectFile> file, bool alreadyExisted);
    std::shared_ptr<NamedObjectFile> m_file;
    bool m_alreadyExisted;
};

// A re-entrant mutex owned by a thread, as on the terminal: the owner may lock
// it again and unlocks it as often. When the owner thread or its process ends
// while holding it, the next Lock answers Abandoned and owns it.
class NamedMutex {
public:
    // Creates the mutex (owned by the calling thread when initiallyOwned), or
    // opens it when it exists (then initiallyOwned is ignored, AlreadyExisted()
    // is true and the thread's last error is 183).
    [[nodiscard]] static Result<std::unique_ptr<NamedMutex>> Create(std::string_view name,
                                                                    bool initiallyOwned);

    ~NamedMutex();
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    [[nodiscard]] bool AlreadyExisted() const { return m_alreadyExisted; }
    // Signaled (now owned), Abandoned (owned; the last owner died holding it),
    // Timeout or Cancelled.
    WaitResult Lock(uint32_t timeoutMs, const CancelToken* cancel = nullptr);
    // Releases one level of ownership; ignored when the calling thread does
    // not own the mutex.
    void Unlock();

private:
    NamedMutex(std::shared_ptr<NamedObjectFile> file, bool alreadyExisted);
    std::shared_ptr<NamedObjectFile> m_file;
    bool m_alreadyExisted;
    std::atomic<uint32_t> m_heldLevels{0}; // locks taken through this handle and not yet released
};

// True while some handle of any process holds an event or mutex of that
// name. Only looks: unlike Create it neither makes the object nor holds it,
// so a program that tests for another one (the runtime's single-instance
// mutex) can never make that one think it is the second.
[[nodiscard]] bool NamedObjectExists(std::string_view name);

} // namespace Platform
