// The terminal's dial-up (remote access) and telephony line service, shared
// by the runtime's dial-up connections and the agent's interfaces:
// - telephony lines: every modem the registry lists (HKEY_LOCAL_MACHINE
//   "Drivers\Active" entries whose driver key, or its "Unimodem" subkey, has
//   a "FriendlyName"; then "ExtModems" entries with "port" and
//   "FriendlyName") is a line of class "comm/datamodem" from the provider
//   "UNIMODEM", named by its friendly name, on its port;
// - the phone book: entries under HKEY_CURRENT_USER "Comm\RasBook\<name>",
//   one typed value per field (RasEntry, the line's device configuration,
//   the dial parameters);
// - dialling an entry: the AT exchange on the modem's port (the device
//   configuration's initialisation text as "AT<text>", then "ATDT<number>"),
//   reporting the dial states as the terminal's service does; "CONNECT" puts
//   the connection up. The PPP session above it is simulated: the link counts
//   as up when the modem connects, its address is the entry's specific
//   address or one the simulated server assigns, and it shows as a PPP
//   adapter of the network stack (platform/NetStack.h) while it is up.
//   Nothing of the host's network changes. A hang-up returns the modem to
//   command mode ("+++") and hangs it up ("ATH0");
// - the active connections by entry name, hanging one up, and the IP
//   projection of a connection (its own and its server's address).
//
// Every call goes through one replaceable RasService object. The default is
// the simulated terminal's service; its table of connections is process-wide
// (Dial also puts up a connection directly, for tests). Tests may install a
// stand-in of their own with SetRasService.
//
// Handles are never 0. Thread-safe; SetRasService is for tests and is called
// while nothing else uses the service.
#pragma once

#include "platform/NetStack.h"
#include "platform/Result.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

// One active connection.
struct RasConnection {
    uint64_t Handle = 0;
    std::wstring EntryName; // the phone-book entry it was dialled from
};

// The PPP IP projection of a connection: dotted addresses.
struct RasIpProjection {
    std::string LocalAddress;
    std::string ServerAddress;
};

// A telephony line (a modem).
struct LineDevice {
    std::wstring Name; // the modem's friendly name
    std::wstring Provider = L"UNIMODEM";
    std::vector<std::wstring> Classes { L"comm/datamodem" };
    std::wstring Port; // "COM3:"
};

// What a line's device-specific requests set, and what a phone-book entry
// keeps of its line.
struct LineDeviceConfig {
    std::string InitText; // sent as "AT<text>" before the dial
    uint32_t Speed = 0; // bits per second; 0: the port's own
    uint32_t TimeoutSeconds = 0; // the dial's limit; 0: 120 s
    uint32_t Options = 0;
};

// Entry options and protocols, the terminal's numbers.
inline constexpr uint32_t kRasOptionSpecificIpAddress = 0x2;
inline constexpr uint32_t kRasOptionSpecificNameServers = 0x4;
inline constexpr uint32_t kRasOptionIpHeaderCompression = 0x8;
inline constexpr uint32_t kRasOptionSoftwareCompression = 0x200;
inline constexpr uint32_t kRasProtocolIp = 0x4;
inline constexpr uint32_t kRasFramingPpp = 0x1;

// A phone-book entry.
struct RasEntry {
    uint32_t Options = 0;
    std::wstring LocalPhoneNumber;
    std::string IpAddress; // dotted; with kRasOptionSpecificIpAddress
    std::string DnsAddress; // with kRasOptionSpecificNameServers
    std::string DnsAddressAlt;
    uint32_t NetProtocols = kRasProtocolIp;
    uint32_t FramingProtocol = kRasFramingPpp;
    std::wstring DeviceType = L"modem"; // "modem" or "direct"
    std::wstring DeviceName; // the line's name
};

struct RasDialParams {
    std::wstring EntryName;
    std::wstring UserName;
    std::wstring Password;
};

// Dial states, the terminal's numbers.
inline constexpr uint32_t kRasStateOpenPort = 0;
inline constexpr uint32_t kRasStatePortOpened = 1;
inline constexpr uint32_t kRasStateConnectDevice = 2;
inline constexpr uint32_t kRasStateDeviceConnected = 3;
inline constexpr uint32_t kRasStateAllDevicesConnected = 4;
inline constexpr uint32_t kRasStateAuthenticate = 5;
inline constexpr uint32_t kRasStateAuthenticated = 14;
inline constexpr uint32_t kRasStateConnected = 0x2000;
inline constexpr uint32_t kRasStateDisconnected = 0x2001;

// Dial errors, the terminal's numbers.
inline constexpr uint32_t kRasErrorBufferTooSmall = 603;
inline constexpr uint32_t kRasErrorCannotFindEntry = 623;
inline constexpr uint32_t kRasErrorPortNotAvailable = 633;
inline constexpr uint32_t kRasErrorTimeout = 635;
inline constexpr uint32_t kRasErrorFromDevice = 651;
inline constexpr uint32_t kRasErrorLineBusy = 676;
inline constexpr uint32_t kRasErrorNoAnswer = 678;
inline constexpr uint32_t kRasErrorNoCarrier = 679;
inline constexpr uint32_t kRasErrorNoDialTone = 680;
inline constexpr uint32_t kRasErrorUserDisconnection = 631;

struct RasConnectStatus {
    uint32_t State = kRasStateOpenPort;
    uint32_t Error = 0;
    std::wstring DeviceType;
    std::wstring DeviceName;
};

// Called on the dialling thread at each state change (handle, state, error).
using RasDialNotifier = std::function<void(uint64_t handle, uint32_t state, uint32_t error)>;

class RasService {
public:
    virtual ~RasService() = default;

    // The active connections, oldest first.
    [[nodiscard]] virtual Result<std::vector<RasConnection>> EnumConnections();
    // Ends a connection; InvalidHandle (6) when it is not active.
    [[nodiscard]] virtual Status HangUp(uint64_t handle);
    // The connection's PPP IP projection; InvalidHandle (6) when it is not
    // active, NotSupported (50) when it carries no IP.
    [[nodiscard]] virtual Result<RasIpProjection> GetIpProjection(uint64_t handle);

    // --- Telephony lines ---
    [[nodiscard]] virtual std::vector<LineDevice> GetLineDevices();
    // The configuration a line starts from (FileNotFound for no such line).
    [[nodiscard]] virtual Result<LineDeviceConfig> GetLineDeviceConfig(uint32_t device);

    // --- Phone book ---
    // Success when the name is free; AlreadyExists (183) when an entry has
    // it; InvalidName (123) for an empty name or one with a backslash.
    [[nodiscard]] virtual Status ValidateEntryName(std::wstring_view name);
    // The entry (an empty name: the default entry); kRasErrorCannotFindEntry.
    [[nodiscard]] virtual Result<RasEntry> GetEntryProperties(std::wstring_view name);
    [[nodiscard]] virtual Status SetEntryProperties(
        std::wstring_view name, const RasEntry& entry, const LineDeviceConfig& config);
    [[nodiscard]] virtual Result<LineDeviceConfig> GetEntryDeviceConfig(std::wstring_view name);
    [[nodiscard]] virtual Status SetEntryDialParams(const RasDialParams& params);
    [[nodiscard]] virtual Result<RasDialParams> GetEntryDialParams(std::wstring_view name);
    [[nodiscard]] virtual Status DeleteEntry(std::wstring_view name);

    // --- Dialling ---
    // Dials the entry. Without a notifier the call returns once the
    // connection is up or the dial failed (the error of the failed dial);
    // with one it returns the handle at once, dials on a thread of its own
    // and tells every state; a failed dial ends in kRasStateDisconnected
    // with its error, and its handle stays until HangUp.
    [[nodiscard]] virtual Result<uint64_t> DialEntry(std::wstring_view name, RasDialNotifier notifier);
    [[nodiscard]] virtual Result<RasConnectStatus> GetConnectStatus(uint64_t handle);

    // Simulated terminal: puts up a connection of an entry (several of one
    // entry may be up) with the given projection (empty local address: no IP
    // projection) and answers its handle.
    [[nodiscard]] uint64_t Dial(std::wstring_view entryName, const RasIpProjection& projection);
    // Simulated terminal: hangs up every connection.
    void HangUpAll();
};

// A dial's state notifications handed from the dialling thread to the thread
// that waits for them, on the one clock (platform/Clock.h): a dial's time-out
// runs on the process's clock, so a manual clock in a test drives it. Give
// Notifier() to DialEntry; the notifier may outlive the wait object (a dial
// goes on telling after its waiter gave up). One waiting thread.
class RasDialWait {
public:
    RasDialWait();
    [[nodiscard]] RasDialNotifier Notifier() const;
    // The next state told, oldest first, or none once the clock reaches
    // deadlineMs (ClockNowMs) with nothing told.
    [[nodiscard]] std::optional<uint32_t> WaitNext(uint64_t deadlineMs);

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
};

// The PPP adapters of the connections that DialEntry put up, for the
// network stack's adapter table.
[[nodiscard]] std::vector<NetAdapter> GetRasAdapters();

// The service in use.
[[nodiscard]] RasService& GetRasService();
// Replaces the service (null: the simulated terminal's again). The caller
// keeps ownership.
void SetRasService(RasService* service);

} // namespace Platform
