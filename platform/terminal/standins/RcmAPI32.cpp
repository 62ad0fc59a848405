// Stand-in for the terminal's remote control module library ("RcmAPI32.dll"):
// unit id, ESN and configuration items from the profile; trigger
// registrations that post their message to the registered window whenever
// the simulator's trigger is pressed or released (WParam 1 pressed, 0
// released), from a watcher thread of this library.
#include "StandIn.h"
#include "platform/MessageQueue.h"
#include "platform/Text.h"
#include "platform/terminal/SymbolApi.h"
#include "platform/terminal/TerminalProfile.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

using Platform::TerminalProfile;

namespace {

constexpr uint32_t kFailed = 1;

struct Registration {
    VendorWindow Window;
    uint32_t Message;
};

// The trigger registrations of this process and the thread that watches the
// simulator's trigger for them; started with the first registration, ended
// when the library unloads.
class TriggerWatch {
public:
    ~TriggerWatch() { (void)StandIn::StopWatcher(m_lock, m_stop, m_control, m_watcher); }

    uint32_t Register(VendorWindow window, uint32_t message)
    {
        std::lock_guard guard(m_lock);
        if (!m_control) {
            m_control = StandIn::Simulator();
            if (!m_control)
                return 0;
            m_pressed = m_control->IsTriggerPressed();
            m_watcher = std::thread([this] { Watch(); });
        }
        uint32_t handle = m_next++;
        m_registrations[handle] = { window, message };
        return handle;
    }

    bool Deregister(uint32_t handle)
    {
        std::lock_guard guard(m_lock);
        return m_registrations.erase(handle) != 0;
    }

private:
    void Watch()
    {
        for (;;) {
            uint32_t seen = m_control->GetChangeCount();
            {
                std::lock_guard guard(m_lock);
                if (m_stop)
                    return;
                bool pressed = m_control->IsTriggerPressed();
                if (pressed != m_pressed) {
                    m_pressed = pressed;
                    for (const auto& [handle, registration] : m_registrations)
                        Platform::PostMessage(static_cast<Platform::WindowHandle>(registration.Window),
                            registration.Message, pressed ? 1 : 0, 0);
                }
            }
            m_control->WaitForChange(seen);
        }
    }

    std::mutex m_lock;
    std::map<uint32_t, Registration> m_registrations; // guarded by m_lock
    std::shared_ptr<Platform::SimulatorControl> m_control; // set once under m_lock
    bool m_pressed = false; // guarded by m_lock; the trigger as last posted
    bool m_stop = false;    // guarded by m_lock
    uint32_t m_next = 1;    // guarded by m_lock
    std::thread m_watcher;
};

TriggerWatch& Triggers()
{
    static TriggerWatch watch;
    return watch;
}

} // namespace

STANDIN_EXPORT uint32_t RCM_GetUniqueUnitIdEx(RcmUnitIdEx* record)
{
    TerminalProfile profile = TerminalProfile::Load();
    if (!record || record->Head.AllocatedSize < sizeof(RcmUnitIdEx) || profile.UnitId.empty())
        return kFailed;
    size_t count = std::min(profile.UnitId.size(), sizeof record->Id);
    std::memcpy(record->Id, profile.UnitId.data(), count);
    record->Head.UsedSize = static_cast<uint32_t>(8 + count);
    return 0;
}

STANDIN_EXPORT uint32_t RCM_GetUniqueUnitId(uint8_t* id8)
{
    TerminalProfile profile = TerminalProfile::Load();
    if (!id8 || profile.UnitId.size() < 8)
        return kFailed;
    std::memcpy(id8, profile.UnitId.data(), 8);
    return 0;
}

STANDIN_EXPORT uint32_t RCM_GetESN(RcmEsn* record)
{
    TerminalProfile profile = TerminalProfile::Load();
    if (!record || record->Head.AllocatedSize < sizeof(RcmEsn) || profile.Esn.empty())
        return kFailed;
    std::string utf16 = Platform::WideToUtf16Le(Platform::AnsiToWide(profile.Esn));
    std::memset(record->Text, 0, sizeof record->Text);
    std::memcpy(record->Text, utf16.data(), std::min(utf16.size(), sizeof record->Text - 2));
    record->Head.UsedSize = sizeof(RcmEsn);
    return 0;
}

STANDIN_EXPORT uint32_t RCM_RegisterTriggerMessage(uint32_t triggers, uint32_t flags, VendorWindow window,
    uint32_t message, uint32_t* handle)
{
    (void)triggers;
    (void)flags;
    if (!window || !handle)
        return kFailed;
    uint32_t registered = Triggers().Register(window, message);
    if (registered == 0)
        return kFailed;
    *handle = registered;
    return 0;
}

STANDIN_EXPORT uint32_t RCM_DeregisterTrigger(uint32_t handle)
{
    return Triggers().Deregister(handle) ? 0 : kFailed;
}

STANDIN_EXPORT uint32_t RCM_GetConfigurationData(uint32_t item, uint32_t* value)
{
    if (!value || item != 2)
        return kFailed;
    *value = static_cast<uint32_t>(TerminalProfile::LoadWithoutHostFacts().ConfigurationItem2);
    return 0;
}
