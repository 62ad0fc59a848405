// The runtime's link device: the one interface through which the
// communication thread and the host command handlers move bytes, whatever
// carries them (TCP and UDP sockets, serial lines, infrared, the scan
// service).
//
// A device is opened on an address text (a host and port, a port name) with
// an optional option text, and has two exchanges: the host channel (the
// terminal sends a request to its configured host and reads the answer) and
// the peer channel (a peer sends to the terminal and the terminal answers
// that peer). A device with a single line maps both onto it.
//
// States: the open flag (Open / Close) and the active flag (Activate /
// Deactivate) are independent; the link counts as up only when both are set.
// Open on the texts the device is already open on keeps it and answers 0, so
// the communication thread may call Open before every exchange.
//
// Failures are thrown as TXCeptNetwork with the kind MapError gives for the
// system's error number: 0 busy, 1 connection closed, 2 unreachable, 6
// other. A read that finds nothing answers 0, never an error.
//
// Interrupt ends the device's use for good: whatever call waits in it
// returns, reads find nothing from then on, waits return at once, and the
// failures of writes and opens are thrown as a lost link (kind 1). It is how
// the owner of a thread that uses the device stops that thread before the
// device goes.
//
// Threads: used by one thread at a time (the communication thread, or the
// interpreter thread while the communication thread is idle); Interrupt
// from any thread, also while that thread is inside the device. Destroyed
// by its owner; the subclass destructor closes and deactivates.
#pragma once

#include "platform/Event.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

class TDevice {
public:
    // Texts are kept to 63 characters (a field of 64 with its terminator).
    static constexpr size_t kTextLength = 63;

    virtual ~TDevice() = default;
    TDevice(const TDevice&) = delete;
    TDevice& operator=(const TDevice&) = delete;

    // Sends a whole block on the main channel; every byte goes or it throws.
    // The base only signals system activity.
    virtual void Write(const uint8_t* data, uint32_t length);
    // Reads what is there, at most capacity bytes; count receives (and the
    // call answers) the number read, 0 when nothing is pending.
    virtual uint32_t Read(uint8_t* buffer, uint32_t capacity, uint32_t& count);
    // Open, and on name (and option, when given) without regard to case.
    [[nodiscard]] virtual bool IsSame(std::wstring_view name, const std::wstring_view* option);
    // Answer the previous state.
    virtual bool Activate();
    virtual bool Deactivate();
    // 1 when opened, 0 when already open on these texts.
    virtual int32_t Open(std::wstring_view address, const std::wstring_view* option);
    virtual void Close();
    virtual void SendToHost(const uint8_t* data, uint32_t length) { Write(data, length); }
    virtual void ReplyToPeer(const uint8_t* data, uint32_t length) { Write(data, length); }
    virtual uint32_t ReceiveFromPeer(uint8_t* buffer, uint32_t capacity, uint32_t& count)
    {
        return Read(buffer, capacity, count);
    }
    virtual uint32_t ReceiveFromHost(uint8_t* buffer, uint32_t capacity, uint32_t& count)
    {
        return Read(buffer, capacity, count);
    }
    virtual void PurgeFromHost() = 0;
    virtual void PurgeFromPeer() = 0;
    // Bytes to ask for in one read: 1 for a stream (a frame is read up to its
    // last byte and no further), a whole datagram otherwise.
    [[nodiscard]] virtual uint32_t GetReadChunk() const = 0;
    [[nodiscard]] virtual std::wstring GetTypeName() const = 0;
    // Whether the link is open: the base's open flag (any thread: a device
    // may open and close itself on a thread of its own). A device that can
    // ask its line whether the far side is still there (a carrier, a
    // service's connection) asks it here, and may set itself up again.
    [[nodiscard]] virtual bool IsOpen() { return m_open.load(); }
    [[nodiscard]] bool IsOpenFlag() const { return m_open.load(); }
    [[nodiscard]] bool IsActive() const { return m_active.load(); }
    // Parameter index (from 1) from a text; the base ignores it.
    virtual void SetParam(uint32_t index, std::string_view text);
    // The exception kind for a system error number.
    [[nodiscard]] virtual uint32_t MapError(uint32_t systemError) const = 0;
    [[nodiscard]] uint32_t GetClassCode() const { return 2; }

    // The two exchanges of a device.
    enum class Channel { Host, Peer };
    // Waits up to timeoutMs (on the one clock) until a read of channel may
    // bring something; the receive loops call it after an empty read instead
    // of spinning. The base waits a short while, which Interrupt ends (on the
    // manual clock nothing else would, once nobody moves the clock).
    virtual void WaitForInput(Channel channel, uint32_t timeoutMs);

    // Wakes every call that waits in the device and makes every later one
    // end at once (see above). Any thread. The base only marks the device.
    virtual void Interrupt();
    [[nodiscard]] bool IsInterrupted() const { return m_interrupted.load(); }

    // Splits text at ";" and hands each non-empty piece to SetParam with its
    // number from 1 (empty pieces keep their number).
    void ApplyParams(std::string_view text);

    [[nodiscard]] const std::wstring& GetName() const { return m_name; }
    [[nodiscard]] const std::wstring& GetOptionText() const { return m_option; }
    [[nodiscard]] const std::wstring& GetPeerAddress() const { return m_peerAddress; }
    void SetPeerAddress(std::wstring_view address);

    // Tells the terminal's power manager that the terminal is in use and
    // records the time as the runtime's last activity. Any thread.
    static void SignalSystemActivity();
    // The tick count of the last device write (0 before any).
    [[nodiscard]] static uint32_t GetLastActivityTick();

protected:
    TDevice() = default;
    // Throws TXCeptNetwork with MapError's kind for systemError (kind 1 once
    // interrupted: the failure is the interrupt's).
    [[noreturn]] void ThrowSystemError(uint32_t systemError, int32_t line) const;

private:
    std::atomic<bool> m_interrupted { false };
    Platform::Event m_interruptedEvent { Platform::ResetMode::Manual, false }; // set with m_interrupted
    std::atomic<bool> m_open { false };
    std::atomic<bool> m_active { false };
    std::wstring m_name;
    std::wstring m_option;
    std::wstring m_peerAddress;
};
