// A Bluetooth serial port that a script opens as an auxiliary device (PCD
// type "BTVCOMM", settings "remote address;PIN"), through the Bluetooth
// stack's customer library ("CustomerDLL.dll", platform/terminal/
// BluetoothStackApi.h). The address is 12 hex digits, or 17 characters
// whose ".", ":" and "-" are dropped; a usable address makes the device
// valid. The PIN (up to 16 characters) replaces the default "8253".
//
// Open first hands the terminal's scan service to Bluetooth (the shell's
// switch, shell/PlatformFunctions.h: a change is given 10 s on the one clock
// to settle); a service that cannot be switched fails the open. Then it
// loads the stack (every call it uses must be there), switches off the
// encryption of outgoing connections, initialises it with the PIN, finds the
// remote device's serial services, ends every other connection and connects
// to a service (each in turn, from a random one): the connection reports its
// port through its callback, which sets the named event "VekBTExpPair"; the
// port is then opened as a serial line. A link that drops (the callback
// reports it gone) is made again before the next read or write; when that
// fails, the read or write fails. Close ends the connection and the stack.
//
// Pairing (the scan service's switch and the stack's set-up) is shown on the
// terminal's indicator, the hardware abstraction library's LED 0: an
// indicator thread toggles it every 200 ms on the one clock while pairing
// runs and switches it off when pairing ends. A watchdog bounds the stack's
// set-up: when loading, initialising and the PIN take more than 30 s on the
// one clock, it closes the stack (BTPCloseAPI), which makes a stack that
// hangs in its initialisation give up, and the open fails.
//
// Owned by the auxiliary-device list; interpreter thread. The stack's
// callback comes on a thread of the stack's: it only records the state. The
// watchdog runs on the clock's timer thread and only closes the stack; the
// set-up waits for it to be cancelled before it touches the stack again.
#pragma once

#include "comms/CVekAuxSerial.h"

#include "platform/Library.h"
#include "platform/NamedObjects.h"
#include "platform/terminal/BluetoothStackApi.h"

#include <array>
#include <atomic>
#include <memory>
#include <string>

class CVEKAuxBTExplorer : public CVekAuxSerial {
public:
    static constexpr char kPairedEventName[] = "VekBTExpPair";
    static constexpr wchar_t kDefaultPin[] = L"8253";
    // The stack's set-up is given up after this long on the one clock.
    static constexpr uint32_t kSetUpLimitMs = 30000;
    // The indicator's half period while pairing runs, and its LED.
    static constexpr uint32_t kIndicatorMs = 200;
    static constexpr int kIndicatorLed = 0;

    CVEKAuxBTExplorer(std::wstring_view name, std::wstring_view settings);
    ~CVEKAuxBTExplorer() override;

    bool Open() override;
    bool Close() override;
    bool Write(std::span<const uint8_t> data) override;
    int32_t Read(std::span<uint8_t> buffer, int32_t timeoutMs) override;
    void ReleaseFor(CVekAuxDevice& other) override;
    [[nodiscard]] bool SharesScanHardware() const override { return true; }

    // The 12 hex digits of an address text; empty when it is none.
    [[nodiscard]] static std::string AddressDigits(std::wstring_view text);
    [[nodiscard]] bool IsConnected() const { return m_connected; }

protected:
    [[nodiscard]] bool IsLinkLost() const override { return m_dropped.load(); }

private:
    struct Stack;
    static void OnConnection(void* context, BtpHandle connection, int32_t connected, uint32_t portNumber);

    bool LoadStack();
    // Loads and initialises the stack with the PIN under the watchdog; true
    // when it is ready (m_connected).
    bool SetUpStack();
    void CloseStack();
    bool MakeConnection();
    void TearDown();
    // Makes a dropped link again; false when it cannot be made.
    bool EnsureLink();

    std::array<uint8_t, 6> m_address {}; // the stack's order: first pair last
    std::string m_pin = "8253";
    std::unique_ptr<Platform::NamedEvent> m_paired;
    std::unique_ptr<Stack> m_stack;
    bool m_connected = false; // the stack is initialised (and ours to close)
    BtpHandle m_connection = 0;
    std::atomic<uint32_t> m_portNumber { 0 };
    std::atomic<bool> m_dropped { false };
};
