#include "platform/Ras.h"

#include <atomic>
#include <map>
#include <mutex>

namespace Platform {

namespace {

struct ActiveConnection {
    std::wstring EntryName;
    RasIpProjection Projection;
};

// The simulated terminal's connections, by handle (handles only grow, so the
// map's order is the order they were put up).
struct SimulatedConnections {
    std::mutex Lock;
    std::map<uint64_t, ActiveConnection> Active; // guarded by Lock
    uint64_t NextHandle = 1; // guarded by Lock
};

SimulatedConnections& Simulated()
{
    static SimulatedConnections connections;
    return connections;
}

RasService& DefaultService()
{
    static RasService service;
    return service;
}

std::atomic<RasService*> g_service { nullptr };

} // namespace

Result<std::vector<RasConnection>> RasService::EnumConnections()
{
    auto& simulated = Simulated();
    std::lock_guard lock(simulated.Lock);
    std::vector<RasConnection> connections;
    connections.reserve(simulated.Active.size());
    for (const auto& [handle, active] : simulated.Active)
        connections.push_back(RasConnection { handle, active.EntryName });
    return connections;
}

Status RasService::HangUp(uint64_t handle)
{
    auto& simulated = Simulated();
    std::lock_guard lock(simulated.Lock);
    return simulated.Active.erase(handle) != 0 ? Status() : Status(Error::InvalidHandle);
}

Result<RasIpProjection> RasService::GetIpProjection(uint64_t handle)
{
    auto& simulated = Simulated();
    std::lock_guard lock(simulated.Lock);
    const auto found = simulated.Active.find(handle);
    if (found == simulated.Active.end())
        return Error::InvalidHandle;
    if (found->second.Projection.LocalAddress.empty())
        return Error::NotSupported;
    return found->second.Projection;
}

uint64_t RasService::Dial(std::wstring_view entryName, const RasIpProjection& projection)
{
    auto& simulated = Simulated();
    std::lock_guard lock(simulated.Lock);
    const uint64_t handle = simulated.NextHandle++;
    simulated.Active.emplace(handle, ActiveConnection { std::wstring(entryName), projection });
    return handle;
}

void RasService::HangUpAll()
{
    auto& simulated = Simulated();
    std::lock_guard lock(simulated.Lock);
    simulated.Active.clear();
}

RasService& GetRasService()
{
    RasService* service = g_service.load();
    return service ? *service : DefaultService();
}

void SetRasService(RasService* service)
{
    g_service.store(service);
}

} // namespace Platform
