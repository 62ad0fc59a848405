/*
 * Builds RAS phone-book entries, dials and hangs them up, and handles dialling locations and GPRS
 * connection keys in the registry. CreateRasEntry keeps a fixed order: check the name and texts,
 * find the modem by port, take its line's configuration and a default entry, fill both, store
 * them, then store the dial parameters, deleting the entry if that last step fails. DialRasEntry
 * hangs up any handle it got when the dial fails, so the caller holds a handle only after success.
 */
#include "links/RasEntrySetup.h"

#include "platform/Clock.h"
#include "platform/DialLocations.h"
#include "platform/Random.h"
#include "platform/Ras.h"
#include "platform/Registry.h"
#include "platform/Text.h"

#include <array>
#include <cstdio>

namespace VekAgent::RasEntrySetup {

namespace {

constexpr wchar_t kGprsDialString[] = L"*99***1#";
constexpr wchar_t kInternetDestination[] = L"{ADB0B001-10B5-3F39-27C6-9742E785FCD4}";
constexpr uint32_t kLineOptions = 528; // what the line's sub-command 6 sets

Platform::RasService& Ras()
{
    return Platform::GetRasService();
}

// Text that goes into a modem command must not end it or open a new one.
bool IsSafeInModemCommand(std::wstring_view text)
{
    // A quote would close the quoted access point in the +CGDCONT text, and a CR or LF would end
    // the command line.
    return text.find_first_of(L"\"\r\n") == std::wstring_view::npos;
}

std::wstring NewGuidText()
{
    std::array<uint8_t, 16> bytes {};
    (void)Platform::RandomBytes(bytes.data(), bytes.size());
    char text[40];
    // The 16 bytes become 32 hex digits in 8-4-4-4-12 groups within braces: 38 characters plus the
    // terminator, which fits in text.
    std::snprintf(text, sizeof text, "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
        bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9],
        bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    return Platform::Utf8ToWide(text);
}

Platform::RegistryValue Number(uint32_t number)
{
    Platform::RegistryValue value;
    value.Type = Platform::RegistryType::Number;
    value.Number = number;
    return value;
}

Platform::RegistryValue Text(std::wstring_view text)
{
    return Platform::RegistryValue { Platform::RegistryType::Text, std::wstring(text) };
}

} // namespace

bool FindModemName(std::wstring_view port, std::wstring& name)
{
    for (const Platform::LineDevice& line : Ras().GetLineDevices()) {
        // The port comparison ignores case, lines with an empty name are skipped, and the first
        // match wins.
        if (Platform::EqualsNoCase(line.Port, port) && !line.Name.empty()) {
            name = line.Name;
            return true;
        }
    }
    return false;
}

bool CreateRasEntry(const EntrySettings& settings)
{
    if (!Ras().ValidateEntryName(settings.EntryName).Ok())
        return false;
    // InitText is narrow, so it is widened only for this check.
    if (!IsSafeInModemCommand(settings.AccessPoint) || !IsSafeInModemCommand(Platform::AnsiToWide(settings.InitText)))
        return false;
    std::wstring modem;
    if (!FindModemName(settings.Port, modem))
        return false;
    // A phone number or an access point makes the entry a modem entry; with neither it is
    // "direct".
    const bool viaModem = !settings.PhoneNumber.empty() || !settings.AccessPoint.empty();

    // The line of the modem and the configuration it starts from.
    const std::vector<Platform::LineDevice> lines = Ras().GetLineDevices();
    uint32_t device = 0;
    // device becomes the index of the first line with the modem's name and the UNIMODEM provider.
    // When none matches it ends equal to lines.size(), and GetLineDeviceConfig is asked for that
    // index.
    while (device < lines.size()
        && !(lines[device].Name == modem && lines[device].Provider == L"UNIMODEM"))
        ++device;
    auto config = Ras().GetLineDeviceConfig(device);
    if (!config.Ok())
        return false;
    std::wstring dialString = settings.PhoneNumber;
    std::string extraText = settings.InitText;
    // An access point overrides both PhoneNumber and InitText: the GPRS dial string is used, and
    // the only extra text is +CGDCONT=1,"IP","<access point>".
    if (!settings.AccessPoint.empty()) {
        dialString = kGprsDialString;
        extraText = "+CGDCONT=1,\"IP\",\"" + Platform::WideToAnsi(settings.AccessPoint) + "\"";
    }
    // Empty text, baud 0 and timeout 0 each keep the line's own value.
    if (!extraText.empty())
        config->InitText = extraText;
    if (settings.BaudRate != 0)
        config->Speed = settings.BaudRate;
    if (settings.ConnectionTimeoutSeconds != 0)
        config->TimeoutSeconds = settings.ConnectionTimeoutSeconds;
    config->Options = kLineOptions;

    // The empty name fetches default entry properties to start from. Options is then replaced as a
    // whole, not merged.
    auto entry = Ras().GetEntryProperties(L"");
    if (!entry.Ok())
        return false;
    entry->Options = Platform::kRasOptionSoftwareCompression | Platform::kRasOptionIpHeaderCompression;
    entry->LocalPhoneNumber = dialString;
    // A specific IP is set only when IpAutomatic is false and an address is given. Specific name
    // servers are set whenever DnsAutomatic is false, even with empty addresses.
    if (!settings.IpAutomatic && !settings.IpAddress.empty()) {
        entry->Options |= Platform::kRasOptionSpecificIpAddress;
        entry->IpAddress = settings.IpAddress;
    }
    if (!settings.DnsAutomatic) {
        entry->Options |= Platform::kRasOptionSpecificNameServers;
        entry->DnsAddress = settings.DnsAddress;
        entry->DnsAddressAlt = settings.DnsAddressAlt;
    }
    entry->DeviceType = viaModem ? L"modem" : L"direct";
    entry->DeviceName = modem;
    if (!Ras().SetEntryProperties(settings.EntryName, *entry, *config).Ok())
        return false;
    // Deleting the entry just stored leaves no entry without its dial parameters.
    if (!Ras().SetEntryDialParams({ settings.EntryName, settings.UserName, settings.Password }).Ok()) {
        (void)Ras().DeleteEntry(settings.EntryName);
        return false;
    }
    return true;
}

bool DeleteRasEntry(std::wstring_view entryName)
{
    return Ras().DeleteEntry(entryName).Ok();
}

bool DialRasEntry(std::wstring_view entryName, uint64_t& handle, uint32_t timeoutMs, uint32_t* error)
{
    handle = 0;
    uint32_t result = 0;
    // An entry whose dial parameters cannot be read is reported as kRasErrorCannotFindEntry, and
    // nothing is dialled.
    if (!Ras().GetEntryDialParams(entryName).Ok()) {
        result = Platform::kRasErrorCannotFindEntry;
    } else if (timeoutMs == 0) {
        auto dialled = Ras().DialEntry(entryName, nullptr);
        if (dialled.Ok())
            handle = *dialled;
        else
            result = static_cast<uint32_t>(dialled.GetError());
    } else {
        Platform::RasDialWait notifications;
        auto dialled = Ras().DialEntry(entryName, notifications.Notifier());
        if (!dialled.Ok()) {
            result = static_cast<uint32_t>(dialled.GetError());
        } else {
            handle = *dialled;
            // The deadline is absolute, so all waits share one budget: timeoutMs 30000 allows 30 s
            // across all notifications, not 30 s for each.
            const uint64_t deadline = Platform::ClockNowMs() + timeoutMs;
            for (;;) {
                if (!notifications.WaitNext(deadline)) {
                    result = Platform::kRasErrorTimeout;
                    break;
                }
                auto status = Ras().GetConnectStatus(handle);
                if (!status.Ok()) {
                    result = static_cast<uint32_t>(status.GetError());
                    break;
                }
                // Other states keep waiting. An error, or either the connected or the disconnected
                // state, ends the wait with the status's Error as the result.
                if (status->Error != 0 || status->State == Platform::kRasStateConnected
                    || status->State == Platform::kRasStateDisconnected) {
                    result = status->Error;
                    break;
                }
            }
        }
    }
    // Any failure after a handle was obtained, the timeout included, hangs it up and zeroes the
    // handle.
    if (result != 0 && handle != 0) {
        (void)Ras().HangUp(handle);
        handle = 0;
    }
    if (error)
        *error = result;
    return result == 0;
}

bool IsRasConnected(uint64_t handle)
{
    auto status = Ras().GetConnectStatus(handle);
    return status.Ok() && status->State == Platform::kRasStateConnected;
}

bool HangUpRasEntry(uint64_t handle)
{
    return Ras().HangUp(handle).Ok();
}

bool CurrentLocation(std::wstring& name)
{
    return Platform::GetCurrentDialLocation(name);
}

bool AddLocation(std::wstring_view name, bool makeCurrent)
{
    return Platform::AddDialLocation(name, makeCurrent ? Platform::MakeCurrent::Yes : Platform::MakeCurrent::No);
}

bool SelectLocation(std::wstring_view name)
{
    return Platform::SelectDialLocation(name);
}

bool DeleteLocation(std::wstring_view name)
{
    return Platform::DeleteDialLocation(name);
}

bool AddGprsConnection(std::wstring_view name, uint32_t entryType, uint32_t authType)
{
    // A backslash would make the name a deeper key path under kGprsConnectionsKey, so it is
    // refused, as is an empty name.
    if (name.empty() || name.find(L'\\') != std::wstring_view::npos)
        return false;
    Platform::Registry registry;
    const std::wstring key = std::wstring(kGprsConnectionsKey) + L"\\" + std::wstring(name);
    if (!registry.CreateKey(Platform::RegistryRoot::LocalMachine, key).Ok())
        return false;
    bool stored = registry.SetValue(Platform::RegistryRoot::LocalMachine, key, L"EntryType", Number(entryType)).Ok();
    // NDISGPRSAuthType is written only for entry type 2; otherwise authType is not used.
    if (stored && entryType == 2)
        stored = registry.SetValue(Platform::RegistryRoot::LocalMachine, key, L"NDISGPRSAuthType", Number(authType)).Ok();
    // The writes are chained with &&, so the first failure skips the rest. Each call stores a
    // newly generated ConnectionGUID.
    stored = stored
        && registry.SetValue(Platform::RegistryRoot::LocalMachine, key, L"ConnectionGUID", Text(NewGuidText())).Ok()
        && registry.SetValue(Platform::RegistryRoot::LocalMachine, key, L"DestId", Text(kInternetDestination)).Ok();
    // Any failed write deletes the whole key, values already written included.
    if (!stored)
        (void)registry.DeleteKey(Platform::RegistryRoot::LocalMachine, key);
    return stored;
}

bool DeleteGprsConnection(std::wstring_view name)
{
    if (name.empty() || name.find(L'\\') != std::wstring_view::npos)
        return false;
    Platform::Registry registry;
    return registry.DeleteKey(Platform::RegistryRoot::LocalMachine, std::wstring(kGprsConnectionsKey) + L"\\" + std::wstring(name))
        .Ok();
}

} // namespace VekAgent::RasEntrySetup
