// The terminal's dial-up (remote access) service as the agent's interfaces
// see it: the active connections by phone-book entry name, hanging one up,
// and the IP projection of a connection (its own and its server's address).
//
// Every call goes through one replaceable RasService object. The default is
// the simulated terminal's dial-up service: a process-wide table of
// connections that Dial puts up (tests and the simulator use it), since a
// Linux host has no dial-up stack of the terminal's kind. Tests may also
// install a stand-in of their own with SetRasService.
//
// Handles are never 0. Thread-safe; SetRasService is for tests and is called
// while nothing else uses the service.
#pragma once

#include "platform/Result.h"

#include <cstdint>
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

    // Simulated terminal: puts up a connection of an entry (several of one
    // entry may be up) with the given projection (empty local address: no IP
    // projection) and answers its handle.
    [[nodiscard]] uint64_t Dial(std::wstring_view entryName, const RasIpProjection& projection);
    // Simulated terminal: hangs up every connection.
    void HangUpAll();
};

// The service in use.
[[nodiscard]] RasService& GetRasService();
// Replaces the service (null: the simulated terminal's again). The caller
// keeps ownership.
void SetRasService(RasService* service);

} // namespace Platform
