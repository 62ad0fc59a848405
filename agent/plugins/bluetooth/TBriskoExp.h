// The Bluetooth device (type "BTVCOMM"): host frames over a virtual COM port
// that the terminal's Bluetooth stack ("CustomerDLL.dll") makes for a
// serial service of one peer, after the scanning service ("ADCSVCAPI.dll")
// has switched the radio to the stack (attribute 676 = 1).
//
// Settings text: the peer's address (12 hexadecimal digits, or 17
// characters that leave 12 once "-", "." and ":" separators are taken out),
// ";", the PIN (at most 16 characters; empty keeps "8253").
//
// States: closed -> open (radio on, stack initialised, PIN set; Open) ->
// connected (port open; the first Send or Receive connects) -> open again
// after the peer goes (the next Send or Receive connects again) -> closed.
// A one-shot guard timer of 30 s watches Open: when it fires before Open is
// done it closes the stack, so a stack that hangs cannot hold Open for
// ever. While Open and a connect run, notification LED 0 blinks. The named
// event "VekBTExpPair" is set while a connection stands; the runtime waits
// on it for the pairing.
//
// Threads: the listener receives, connection threads send; connect, send
// and receive run under the device's lock. The stack's callbacks come on
// its own threads and only set flags and events (they reach the device
// through a registry of live devices, so a late callback for a destroyed
// device does nothing). A failed connect makes Receive wait half a second
// (or until Close) before it answers 0, so an absent peer is not asked
// again at once.
#pragma once

#include "links/TDeviceSerial.h"

#include "platform/Event.h"
#include "platform/Library.h"
#include "platform/NamedObjects.h"
#include "platform/Timer.h"

#include "platform/terminal/AdcApi.h"
#include "platform/terminal/BluetoothStackApi.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace VekAgent {

class TBriskoExp : public TDeviceSerial {
public:
    static constexpr wchar_t kDefaultPin[] = L"8253";
    static constexpr uint32_t kGuardMs = 30000;
    static constexpr size_t kChunk = 512;
    static constexpr uint32_t kWritePauseMs = 10;

    TBriskoExp(std::wstring_view name, std::wstring_view settings);
    ~TBriskoExp() override;

    // The address of a settings text: 12 digits (empty when not valid).
    [[nodiscard]] static std::wstring ParseAddress(std::wstring_view settings);
    // The PIN of a settings text (the default when its field is empty).
    [[nodiscard]] static std::wstring ParsePin(std::wstring_view settings);
    // The name of the stack's port number: "COM7:", "\$device\COM12".
    [[nodiscard]] static std::wstring PortNameOf(uint32_t portNumber);

    bool Open(const wchar_t* settings) override;
    bool Close() override;
    [[nodiscard]] bool IsOpen() const override { return m_open.load(); }
    int32_t Receive(uint8_t* buffer, size_t size, TTarget* target) override;
    int32_t Send(TTarget* target, const uint8_t* data, size_t length) override;
    void OnError(int32_t) override {}
    [[nodiscard]] bool Conflicts(const TDevice&, const wchar_t*) const override { return IsOpen(); }

    [[nodiscard]] const std::wstring& GetAddress() const { return m_addressText; }
    [[nodiscard]] const std::wstring& GetPin() const { return m_pin; }

private:
    struct Stack;
    struct AdcService;

    // The stack's callbacks; context is the device's id.
    static void OnConnection(void* context, BtpHandle connection, int32_t connected, uint32_t portNumber);
    static int32_t OnAuthentication(void* context, const uint8_t* address);

    bool OpenLocked();
    // Closes the port and deletes the connection; the event reset.
    void CleanUp();
    // Finds the peer's serial services and connects to one; true when a
    // port is open.
    bool Connect();
    bool TryService(const BtpServiceRecord& record);
    // Cleans up and connects again when not connected; the connected flag.
    bool EnsureConnected();
    void Blink();
    void CloseStackApi();

    std::wstring m_addressText; // 12 digits; empty: no valid address
    uint8_t m_address[6] = {};  // last pair first
    std::wstring m_pin { kDefaultPin };
    uintptr_t m_id = 0;         // the callbacks' key

    std::unique_ptr<Stack> m_stack;
    std::unique_ptr<AdcService> m_adc;
    AdcHandle m_adcSession = 0;
    std::atomic<bool> m_open { false };
    std::atomic<bool> m_connected { false };
    std::atomic<bool> m_opening { false };
    bool m_initialised = false;         // under m_lock
    std::atomic<bool> m_stackOpen { false }; // initialised and not closed by the guard
    BtpHandle m_connection = 0;         // under m_lock
    std::atomic<uint32_t> m_portNumber { 0 };
    std::unique_ptr<Platform::Timer> m_guard;
    std::atomic<BtpCloseFunction> m_closeApi { nullptr }; // what the guard calls

    std::recursive_mutex m_lock; // connect, send, receive, open, close
    std::unique_ptr<Platform::NamedEvent> m_pairEvent; // "VekBTExpPair", manual reset
    Platform::Event m_blinkEvent { Platform::ResetMode::Manual, false };
    Platform::Event m_stopEvent { Platform::ResetMode::Auto, false };
    Platform::Event m_closeEvent { Platform::ResetMode::Manual, false };
    std::thread m_blinkThread;
};

} // namespace VekAgent
