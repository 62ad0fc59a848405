// The terminal's NDIS user-mode I/O driver ("UIO1:"): requests to a network
// adapter's driver by object identifier, as the WLAN interfaces ask their
// radio whether it is on a network and which one.
//
// The driver is a library loaded by name ("ndisuio.dll": on the simulated
// terminal the WLAN adapter's stand-in, platform/terminal/WlanAdapter.h).
// A request travels as one record: the object identifier, the adapter's
// name, then the data; queries go with kNdisQueryControlCode, sets with
// kNdisSetControlCode. The driver is opened without sharing: a second open
// while one is held fails with SharingViolation (32).
//
// One owner at a time (movable); the destructor closes the driver. The
// library stays loaded for the process (its exports are called from any
// thread that holds a device).
#pragma once

#include "platform/Result.h"

#include <cstdint>
#include <string_view>

namespace Platform {

inline constexpr uint32_t kNdisQueryControlCode = 0x120804;
inline constexpr uint32_t kNdisSetControlCode = 0x120814;

inline constexpr uint32_t kNdisOidMediaConnectStatus = 0x00010114; // data: 32-bit, 0 = connected
inline constexpr uint32_t kNdisOidNetworkName = 0x0D010102;        // data: NdisNetworkName
inline constexpr uint32_t kNdisOidDisassociate = 0x0D010115;       // no data

extern "C" {

// The head of every request record; the data follows it.
struct NdisRequest {
    uint32_t Oid;
    const wchar_t* AdapterName; // terminated
};

struct NdisNetworkName {
    uint32_t Length; // bytes of Name used, at most 32
    uint8_t Name[32];
};

struct NdisMediaConnectStatusRequest {
    NdisRequest Head;
    uint32_t Status;
};

struct NdisNetworkNameRequest {
    NdisRequest Head;
    NdisNetworkName Data;
};

// The driver library's exports: 0 or the terminal's error number.
typedef uint32_t (*NdisUioOpenFunction)(uint32_t* handle);
typedef uint32_t (*NdisUioControlFunction)(uint32_t handle, uint32_t code, void* record, uint32_t size);
typedef uint32_t (*NdisUioCloseFunction)(uint32_t handle);
}

class NdisUioDevice {
public:
    NdisUioDevice() = default;
    ~NdisUioDevice();
    NdisUioDevice(NdisUioDevice&& other) noexcept;
    NdisUioDevice& operator=(NdisUioDevice&& other) noexcept;
    NdisUioDevice(const NdisUioDevice&) = delete;
    NdisUioDevice& operator=(const NdisUioDevice&) = delete;

    // Opens the named driver: "UIO1:" (any case); FileNotFound (2) for any
    // other name or when the driver's library is missing.
    [[nodiscard]] static Result<NdisUioDevice> Open(std::wstring_view deviceName);

    [[nodiscard]] bool IsOpen() const { return m_handle != 0; }
    // Sends the record (its head filled by the caller) with the control code.
    [[nodiscard]] Status Control(uint32_t code, void* record, uint32_t size);
    // True when it was open and closing succeeded.
    bool Close();

private:
    uint32_t m_handle = 0;
    NdisUioControlFunction m_control = nullptr;
    NdisUioCloseFunction m_close = nullptr;
};

} // namespace Platform
