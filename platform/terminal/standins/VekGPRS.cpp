// VekGPRS: the GPRS modem's library on the simulated terminal ("VekGPRS.dll").
//
// The library initialises only while the simulator's modem is on (veksim
// gprs on|off). A connection (VEKGPRS_Connect with the runtime's connection
// record) comes up while the network covers the terminal (veksim gprs
// network on|off) and is shown by veksim status with its access point;
// losing the modem or the network drops it. Results of VEKGPRS_Connect: 0
// connected, else one of the codes below.
#include "StandIn.h"

#include "platform/Text.h"
#include "shell/GprsConnectParams.h"


namespace {

constexpr int kNotInitialised = 1;
constexpr int kBadRecord = 2;
constexpr int kNoNetwork = 3;

StandIn::Initialisation g_modem;

} // namespace

// The window would receive the modem's notifications; the runtime takes none.
STANDIN_EXPORT int VEKGPRS_Initialize(uintptr_t)
{
    auto control = StandIn::Simulator();
    return g_modem.Start(control && control->IsGprsModemOn());
}

STANDIN_EXPORT int VEKGPRS_Uninitialize()
{
    if (!g_modem.End())
        return 0;
    if (auto control = StandIn::Simulator())
        control->DisconnectGprs();
    return 1;
}

STANDIN_EXPORT int VEKGPRS_Connect(const VekGprsConnectParams* params)
{
    if (!g_modem.IsStarted())
        return kNotInitialised;
    if (params == nullptr || params->AccessPoint == nullptr || *params->AccessPoint == L'\0')
        return kBadRecord;
    auto control = StandIn::Simulator();
    if (!control || !control->ConnectGprs(Platform::WideToAnsi(params->AccessPoint)))
        return kNoNetwork;
    return 0;
}

// 1 once no connection is left (also when there was none).
STANDIN_EXPORT int VEKGPRS_Disconnect()
{
    if (!g_modem.IsStarted())
        return 0;
    if (auto control = StandIn::Simulator())
        control->DisconnectGprs();
    return 1;
}

STANDIN_EXPORT char* GetDllVersion(char* buffer)
{
    return StandIn::CopyVersion(buffer, "1.00 simulated GPRS");
}
