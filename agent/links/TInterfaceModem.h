// A dial-up modem on a serial device, driven by AT commands: Connect finds
// the device by name, opens it, initialises the modem and dials; the link is
// up once the dial succeeded and the line shows carrier. Disconnect (also the
// idle timer's, after 120 s without activity by default) drops the line and
// hangs up.
//
// Settings text: "dial number;connect timeout ms;idle timeout s" (an empty
// or missing field keeps its default, a field that is not all digits gives
// 0).
//
// States: idle (command mode) -> connecting (inside Connect) -> connected
// (data mode) -> idle again by Disconnect, the idle timer, IsConnected seeing
// the carrier gone, or destruction. The device is held (shared) from the
// first Connect, opened by Connect and closed by Disconnect; the interface
// never owns it.
//
// Threads: Connect comes from the core's connect, Disconnect also from the
// idle timer's thread and from connections that go away; one lock orders
// them (a Disconnect waits for a dial in progress). An AT exchange waits on
// the platform's clock.
#pragma once

#include "links/TDevice.h"
#include "links/TInterfaceDirect.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace VekAgent {

class TInterfaceModem : public TInterfaceDirect {
public:
    // The agent's device of that name, or null.
    using TFindDevice = std::function<std::shared_ptr<TDevice>(std::wstring_view name)>;

    static constexpr uint32_t kDefaultConnectTimeoutMs = 60000;
    static constexpr uint32_t kDefaultIdleSeconds = 120;
    static constexpr size_t kDialNumberChars = 39;

    // Last results of the AT exchanges.
    enum TResult : uint32_t {
        kResultOk = 0,
        kResultError = 100,
        kResultShortWrite = 101,
        kResultNoLineStatus = 102,
        kResultNoReply = 103,
        kResultNoCarrier = 104,
        kResultNoAnswer = 106,
        kResultNoDialTone = 107,
        kResultBusy = 108,
    };

    TInterfaceModem(
        std::wstring_view name, std::wstring_view deviceName, TFindDevice findDevice, std::wstring_view settings);
    ~TInterfaceModem() override;

    // Dials when not connected; true once connected (idle timer armed).
    bool Connect() override;
    // False when not connected; a line that lost its carrier is closed and
    // the interface is idle again.
    [[nodiscard]] bool IsConnected() override;
    // Hangs up; false when it was not connected.
    bool Disconnect() override;
    [[nodiscard]] bool CheckLink() override { return true; }
    bool GetLastResult(uint32_t* code) override;

    // "dial number;connect timeout;idle timeout".
    [[nodiscard]] std::wstring Describe() const;
    [[nodiscard]] const std::wstring& GetDialNumber() const { return m_dialNumber; }
    [[nodiscard]] uint32_t GetConnectTimeoutMs() const { return m_connectTimeoutMs; }

    // One AT exchange on the held device: the command goes out (with CR LF
    // when it begins with "AT", after an escape to command mode when the
    // modem is on line), then reply lines are read until one of the reply
    // table matches or timeoutMs passes. True on a success reply. lines gets
    // every complete non-empty line seen (echoes and unknown lines too).
    bool Command(std::string_view command, uint32_t timeoutMs, std::vector<std::string>* lines = nullptr);

    // Whether a modem answers on the held device: "AT" within 2000 ms, up
    // to 30 times with 500 ms after each try without success. Nothing in
    // the agent calls it.
    bool Probe();

private:
    struct TSettings {
        std::wstring DialNumber;
        uint32_t ConnectTimeoutMs = kDefaultConnectTimeoutMs;
        uint32_t IdleSeconds = kDefaultIdleSeconds;
    };
    static TSettings ReadSettings(std::wstring_view text);
    TInterfaceModem(std::wstring_view name, std::wstring_view deviceName, TFindDevice findDevice, TSettings settings);

    bool IsConnectedLocked();
    bool HangUpLocked();
    // "+++" after a pause: command mode when the modem answers.
    bool Escape();

    const TFindDevice m_findDevice;
    const std::wstring m_dialNumber;
    const uint32_t m_connectTimeoutMs;

    std::recursive_mutex m_lock; // Connect, Disconnect, IsConnected and the exchanges
    std::shared_ptr<TDevice> m_device; // held from the first Connect
    bool m_connected = false;
    bool m_commandMode = true;
    uint32_t m_lastResult = kResultOk;
};

} // namespace VekAgent
