// The link devices over the terminal's ADC service ("adcsvcapi.dll"): the
// base TOrvane holds the service session; TOrvaneRaw (device type 14,
// "ADCRaw") carries the host protocols over the service's raw channel to
// the host side of a cradle or scanner base; TOrvaneScan (type 15,
// "ADCScan") is write-only and turns "symbology|label" texts into labels and
// keys injected through the service (comms/AdcLabelText.h).
//
// Activate first asks the agent, when the interpreter has its agent link, to
// give the service up (Listen on "ADC"; the answer changes nothing), since
// the agent's own ADC device holds the same channel. The service is loaded
// at every Activate and each function is bound by name when it is first used; a missing function answers -5. Service
// results map to failures: -12 and -4 unreachable (kind 2), -10 a lost link
// (kind 1), the rest kind 6; a device whose service reports no connection
// (neither a cradle nor a Bluetooth scanner base that is up) fails its
// writes as "ADC device not open" (kind 5).
//
// The raw channel is set up for raw data when the device is activated (the
// host attributes "RAW": 0, the baud code, 5, 10; attribute 383 = 18, its
// former value kept) and again whenever the service answers -10; a write or
// read that gets -10 is tried once more. Deactivate gives attribute 383 its
// former value back. The receive loops wait for the host side's bytes on
// the service's channel itself (a read of up to 100 ms of real time), not
// on the clock: a host that answers a moment late is still heard while the
// clock stands (the manual clock of tests).
//
// Owned by the communication thread like every link device.
#pragma once

#include "comms/IVekAuxDeviceList.h"
#include "comms/TDevice.h"

#include "platform/Library.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

class TOrvane : public TDevice {
public:
    ~TOrvane() override;

    bool Activate() override;
    bool Deactivate() override;
    uint32_t Read(uint8_t*, uint32_t, uint32_t& count) override { return count = 0; }
    void PurgeFromHost() override { PurgeInput(); }
    void PurgeFromPeer() override { PurgeInput(); }
    [[nodiscard]] uint32_t GetReadChunk() const override { return 1; }
    [[nodiscard]] uint32_t MapError(uint32_t systemError) const override;
    virtual void PurgeInput() {}

    // Open (the base's flags) and the service reaches a host side now: a
    // cradle (status 0, 1) or a Bluetooth scanner base that is up (2 to 5).
    // Asked each time, so a cradle that goes away shows at once.
    [[nodiscard]] bool IsOpen() override;

protected:
    // agentCtrl: the interpreter's agent link as the communication thread
    // reaches it (empty, or answering null: none).
    explicit TOrvane(AgentCtrlAccessor agentCtrl)
        : m_agentCtrl(std::move(agentCtrl))
    {
    }
    // The service function of that name, or null.
    template <typename F>
    [[nodiscard]] F Bind(const char* name) const
    {
        auto found = m_service.GetFunction(name);
        return found ? reinterpret_cast<F>(found.Value()) : nullptr;
    }
    [[nodiscard]] uint32_t GetHandle() const { return m_handle; }
    [[nodiscard]] const Platform::Library& GetService() const { return m_service; }
    // Throws "ADC device not open" unless connected.
    void RequireConnection(int32_t line);
    [[noreturn]] void ThrowResult(int32_t result, int32_t line) const;

private:
    AgentCtrlAccessor m_agentCtrl;
    Platform::Library m_service;
    uint32_t m_handle = 0; // 0 while not active
};

class TOrvaneRaw final : public TOrvane {
public:
    explicit TOrvaneRaw(AgentCtrlAccessor agentCtrl = {})
        : TOrvane(std::move(agentCtrl))
    {
    }
    ~TOrvaneRaw() override;

    bool Activate() override;
    bool Deactivate() override;
    void Write(const uint8_t* data, uint32_t length) override;
    uint32_t Read(uint8_t* buffer, uint32_t capacity, uint32_t& count) override;
    void PurgeInput() override;
    // Waits on the service's channel for the host side's bytes.
    void WaitForInput(Channel channel, uint32_t timeoutMs) override;
    // Index 1: the baud rate (600 ... 115200) of the channel's next set-up.
    void SetParam(uint32_t index, std::string_view text) override;
    [[nodiscard]] std::wstring GetTypeName() const override { return L"ADCRaw"; }

    [[nodiscard]] uint8_t GetBaudCode() const { return m_baudCode; }
    // The service's code of a baud rate; none for a rate it has no code for.
    [[nodiscard]] static std::optional<uint8_t> BaudCodeOf(std::string_view baud);

private:
    // True when the last call of the set-up succeeded.
    bool ConfigureChannel();
    // One read into the buffer: the service's result.
    int32_t ReadRecord(int32_t timeoutMs);
    // The buffer emptied and read again, the channel set up again and read
    // once more on -10: the service's result.
    int32_t Refill(int32_t timeoutMs);

    uint8_t m_savedMode = 18; // attribute 383 as found
    uint8_t m_baudCode = 10;
    std::array<uint8_t, 256> m_buffer {};
    uint32_t m_fill = 0;
    uint32_t m_position = 0;
};

class TOrvaneScan final : public TOrvane {
public:
    explicit TOrvaneScan(AgentCtrlAccessor agentCtrl = {})
        : TOrvane(std::move(agentCtrl))
    {
    }

    // Sends the labels and keys of "symbology|label"; nothing without "|".
    void Write(const uint8_t* data, uint32_t length) override;
    [[nodiscard]] std::wstring GetTypeName() const override { return L"ADCScan"; }
};
