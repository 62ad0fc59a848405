// The communication side of the classic parameter instructions PCX
// (connections), PCH (hosts, the link entries) and PCP (protocols), and the
// classic read-back of PCD (devices): definitions by name in the
// communication thread's configured lists (TCommLists.h), from which the
// classic link is built.
//
// Type texts are compared without regard to case:
//   connections  "Direct" 0, "PPP" 1, "GPRS" 2, text beginning with "WLan" 3,
//                text beginning with "Lan" 4
//   protocols    "VekLink" 0, "VekNetUDP" and "VekNetUDPL" 1, "VekNetUDPW" 2
//                (version 31 unless given), "VekNetTCP" 3 (version 20),
//                "FTP" 4 (version 0); "type;version" sets the version
// Read back: connections 0-2 by name (3 and 4 give no text); protocols as
// "VekLink;%d", "VekNetUDP;%d", "VekNetUDPW;%d", "VekNetTCP;%d" and "FTP";
// hosts' address pairs as "%03d;%03d".
//
// Called on the interpreter thread while the communication thread is idle.
#pragma once

#include "comms/TCommLists.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class TCommThread;

// PCX set: false (nothing stored) when the type text names no connection type.
bool SetClassicConnection(TCommLists& lists, std::wstring_view name, std::wstring_view type,
    std::wstring_view device, std::wstring_view parameters);

struct TClassicConnectionText {
    std::optional<std::wstring> Type; // none for codes without a text
    std::wstring Device;
    std::wstring Parameters;
};
[[nodiscard]] std::optional<TClassicConnectionText> GetClassicConnection(
    TCommLists& lists, std::wstring_view name);

// PCP set: false (nothing stored) when the type names no protocol.
bool SetClassicProtocol(
    TCommLists& lists, std::wstring_view name, std::wstring_view typeAndVersion, std::wstring_view settings);

struct TClassicProtocolText {
    std::wstring Type; // with its version
    std::wstring Settings;
};
[[nodiscard]] std::optional<TClassicProtocolText> GetClassicProtocol(
    TCommLists& lists, std::wstring_view name);

// PCH set: the address pair "sub-network;host" (a missing or 0 sub-network
// and a text without ";" take the thread's sub-network identifier), then the
// four host texts: protocol, connection, address, extra.
void SetClassicHost(TCommThread& thread, std::wstring_view name, std::wstring_view addressPair,
    std::wstring_view protocol, std::wstring_view connection, std::wstring_view address,
    std::wstring_view extra);

struct TClassicHostText {
    std::wstring AddressPair; // "%03d;%03d"
    std::wstring Protocol;
    std::wstring Connection;
    std::wstring Address;
    std::wstring Extra;
};
[[nodiscard]] std::optional<TClassicHostText> GetClassicHost(TCommLists& lists, std::wstring_view name);

// PCD read-back of a classic device entry: its type text (cut at ":") and
// its parameter text.
struct TClassicDeviceText {
    std::wstring Type;
    std::wstring Parameters;
};
[[nodiscard]] std::optional<TClassicDeviceText> GetClassicDevice(TCommLists& lists, std::wstring_view name);

// PCD on the classic road also records the device as a classic device entry,
// so that a connection (PCX) can carry a link over it: the type texts of the
// read-back name their device types ("IrCOMM", "IrLPT", "RawIR", "BTVCOMM",
// "USB"), "ADC" the scan service's raw channel, "SCANSVC" its label channel
// and "COM<n>" a serial line on that port. False (nothing recorded) for any
// other type.
bool SetClassicDevice(TCommLists& lists, std::wstring_view name, std::wstring_view type, std::wstring_view parameters);
