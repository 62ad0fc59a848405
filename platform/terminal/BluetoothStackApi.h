// The Bluetooth stack's customer library ("CustomerDLL.dll"): the calls
// through which a program finds a remote device's serial services and makes
// a connection to one of them, which the stack offers as a virtual COM port.
//
// Every call answers 1 for success and 0 for failure. Addresses are six
// bytes, the last byte of the printed form first. A search (service or
// connection) answers a handle that the matching Close ends.
//
// A connection reports through its callback, once the callback is set and
// whenever its state changes: connected with the number n of its port
// ("COM<n>:"), or gone (port 0). The callback may come on a thread of the
// stack's own: it must not delete the connection itself.
#pragma once

#include "platform/Library.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

extern "C" {

typedef uint32_t BtpHandle;

// One service of a remote device (260 bytes).
struct BtpServiceRecord {
    uint8_t Address[6];
    uint8_t Channel; // the service's channel: what BTPCreateConnection takes
    uint8_t Reserved;
    uint32_t ServiceClass; // 0x1101: serial port
    char Name[244];
    uint32_t Flags;
};

// One existing connection (36 bytes).
struct BtpConnectionRecord {
    uint8_t Address[6];
    uint8_t Channel;
    uint8_t Reserved;
    BtpHandle Connection;
    uint32_t PortNumber; // 0 while not connected
    uint8_t Reserved2[20];
};

inline constexpr uint32_t kBtpSerialPortClass = 0x1101;
inline constexpr uint32_t kBtpConnectSerialPort = 3; // the kind of connection BTPCreateConnection makes

typedef void (*BtpConnectionCallback)(void* context, BtpHandle connection, int32_t connected, uint32_t portNumber);
typedef int32_t (*BtpAuthenticationCallback)(void* context, const uint8_t* address);

typedef int32_t (*BtpInitFunction)();
typedef int32_t (*BtpCloseFunction)();
typedef int32_t (*BtpCreateConnectionFunction)(const uint8_t* address, uint32_t kind, const wchar_t* portName,
    uint32_t channel, BtpHandle* connection);
typedef int32_t (*BtpDeleteConnectionFunction)(BtpHandle connection);
typedef int32_t (*BtpSetConnectionCallbackFunction)(BtpHandle connection, BtpConnectionCallback callback,
    void* context);
typedef int32_t (*BtpSetPinFunction)(const char* pin, uint32_t length);
typedef int32_t (*BtpSetAuthenticationCallbackFunction)(BtpAuthenticationCallback callback, void* context);
typedef int32_t (*BtpFindFirstServiceFunction)(const uint8_t* address, BtpServiceRecord* record, BtpHandle* search);
typedef int32_t (*BtpFindNextServiceFunction)(BtpHandle search, BtpServiceRecord* record);
typedef int32_t (*BtpFindFirstConnectionFunction)(BtpConnectionRecord* record, BtpHandle* search);
typedef int32_t (*BtpFindNextConnectionFunction)(BtpHandle search, BtpConnectionRecord* record);
typedef int32_t (*BtpFindCloseFunction)(BtpHandle search);

} // extern "C"

static_assert(sizeof(BtpServiceRecord) == 260);
static_assert(sizeof(BtpConnectionRecord) == 36);

// The stack's calls bound by name from the loaded library: all or none.
struct BluetoothStackCalls {
    BtpInitFunction Init = nullptr;
    BtpCloseFunction CloseApi = nullptr;
    BtpCreateConnectionFunction CreateConnection = nullptr;
    BtpDeleteConnectionFunction DeleteConnection = nullptr;
    BtpSetConnectionCallbackFunction SetConnectionCallback = nullptr;
    BtpSetPinFunction SetOutgoingPin = nullptr;
    BtpSetPinFunction SetIncomingPin = nullptr;
    BtpSetAuthenticationCallbackFunction SetAuthenticationCallback = nullptr;
    BtpFindFirstServiceFunction FindFirstService = nullptr;
    BtpFindNextServiceFunction FindNextService = nullptr;
    BtpFindCloseFunction FindServiceClose = nullptr;
    BtpFindFirstConnectionFunction FindFirstConnection = nullptr;
    BtpFindNextConnectionFunction FindNextConnection = nullptr;
    BtpFindCloseFunction FindConnectionClose = nullptr;

    // True when the library has every call.
    bool BindAll(const Platform::Library& library)
    {
        auto bind = [&](auto& function, const char* name) {
            auto found = library.GetFunction(name);
            function = found ? reinterpret_cast<std::remove_reference_t<decltype(function)>>(found.Value()) : nullptr;
            return function != nullptr;
        };
        return bind(Init, "BTPInitAPI") && bind(CloseApi, "BTPCloseAPI")
            && bind(CreateConnection, "BTPCreateConnection") && bind(DeleteConnection, "BTPDeleteConnection")
            && bind(SetConnectionCallback, "BTPSetConnectionCallback") && bind(SetOutgoingPin, "BTPSetOutgoingPIN")
            && bind(SetIncomingPin, "BTPSetIncomingPIN")
            && bind(SetAuthenticationCallback, "BTPSetAuthenticationCallback")
            && bind(FindFirstService, "BTPFindFirstService") && bind(FindNextService, "BTPFindNextService")
            && bind(FindServiceClose, "BTPFindServiceClose") && bind(FindFirstConnection, "BTPFindFirstConnection")
            && bind(FindNextConnection, "BTPFindNextConnection") && bind(FindConnectionClose, "BTPFindConnectionClose");
    }
};
