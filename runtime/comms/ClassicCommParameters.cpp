/*
 * Translates the type texts of the classic parameter instructions to and from entries in the
 * communication lists. Each setter matches a type text, without regard to case, to a kind code. It
 * then fills an entry and passes it to that list's AddOrUpdate. Each getter finds an entry by name
 * and rebuilds the text from the entry's kind and fields. Numbers inside texts are read by
 * LeadingNumber, which takes at most nine leading digits. Host pairs fall back to the
 * communication thread's sub-network identifier, and unnamed device types must have the form "COM"
 * plus digits.
 */
#include "comms/ClassicCommParameters.h"

#include "comms/TCommThread.h"

#include <cstdio>
#include <cwctype>

namespace {

// Compares only the prefix's characters after towlower, so "WLAN2" starts with "wlan". A text
// shorter than the prefix never matches.
bool StartsWithNoCase(std::wstring_view text, std::wstring_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (std::towlower(static_cast<wint_t>(text[i])) != std::towlower(static_cast<wint_t>(prefix[i])))
            return false;
    }
    return true;
}

bool EqualNoCase(std::wstring_view a, std::wstring_view b)
{
    // Equal lengths plus a full-length prefix match amount to whole-text equality without regard
    // to case.
    return a.size() == b.size() && StartsWithNoCase(a, b);
}

// Leading decimal digits (none: nothing).
std::optional<uint32_t> LeadingNumber(std::wstring_view text)
{
    uint32_t value = 0;
    size_t digits = 0;
    // Stops at the first non-digit or after nine digits, so the value stays below 10^9 and cannot
    // overflow 32 bits. For example, "12a" gives 12 and "1234567890" gives 123456789.
    while (digits < text.size() && text[digits] >= L'0' && text[digits] <= L'9' && digits < 9)
        value = value * 10 + static_cast<uint32_t>(text[digits++] - L'0');
    if (digits == 0)
        return std::nullopt;
    return value;
}

struct ProtocolType {
    const wchar_t* Text;
    uint32_t Kind;
    uint32_t Version;
};

// "VekNetUDPL" shares kind kNetUDP with "VekNetUDP", so it reads back as "VekNetUDP". The third
// column is the version used when the text gives none.
constexpr ProtocolType kProtocolTypes[] = {
    { L"VekLink", TProtocolEntry::kOnDevice, 31 },
    { L"VekNetUDP", TProtocolEntry::kNetUDP, 31 },
    { L"VekNetUDPL", TProtocolEntry::kNetUDP, 31 },
    { L"VekNetUDPW", TProtocolEntry::kNetUDPWan, 31 },
    { L"VekNetTCP", TProtocolEntry::kNetTCP, 20 },
    { L"FTP", TProtocolEntry::kFileTransfer, 0 },
};

} // namespace

bool SetClassicConnection(TCommLists& lists, std::wstring_view name, std::wstring_view type,
    std::wstring_view device, std::wstring_view parameters)
{
    TConnectionEntry entry;
    // "Direct", "PPP" and "GPRS" must match whole, while "WLan" and "Lan" are prefixes, so "Lan1"
    // takes the Lan kind. Any other text stores nothing.
    if (EqualNoCase(type, L"Direct"))
        entry.Kind = TConnectionEntry::kDirect;
    else if (EqualNoCase(type, L"PPP"))
        entry.Kind = TConnectionEntry::kPPP;
    else if (EqualNoCase(type, L"GPRS"))
        entry.Kind = TConnectionEntry::kGPRS;
    else if (StartsWithNoCase(type, L"WLan"))
        entry.Kind = TConnectionEntry::kWLan;
    else if (StartsWithNoCase(type, L"Lan"))
        entry.Kind = TConnectionEntry::kLan;
    else
        return false;
    entry.Name = name;
    entry.Device = device;
    entry.Parameters = parameters;
    lists.Connections.AddOrUpdate(std::move(entry));
    return true;
}

std::optional<TClassicConnectionText> GetClassicConnection(TCommLists& lists, std::wstring_view name)
{
    const TConnectionEntry* entry = lists.Connections.Find(name);
    if (entry == nullptr)
        return std::nullopt;
    TClassicConnectionText text;
    static constexpr const wchar_t* kTypes[] = { L"Direct", L"PPP", L"GPRS" };
    // Only kinds 0 to 2 index the table. WLan and Lan entries leave Type unset.
    if (entry->Kind < 3)
        text.Type = kTypes[entry->Kind];
    text.Device = entry->Device;
    text.Parameters = entry->Parameters;
    return text;
}

bool SetClassicProtocol(
    TCommLists& lists, std::wstring_view name, std::wstring_view typeAndVersion, std::wstring_view settings)
{
    const size_t semicolon = typeAndVersion.find(L';');
    // Takes the text before the first ";". Without ";", substr with npos keeps the whole text.
    const std::wstring_view type = typeAndVersion.substr(0, semicolon);
    for (const ProtocolType& known : kProtocolTypes) {
        if (!EqualNoCase(type, known.Text))
            continue;
        TProtocolEntry entry;
        entry.Name = name;
        entry.Kind = known.Kind;
        entry.Version = known.Version;
        if (semicolon != std::wstring_view::npos) {
            // A version replaces the table default only when the text after ";" starts with a
            // digit. "VekNetTCP;x" keeps 20, and "VekNetUDP;7b" gives 7.
            if (std::optional<uint32_t> version = LeadingNumber(typeAndVersion.substr(semicolon + 1)))
                entry.Version = *version;
        }
        entry.Parameters = settings;
        lists.Protocols.AddOrUpdate(std::move(entry));
        return true;
    }
    return false;
}

std::optional<TClassicProtocolText> GetClassicProtocol(TCommLists& lists, std::wstring_view name)
{
    const TProtocolEntry* entry = lists.Protocols.Find(name);
    if (entry == nullptr)
        return std::nullopt;
    static constexpr const wchar_t* kTypes[] = { L"VekLink", L"VekNetUDP", L"VekNetUDPW", L"VekNetTCP" };
    TClassicProtocolText text;
    // Kinds 0 to 3 index the table and append the version, so kind 3 with version 20 gives
    // "VekNetTCP;20". FTP has no version, and any other kind leaves Type empty.
    if (entry->Kind < 4)
        text.Type = std::wstring(kTypes[entry->Kind]) + L";" + std::to_wstring(entry->Version);
    else if (entry->Kind == TProtocolEntry::kFileTransfer)
        text.Type = L"FTP";
    text.Settings = entry->Parameters;
    return text;
}

void SetClassicHost(TCommThread& thread, std::wstring_view name, std::wstring_view addressPair,
    std::wstring_view protocol, std::wstring_view connection, std::wstring_view address,
    std::wstring_view extra)
{
    TLinkEntry entry;
    entry.Name = name;
    const size_t semicolon = addressPair.find(L';');
    // Without ";", the whole text is the host and the sub-network is the thread's, so "12" gives
    // host 12. With ";", a sub-network that is 0 or has no digits also takes the thread's: "0;5"
    // and ";5" both give host 5. "3;x" gives sub-network 3 and host 0.
    if (semicolon == std::wstring_view::npos) {
        entry.SubNet = thread.GetSubNetID();
        entry.HostAddress = LeadingNumber(addressPair).value_or(0);
    } else {
        const uint32_t subNet = LeadingNumber(addressPair.substr(0, semicolon)).value_or(0);
        entry.SubNet = subNet != 0 ? subNet : thread.GetSubNetID();
        entry.HostAddress = LeadingNumber(addressPair.substr(semicolon + 1)).value_or(0);
    }
    entry.Protocol = protocol;
    entry.Connection = connection;
    entry.Address = address;
    entry.Extra = extra;
    thread.GetLists().Links.AddOrUpdate(std::move(entry));
}

std::optional<TClassicHostText> GetClassicHost(TCommLists& lists, std::wstring_view name)
{
    const TLinkEntry* entry = lists.Links.Find(name);
    if (entry == nullptr)
        return std::nullopt;
    wchar_t pair[32];
    // "%03d" pads to three digits, so sub-network 1 and host 22 give "001;022". Values of at most
    // nine digits, as LeadingNumber stores them, fit in the 32 characters.
    std::swprintf(pair, sizeof pair / sizeof pair[0], L"%03d;%03d", static_cast<int>(entry->SubNet),
        static_cast<int>(entry->HostAddress));
    return TClassicHostText { pair, entry->Protocol, entry->Connection, entry->Address, entry->Extra };
}

std::optional<TClassicDeviceText> GetClassicDevice(TCommLists& lists, std::wstring_view name)
{
    const TDeviceEntry* entry = lists.Devices.Find(name);
    if (entry == nullptr)
        return std::nullopt;
    std::wstring type;
    // TCP and UDP sockets both read back "SOCKET", and both USB kinds read back "USB". Other
    // types, such as serial lines and "ADC", fall back to the stored Port text.
    switch (entry->Type) {
    case kDeviceIrCOMM:
        type = L"IrCOMM";
        break;
    case kDeviceIrLPT:
        type = L"IrLPT";
        break;
    case kDeviceRawIR:
        type = L"RawIR";
        break;
    case kDeviceBluetooth:
        type = L"BTVCOMM";
        break;
    case kDeviceSockTCP:
    case kDeviceSockUDP:
        type = L"SOCKET";
        break;
    case kDeviceSerialUSB:
    case kDeviceNetUDPWanUSB:
        type = L"USB";
        break;
    default:
        type = entry->Port;
        break;
    }
    // Cuts at the first ":", so the stored "COM3:" reads back "COM3". A text without ":" stays
    // whole.
    type = type.substr(0, type.find(L':'));
    return TClassicDeviceText { type, entry->Parameters };
}

bool SetClassicDevice(TCommLists& lists, std::wstring_view name, std::wstring_view type, std::wstring_view parameters)
{
    struct NamedType {
        const wchar_t* Text;
        uint32_t Type;
    };
    static constexpr NamedType kTypes[] = {
        { L"IrCOMM", kDeviceIrCOMM }, { L"IrLPT", kDeviceIrLPT }, { L"RawIR", kDeviceRawIR },
        { L"BTVCOMM", kDeviceBluetooth }, { L"USB", kDeviceSerialUSB }, { L"ADC", kDeviceRawScan },
        { L"SCANSVC", kDeviceScanService },
    };
    if (name.empty())
        return false;
    TDeviceEntry entry;
    entry.Name = name;
    entry.Parameters = parameters;
    entry.Port = type; // what the read-back shows of a type it has no text for ("ADC")
    bool known = false;
    for (const NamedType& named : kTypes) {
        // This comparison is case-sensitive, unlike the other setters' type matching.
        if (type == named.Text) {
            entry.Type = named.Type;
            known = true;
        }
    }
    if (!known) {
        // The part after "COM" must be one to three digits and not 0. "COM1" and "COM012" pass,
        // while "COM0", "COM1a", "COM1234" and a bare "COM" (empty, so no number) store nothing.
        const std::wstring_view number = type.size() > 3 ? type.substr(3) : std::wstring_view();
        if (!type.starts_with(L"COM") || !LeadingNumber(number) || LeadingNumber(number).value() == 0
            || number.size() > 3 || number.find_first_not_of(L"0123456789") != std::wstring_view::npos)
            return false;
        entry.Type = kDeviceSerial;
        // The port text gains ":", for example "COM3:", which GetClassicDevice cuts off again.
        entry.Port = std::wstring(type) + L":";
    }
    lists.Devices.AddOrUpdate(std::move(entry));
    return true;
}
