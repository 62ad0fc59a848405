// The ADC device (type "COM..."): host frames over the raw channel of the
// terminal's scanning service ("ADCSVCAPI.dll"), the link of a cradle.
//
// Open takes a session on channel 4, makes sure the Bluetooth scanner mode
// (attribute 676) is off, sets the channel up for raw data (the host
// attributes "RAW" with the device's baud code, attribute 383 = 18, whose
// old value Close gives back) and submits the first raw read with the read
// event. Receive hands on the bytes the service queued, stopping at the
// fourth byte after an ETX so that one frame's end is not mixed with the
// next frame's start; service events (the channel's set-up lost, the
// Bluetooth scanner coming and going, the connection status changed) are
// handled on the way. Send writes one block per call.
//
// The device is ready to carry bytes while the connection status is 0 or 1
// (cradle, cable) or a Bluetooth scanner is connected (status 0). A device
// that is not ready waits for the service's next event (or Close) in
// Receive and answers 0, so the status it holds follows the service.
//
// Settings text: the baud rate up to the first ";" (600 ... 115200; any
// other text keeps 115200).
//
// Threads: the agent's listener receives, connection threads send, Close
// may come from any thread and wakes a waiting Receive. A session that the
// service refuses leaves the device closed (Open false); no messages.
#pragma once

#include "links/TDevice.h"

#include "platform/Event.h"
#include "platform/Library.h"

#include "platform/terminal/AdcApi.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace VekAgent {

class TOrvane : public TDevice {
public:
    static constexpr uint8_t kDefaultBaudCode = 10; // 115200
    static constexpr size_t kBufferSize = 276;       // head of 16 bytes, 256 data bytes

    TOrvane(std::wstring_view name, std::wstring_view settings);
    ~TOrvane() override;

    // The baud code of a settings text (the table of the service).
    [[nodiscard]] static uint8_t ParseBaudCode(std::wstring_view settings);
    // The rate of a baud code; 0 for an unknown code.
    [[nodiscard]] static int32_t BaudOfCode(uint8_t code);

    [[nodiscard]] std::unique_ptr<TTarget> CreateTarget(const wchar_t*, const wchar_t*) override { return nullptr; }
    [[nodiscard]] bool IsSame(const TDevice& other) const override;
    bool Open(const wchar_t* settings) override;
    bool Close() override;
    [[nodiscard]] bool IsOpen() const override { return m_handle.load() != 0; }
    int32_t Receive(uint8_t* buffer, size_t size, TTarget* target) override;
    int32_t Send(TTarget* target, const uint8_t* data, size_t length) override;
    [[nodiscard]] int32_t GetLineStatus() override { return 0; }
    [[nodiscard]] bool Conflicts(const TDevice&, const wchar_t*) const override { return IsOpen(); }

    [[nodiscard]] uint8_t GetBaudCode() const { return m_baudCode; }
    // The service's connection status as last heard (5 before Open): 0 or 1
    // carry bytes, 2 is the cable (whose network the cable device waits for).
    [[nodiscard]] uint32_t GetConnectionStatus() const { return m_connectionStatus.load(); }

private:
    struct Service; // the bound entry points

    // Step 4 of Open: the raw set-up, written again when the service lost it.
    bool CheckRawSetup(AdcHandle handle);
    [[nodiscard]] bool ReadByteAttribute(AdcHandle handle, uint32_t id, uint8_t& value) const;
    // Waits for the Bluetooth scanner where the cradle needs it; true when
    // bytes can move.
    bool IsReady();
    // Handles one service event; false when the service failed.
    bool HandleEvent(AdcHandle handle);
    // Waits for the read event, the notification event or Close: 0, 1 or 2;
    // -1 on failure.
    int WaitForEvents(bool withRead) const;
    // Takes queued raw bytes into the receive buffer; 1 when none waited.
    int32_t Refill(AdcHandle handle);

    uint8_t m_baudCode = kDefaultBaudCode;
    std::unique_ptr<Service> m_service;
    std::atomic<AdcHandle> m_handle { 0 };
    std::mutex m_openLock; // Open and Close
    // eventfds: raw bytes queued, service events, Close; made once, closed
    // by the destructor, so a waiting Receive never sees one go.
    int m_readFd = -1;
    int m_notifyFd = -1;
    int m_stopFd = -1;
    std::vector<uint8_t> m_buffer; // head of 16 bytes, then the data
    size_t m_position = 0;         // read position in the data
    std::atomic<uint8_t> m_savedMode { 5 }; // attribute 383 before Open
    std::atomic<uint32_t> m_connectionStatus { 5 };
    std::atomic<uint32_t> m_bluetoothStatus { 2 };
    std::atomic<uint32_t> m_attribute545 { 0 };
    Platform::Event m_bluetoothEvent { Platform::ResetMode::Manual, false }; // set while Bluetooth status is 0
};

} // namespace VekAgent
