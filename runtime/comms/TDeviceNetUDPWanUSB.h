// The UDP link of the terminal's USB network function
// ("NetUDPWanForNetUSB"): a NetUDPWan device on the broadcast address of the
// USB network adapter's subnet, that opens and closes itself as the adapter
// comes and goes.
//
// The adapter is the first one of the adapter table whose name holds
// "RNDIS" and that has an address other than 0.0.0.0; its last such address
// and mask give the adapter address (the subnet's broadcast address, dotted).
// The constructor looks once; a watcher thread looks again every 1000 ms (on
// the one clock, so tests move the manual clock) and, when the adapter came,
// opens the device on the adapter address, and when it went, closes it. Open
// ignores the address it is given: present, it opens on the adapter address
// (with the working port of every NetUDPWan device); absent, it opens nothing
// and answers 0, and an exchange then fails as a link that is not there.
//
// On this machine the desktop at the far end of the simulated link is this
// machine too (platform/UsbLink.h): the device lets another socket bind its
// port, so that a host listens at the subnet's broadcast address while the
// device holds the port on every address, and it may send to a real
// broadcast address (a Linux host that is itself a USB device).
//
// Threads: the communication thread uses the device; the watcher opens and
// closes it meanwhile. One lock of the device orders them: every operation
// runs under it. Before it closes or reopens a device in use, the watcher
// cancels the device's socket, so a receive that waits on it returns (and
// fails: the link went) instead of holding the lock. The destructor stops
// and joins the watcher before the device goes.
#pragma once

#include "comms/TDeviceNetUDPWan.h"

#include "platform/Event.h"
#include "platform/Thread.h"

#include <memory>
#include <mutex>
#include <string>

class TDeviceNetUDPWanUSB : public TDeviceNetUDPWan {
public:
    enum AdapterState : uint32_t {
        kAdapterPresent = 1,
        kAdapterAbsent = 2,
    };
    static constexpr uint32_t kWatchIntervalMs = 1000;
    // The adapter address holds at most this many characters.
    static constexpr size_t kAdapterAddressLength = 16;

    explicit TDeviceNetUDPWanUSB(uint32_t subNetId);
    ~TDeviceNetUDPWanUSB() override;

    // Present: the NetUDPWan open on the adapter address (address ignored);
    // absent: 0, nothing opened.
    int32_t Open(std::wstring_view address, const std::wstring_view* option) override;
    void Close() override;
    void Write(const uint8_t* data, uint32_t length) override;
    uint32_t Read(uint8_t* buffer, uint32_t capacity, uint32_t& count) override;
    uint32_t ReceiveFromPeer(uint8_t* buffer, uint32_t capacity, uint32_t& count) override;
    uint32_t ReceiveFromHost(uint8_t* buffer, uint32_t capacity, uint32_t& count) override;
    void PurgeFromHost() override;
    void PurgeFromPeer() override;
    void WaitForInput(Channel channel, uint32_t timeoutMs) override;
    [[nodiscard]] std::wstring GetTypeName() const override { return L"NetUDPWanForNetUSB"; }

    [[nodiscard]] AdapterState GetAdapterState() const;
    [[nodiscard]] std::wstring GetAdapterAddress() const;

    // The adapter as the adapter table shows it now: its state and address
    // (empty when absent).
    struct Detection {
        AdapterState State = kAdapterAbsent;
        std::wstring Address;
    };
    [[nodiscard]] static Detection Detect();

private:
    void Watch();

    mutable std::recursive_mutex m_lock; // every operation, the state and the address
    AdapterState m_state = kAdapterAbsent;
    std::wstring m_address;
    Platform::Event m_stop { Platform::ResetMode::Auto };
    std::unique_ptr<Platform::Thread> m_watcher;
};
