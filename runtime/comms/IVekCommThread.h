// What the interpreter holds of the runtime's communication worker: its
// settings (terminal and sub-network identifiers, host address), the results
// of the last host exchange that the communication completion step reads,
// and its start, link close and stop.
//
// The worker itself is TCommThread (this folder). The interpreter reaches it
// only through this face, because the worker in turn builds on the
// interpreter (statements, token lists, programs from text): the application
// object hands the interpreter a maker of the worker (CommThreadMaker).
//
// Threads: the interpreter thread starts exchanges and reads the results
// after the completion event; the worker writes the results before it sets
// the completion event, so no lock guards them. Owned by the interpreter.
#pragma once

#include "platform/Event.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class TLogicalFiles;

// The interpreter's completion record: set by the worker when an exchange has
// ended, status first.
struct TCommCompletion {
    Platform::Event Event{Platform::ResetMode::Auto};
    std::atomic<int32_t> Status{0};
};

// What an exchange leaves for the completion step.
struct TCommExchangeResults {
    uint32_t StartTick = 0; // tick count at the start; replaced by the duration in ms
    uint32_t Counters[4] = {}; // frames acknowledged, "NK" answers, "BS" answers, retries
    char ResultCode[2] = {'0', '0'};
    std::string ResultText;
    std::string Received; // received data bytes
    int8_t ModemResult = 0;
    uint32_t BlockVariable = 0; // number of the variable that receives whole data blocks
    int32_t LinkType = -1; // type word of the link object; -1 without a link
    std::string LastLinkText; // last single-byte text received on a link of type 4
};

class IVekCommThread {
public:
    static constexpr uint32_t kHostAddressLength = 64; // wide characters

    virtual ~IVekCommThread() = default;

    // Lets the worker's thread run; false when it cannot be resumed.
    virtual bool Start() = 0;
    // Asks the worker's loop to end; the command under way ends at once, as
    // aborted. Any thread.
    virtual void PostQuit() = 0;
    // Mode 0 closes the link device; mode 1 also deletes it and the dial-up
    // connection. Both delete the protocol.
    virtual void CloseLink(int32_t mode) = 0;

    // Settings, 0-254.
    [[nodiscard]] virtual uint32_t GetTerminalID() const = 0;
    virtual void SetTerminalID(uint32_t value) = 0;
    [[nodiscard]] virtual uint32_t GetSubNetID() const = 0;
    virtual void SetSubNetID(uint32_t value) = 0;
    [[nodiscard]] virtual std::wstring GetHostAddress() const = 0;
    // Cut to 63 characters.
    virtual void SetHostAddress(std::wstring_view address) = 0;

    [[nodiscard]] virtual TCommExchangeResults& GetExchangeResults() = 0;

    // Whether a command (an exchange) runs now. Any thread.
    [[nodiscard]] virtual bool IsBusy() const { return false; }
    // Ends the command under way as aborted (a hot key during an exchange).
    // Any thread.
    virtual void RequestAbort() {}

    // The terminal's hardware shared with other users: a Bluetooth link
    // device is closed (the main window); an infrared link is given up for
    // the scanner (a field that takes scans is built) and an IrCOMM link is
    // made again (on external power). The user-interface thread.
    virtual void CloseBluetoothLink() {}
    virtual void ReleaseIrDALink() {}
    virtual void ReopenIrCOMMLink() {}
};

// Makes the worker, suspended, with the interpreter's logical-file table,
// its completion record and the call that wakes the interpreter with reason
// "exchange done".
using CommThreadMaker = std::function<std::unique_ptr<IVekCommThread>(
    TLogicalFiles& files, TCommCompletion& completion, std::function<void()> wakeInterpreter)>;
